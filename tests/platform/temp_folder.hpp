#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// (even when a test made it read-only).

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace ht::test_util {

inline bool SetImmutable(const std::filesystem::path& folder, bool on);

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("hordetown-test-" + std::to_string(rd()) + std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(path_, ec)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    // Give write permission back, so a read-only subfolder does not survive the test.
    SetImmutable(path_, false);
    ::chmod(path_.c_str(), 0755);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec)) {
        SetImmutable(it->path(), false);
        ::chmod(it->path().c_str(), 0755);
      }
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

/// Sets or clears the file system's "immutable" flag of a folder (Linux, needs root). Returns
/// whether the call worked.
inline bool SetImmutable(const std::filesystem::path& folder, bool on) {
#if defined(__linux__) && defined(FS_IOC_SETFLAGS)
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok && ((flags & FS_IMMUTABLE_FL) != 0) != on) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
#else
  (void)folder;
  (void)on;
  return false;
#endif
}

inline bool CanCreateIn(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / ".write-probe";
  {
    std::ofstream out(probe);
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
}

/// Makes `folder` read-only: no file can be created in it. Root ignores permission bits, so
/// there the folder is also marked immutable where the file system allows it. False when
/// nothing worked, so a test of a read-only folder cannot show anything and should be skipped.
inline bool MakeReadOnly(const std::filesystem::path& folder) {
  ::chmod(folder.c_str(), 0555);
  if (!CanCreateIn(folder)) return true;
  if (SetImmutable(folder, true) && !CanCreateIn(folder)) return true;
  SetImmutable(folder, false);
  ::chmod(folder.c_str(), 0755);
  return false;
}

}  // namespace ht::test_util
