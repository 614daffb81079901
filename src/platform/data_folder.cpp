#include "platform/data_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/log.hpp"

namespace ht {
namespace {

constexpr const char* kAppFolder = "hordetown";
constexpr const char* kLockFile = "hordetown.lock";

// Lock files this process holds, by device and inode: a lock is per open file, so opening the
// same file again here and locking it would look like another process holding it.
struct HeldLocks {
  std::mutex mutex;
  std::vector<std::pair<dev_t, ino_t>> files;
};

HeldLocks& Held() {
  static HeldLocks held;  // the descriptors stay open, and locked, until the process ends
  return held;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::filesystem::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // A service or a stripped environment may have no $HOME; the user database still knows it.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] != '\0') {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace

std::filesystem::path ResolveDataFolder(const std::string& override_dir) {
  if (!override_dir.empty()) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(override_dir, ec);
    return ec ? std::filesystem::path(override_dir) : absolute;
  }
  // The XDG rules say a relative value is invalid and must be ignored.
  const std::filesystem::path xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg / kAppFolder;
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  return home / ".local" / "share" / kAppFolder;
}

bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  Log::Error("cannot create the data folder '{}': {}", folder.string(), ec.message());
  return false;
}

FolderClaim ClaimDataFolder(const std::filesystem::path& folder, std::string& detail) {
  const std::filesystem::path file = folder / kLockFile;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  // In a folder that cannot be written an existing lock file still takes a lock.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int open_error = errno;
  const bool writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
  const int access_error = errno;
  if (fd < 0) {
    detail = std::strerror(writable ? open_error : access_error);
    return writable ? FolderClaim::kNoLock : FolderClaim::kReadOnly;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    detail = "'" + file.string() + "' is not a regular file";
    return writable ? FolderClaim::kNoLock : FolderClaim::kReadOnly;
  }
  HeldLocks& held = Held();
  std::lock_guard lock(held.mutex);
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (std::find(held.files.begin(), held.files.end(), id) != held.files.end()) {
    ::close(fd);
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return FolderClaim::kInUse;
    detail = std::strerror(err);
    return writable ? FolderClaim::kNoLock : FolderClaim::kReadOnly;
  } else {
    held.files.push_back(id);
  }
  if (!writable) {
    detail = std::strerror(access_error);
    return FolderClaim::kReadOnly;
  }
  return FolderClaim::kOurs;
}

std::string AsideName(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = file.string() + ".corrupt-" + stamp;
  std::string aside = base;
  struct stat st {};
  for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n) aside = base + "-" + std::to_string(n);
  return aside;
}

}  // namespace ht
