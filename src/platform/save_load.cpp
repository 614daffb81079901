#include "platform/save_load.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "platform/log.hpp"

namespace ht {
namespace save_format {

void Writer::Int32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(u >> shift));
}

void Writer::Float32(float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  Int32(static_cast<std::int32_t>(bits));
}

void Writer::String(std::string_view s) {
  // Length in 7-bit groups, lowest first; the top bit says another group follows.
  auto length = static_cast<std::uint64_t>(s.size());
  while (length >= 0x80) {
    Byte(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  Byte(static_cast<std::uint8_t>(length));
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

bool Reader::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool Reader::Take(std::size_t count, const std::uint8_t*& out) {
  if (!error_.empty()) return false;
  if (size_ - pos_ < count) {
    return Fail(fmt::format("ends early: {} more bytes needed at byte {}, {} left", count, pos_,
                            size_ - pos_));
  }
  out = data_ + pos_;
  pos_ += count;
  return true;
}

bool Reader::Flag(bool& out, const char* what) {
  const std::size_t at = pos_;
  const std::uint8_t* p = nullptr;
  if (!Take(1, p)) return false;
  if (*p > 1) return Fail(fmt::format("{} byte {:#04x} at byte {} is not 0 or 1", what, *p, at));
  out = *p == 1;
  return true;
}

bool Reader::Int32(std::int32_t& out) {
  const std::uint8_t* p = nullptr;
  if (!Take(4, p)) return false;
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | p[i];
  out = static_cast<std::int32_t>(u);
  return true;
}

bool Reader::Float32(float& out) {
  std::int32_t bits = 0;
  if (!Int32(bits)) return false;
  std::memcpy(&out, &bits, sizeof out);
  return true;
}

bool Reader::String(std::string& out) {
  const std::size_t at = pos_;
  std::uint32_t length = 0;
  for (int group = 0;; ++group) {
    const std::uint8_t* p = nullptr;
    if (!Take(1, p)) return false;
    // A 32-bit length takes at most five groups, the fifth holding only four bits.
    if (group == 4 && *p > 0x0f) {
      return Fail(fmt::format("string length at byte {} is too long a number", at));
    }
    length |= static_cast<std::uint32_t>(*p & 0x7f) << (7 * group);
    if ((*p & 0x80) == 0) break;
  }
  if (length > static_cast<std::uint32_t>(INT32_MAX) || length > size_ - pos_) {
    return Fail(fmt::format("string length {} at byte {} runs past the end ({} bytes left)", length,
                            at, size_ - pos_));
  }
  const std::uint8_t* p = nullptr;
  Take(length, p);
  out.assign(reinterpret_cast<const char*>(p), length);
  return true;
}

bool Reader::FieldCount(std::int32_t& out) {
  const std::size_t at = pos_;
  if (!Int32(out)) return false;
  // Every field takes at least two bytes: a name length and a presence byte.
  if (out < 0 || static_cast<std::size_t>(out) > (size_ - pos_) / 2) {
    return Fail(fmt::format("field count {} at byte {} does not fit the {} bytes left", out, at,
                            size_ - pos_));
  }
  return true;
}

bool Reader::UnknownField(std::string_view name) {
  return Fail(fmt::format("unknown field '{}' before byte {}", name, pos_));
}

bool Reader::DuplicateField(std::string_view name) {
  return Fail(fmt::format("field '{}' stored twice, again before byte {}", name, pos_));
}

bool Reader::NoProperties() {
  const std::size_t at = pos_;
  std::int32_t count = 0;
  if (!Int32(count)) return false;
  if (count != 0)
    return Fail(fmt::format("{} stored properties at byte {}, expected 0", count, at));
  return true;
}

bool Reader::End() {
  if (!error_.empty()) return false;
  if (pos_ != size_) {
    return Fail(
        fmt::format("{} unexpected bytes after the value, from byte {}", size_ - pos_, pos_));
  }
  return true;
}

}  // namespace save_format

namespace {

// Save files are a few hundred bytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// The relative path an identifier names, or empty (with `problem` set) when it is refused.
std::string PathOf(const std::string& id, std::string& problem) {
  if (id.empty()) {
    problem = "it is empty";
    return {};
  }
  if (id.find('\0') != std::string::npos) {
    problem = "it holds a NUL character";
    return {};
  }
  std::string path = id;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.front() == '/') {
    problem = "it is an absolute path";
    return {};
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view part =
        std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
    if (part == "..") {
      problem = "it leads out of the data folder";
      return {};
    }
    if (end == std::string::npos) {
      if (part.empty() || part == ".") {
        problem = "it names a folder, not a file";
        return {};
      }
      return path;
    }
    start = end + 1;
  }
}

std::string PathOrRefuse(const std::string& id) {
  std::string problem;
  std::string path = PathOf(id, problem);
  if (path.empty()) Log::Error("save/load: refused identifier '{}': {}", id, problem);
  return path;
}

std::string Errno() { return std::strerror(errno); }

// Writes every byte to `fd`, riding out short writes and interruptions.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t chunk[4096];
  bool ok = true;
  while (bytes.size() <= kMaxFileBytes) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

// Best effort: some file systems cannot sync a folder, and the file itself is already synced.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Replaces `target` with `bytes` through a synced temporary file in the same folder.
bool ReplaceFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                 std::string& problem) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = target.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    problem = "cannot create the folder: " + ec.message();
    return false;
  }
  std::filesystem::path temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = folder / fmt::format(".{}.tmp-{}-{}", target.filename().string(), ::getpid(),
                                counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    problem = "cannot create a temporary file: " + Errno();
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  if (!ok) problem = "cannot write: " + Errno();
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    problem = "cannot flush to the disk: " + Errno();
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    problem = "cannot close: " + Errno();
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    problem = "cannot replace the file: " + Errno();
  }
  if (!ok) {
    ::unlink(temp.c_str());  // our own half-written temporary, never the save file
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

void SaveLoad::SetFolder(const std::filesystem::path& folder) {
  folder_ = folder;
  memory_.clear();
}

bool SaveLoad::Exists(const std::string& id) const {
  const std::string path = PathOrRefuse(id);
  if (path.empty()) return false;
  if (folder_.empty()) return memory_.count(path) != 0;
  std::error_code ec;
  return std::filesystem::is_regular_file(folder_ / path, ec);
}

bool SaveLoad::WriteBytes(const std::string& id, const std::vector<std::uint8_t>& bytes) {
  const std::string path = PathOrRefuse(id);
  if (path.empty()) return false;
  if (folder_.empty()) {
    memory_[path] = bytes;
    return true;
  }
  const std::filesystem::path file = folder_ / path;
  std::string problem;
  if (ReplaceFile(file, bytes, problem)) return true;
  Log::Error("cannot save '{}' to '{}': {}", id, file.string(), problem);
  return false;
}

bool SaveLoad::ReadBytes(const std::string& id, std::vector<std::uint8_t>& bytes,
                         std::string& where) const {
  const std::string path = PathOrRefuse(id);
  if (path.empty()) return false;
  if (folder_.empty()) {
    const auto it = memory_.find(path);
    if (it == memory_.end()) return false;
    where = "'" + id + "' (in memory)";
    bytes = it->second;
    return true;
  }
  const std::filesystem::path file = folder_ / path;
  where = "'" + file.string() + "'";
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return false;  // nothing stored
  std::string problem;
  if (ec) {
    problem = ec.message();
  } else if (!std::filesystem::is_regular_file(status)) {
    problem = "it is not a file";
  } else if (std::filesystem::file_size(file, ec) > kMaxFileBytes && !ec) {
    problem = "it is far too large for a save file";
  } else {
    if (!ReadAll(file, bytes)) problem = "it cannot be read: " + Errno();
  }
  if (problem.empty()) return true;
  Log::Warning("save file {} ignored: {}", where, problem);
  return false;
}

void SaveLoad::WarnUnreadable(const std::string& where, const std::string& why) {
  Log::Warning("save file {} is unreadable ({}); using the empty value", where, why);
}

}  // namespace ht
