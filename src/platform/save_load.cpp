/*
 * Turns values into the stored bytes and back, and keeps those bytes in one file per identifier,
 * or in memory_ when folder_ is empty. A save runs from SaveBatch::Stage through Commit to
 * CommitBytes, which writes synced temporaries and then renames them over their targets. With more
 * than one file, a commit record goes in between, so that Recover can finish the renames after a
 * crash. SetFolder has to come before saves or loads on disk, as it sets folder_ and then runs
 * Recover and RemoveStaleTemporaries. Renames that Recover cannot finish go into pending_, which
 * Exists, CommitBytes and ReadBytes consult before they look at the target file.
 */
#include "platform/save_load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/browser_storage.hpp"
#include "platform/data_folder.hpp"
#include "platform/file_writes.hpp"
#include "platform/log.hpp"

namespace ht {
namespace save_format {

void Writer::Int32(std::int32_t v) {
  // The shifts work on the unsigned form, so negative values need no special case. The low byte
  // goes first: 258 is stored as 02 01 00 00, and -1 as ff ff ff ff.
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(u >> shift));
}

void Writer::Float32(float v) {
  std::uint32_t bits = 0;
  // Copies the bit pattern without converting the number: 1.0f becomes 0x3f800000 and is stored as
  // 00 00 80 3f.
  std::memcpy(&bits, &v, sizeof bits);
  Int32(static_cast<std::int32_t>(bits));
}

void Writer::String(std::string_view s) {
  // Length in 7-bit groups, lowest first; the top bit says another group follows.
  auto length = static_cast<std::uint64_t>(s.size());
  // A length of 300 (0x12c) takes two bytes: the cast of 0x1ac keeps 0xac, then 300 >> 7 leaves 2.
  // A length below 128 skips the loop, so an empty string is the single byte 00.
  while (length >= 0x80) {
    Byte(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  Byte(static_cast<std::uint8_t>(length));
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

bool Reader::Fail(std::string message) {
  // The first message stays, since later faults may merely follow from it. The constant false lets
  // callers write "return Fail(...)".
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool Reader::Take(std::size_t count, const std::uint8_t*& out) {
  if (!error_.empty()) return false;
  // pos_ stays at or below size_, so this subtraction cannot wrap, whereas pos_ + count could for
  // a huge count. On failure neither out nor pos_ changes.
  if (size_ - pos_ < count) {
    return Fail(fmt::format("ends early: {} more bytes needed at byte {}, {} left", count, pos_,
                            size_ - pos_));
  }
  out = data_ + pos_;
  pos_ += count;
  return true;
}

bool Reader::Flag(bool& out, const char* what) {
  // Noted before Take moves pos_, so that the message names the byte that was at fault.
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
  // Starts with the last byte, which ends up highest: 02 01 00 00 gives 258 again on a host of
  // either byte order.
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
  // Each group adds seven bits, so the fifth is shifted by 28 and has room for four. Its limit of
  // 0x0f also rules out a set top bit, which is why the loop ends by the fifth byte.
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
  // Checked before any memory is taken for the string, so a damaged length cannot ask for
  // gigabytes.
  if (length > static_cast<std::uint32_t>(INT32_MAX) || length > size_ - pos_) {
    return Fail(fmt::format("string length {} at byte {} runs past the end ({} bytes left)", length,
                            at, size_ - pos_));
  }
  const std::uint8_t* p = nullptr;
  // The result needs no check: the length was just compared with what is left, and an earlier
  // fault would have returned above.
  Take(length, p);
  out.assign(reinterpret_cast<const char*>(p), length);
  return true;
}

// Dividing what is left avoids an overflow that doubling the count could cause. With 11 bytes
// left, 5 fields pass and 6 fail.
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
  // The name has been read by now, so pos_ lies just past it; hence "before byte" in the message.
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
  // An earlier fault wins over leftover bytes, which are to be expected when reading stopped
  // midway.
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

// The commit record of a save in progress, at the top of the folder. Its content:
//   "hordetown save commit 1\n", the number of files and "\n", then per file its temporary
//   name and its target (relative paths, each ended by a NUL), then "end\n".
constexpr const char* kCommitRecord = ".save-commit";
constexpr std::string_view kCommitHeader = "hordetown save commit 1\n";
constexpr std::string_view kCommitEnd = "end\n";

// Temporary files are ".<name>.tmp-<pid>-<rest>": the pid tells a live writer's from a dead one's.
bool IsTempName(std::string_view name, long& pid) {
  if (name.size() < 2 || name.front() != '.') return false;
  // Searches from the back, so a name that holds ".tmp-" itself still yields the pid of the last
  // one: ".a.tmp-b.tmp-42-x" gives 42. A match at 0 means that no name stands before it.
  const std::size_t at = name.rfind(".tmp-");
  if (at == std::string_view::npos || at == 0) return false;
  std::size_t i = at + 5;
  long value = 0;
  std::size_t digits = 0;
  // Stops after ten digits; an eleventh is then found where the '-' should be, and the name is
  // refused.
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10) {
    value = value * 10 + (name[i] - '0');
    ++i, ++digits;
  }
  if (digits == 0 || i >= name.size() || name[i] != '-') return false;
  pid = value;
  return true;
}

bool IsTempName(std::string_view name) {
  long pid = 0;
  return IsTempName(name, pid);
}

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
  // Comes before the checks below, so that "\a" is caught as absolute and "..\a" as leading out of
  // the folder.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.front() == '/') {
    problem = "it is an absolute path";
    return {};
  }
  std::size_t start = 0;
  while (true) {
    // Walks the path part by part: "a/../b" gives "a", then "..", and is refused. When no slash is
    // left, end is npos and the rest of the path is the last part, which has to name a file; "a/"
    // leaves an empty one.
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
      // A save under a temporary's name could be deleted by RemoveStaleTemporaries, and one in the
      // record's place would be taken by Recover for a commit record.
      if (IsTempName(part) || path == kCommitRecord) {
        problem = "the library keeps that name for its own files";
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
  // PathOf gives an empty path just when it refuses, so callers can test the result for emptiness
  // alone.
  if (path.empty()) Log::Error("save/load: refused identifier '{}': {}", id, problem);
  return path;
}

std::string Errno() { return std::strerror(errno); }

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Reads a regular file without following a symbolic link or waiting on a FIFO. False with
// `problem` set when it is not a regular file or cannot be read.
bool ReadRegular(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                 std::string& problem) {
  // O_NOFOLLOW makes the open fail on a link in the last part of the path, and O_NONBLOCK lets it
  // return at once on a FIFO that has no writer. O_NOCTTY keeps a terminal from becoming the
  // controlling one.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = "it cannot be opened: " + Errno();
    return false;
  }
  struct stat st {};
  // Examines the open descriptor, not the path, so the answer holds for the file being read even
  // if its name is given to another meanwhile.
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    problem = "it cannot be examined: " + Errno();
  } else if (!S_ISREG(st.st_mode)) {
    ok = false;
    problem = std::string("it is ") + KindOf(st.st_mode);
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    ok = false;
    problem = "it is far too large for a save file";
  }
  std::uint8_t chunk[4096];
  while (ok) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      problem = "it cannot be read: " + Errno();
    }
    if (n <= 0) break;
    // Appends, so callers pass an empty vector. After a failure it may hold part of the file.
    bytes.insert(bytes.end(), chunk, chunk + n);
    // Checked again while reading, since the file can grow after fstat has given its size.
    if (bytes.size() > kMaxFileBytes) {
      ok = false;
      problem = "it is far too large for a save file";
    }
  }
  ::close(fd);
  return ok;
}

// Makes the entries of `folder` (new names, renames, removals) durable. Some file systems cannot
// sync a folder; the files themselves are synced before they are named anywhere.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The folder part of a relative path ("" at the top).
std::string FolderOf(const std::string& path) {
  // With NameOf this splits a path at its last slash: "a/b/c" gives "a/b" and "c", while plain "c"
  // gives "" and "c".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary beside `target`, unique across processes and runs.
std::string TempFor(const std::string& target, long pid) {
  // The temporary shares its target's folder because rename cannot move a file to another file
  // system, and DecodeRecord insists on the same folder.
  const std::string folder = FolderOf(target);
  const std::string name = file_writes::TempName(NameOf(target), pid);
  return folder.empty() ? name : folder + "/" + name;
}

// Creates `temp` (it must not exist) holding `bytes`, synced to the disk.
bool WriteNewFile(const std::filesystem::path& temp, const std::uint8_t* data, std::size_t size,
                  std::string& problem) {
  // O_EXCL makes the open fail if the name is taken, so a file of another writer is not
  // overwritten.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    problem = "cannot create a temporary file: " + Errno();
    return false;
  }
  bool ok = file_writes::WriteAll(fd, data, size);
  if (!ok) problem = "cannot write: " + Errno();
  // The contents have to be on the disk before a caller renames the file; otherwise a crash could
  // leave the final name on an empty or partial file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    problem = "cannot flush to the disk: " + Errno();
  }
  // Closes in either case, since the call stands first. A close that fails can report a late write
  // error, but it does not replace an earlier problem.
  if (::close(fd) != 0 && ok) {
    ok = false;
    problem = "cannot close: " + Errno();
  }
  if (!ok) ::unlink(temp.c_str());  // our own half-written temporary, never a save file
  return ok;
}

struct Rename {
  std::string temp;
  std::string target;
};

std::string EncodeRecord(const std::vector<Rename>& renames) {
  std::string out(kCommitHeader);
  out += std::to_string(renames.size()) + "\n";
  // NUL can serve as the separator because PathOf refuses identifiers that hold one, while a
  // newline in a name does no harm. Two files "a" and "b" give "2\n", then four NUL-ended names,
  // then the end mark.
  for (const Rename& r : renames) {
    out += r.temp;
    out += '\0';
    out += r.target;
    out += '\0';
  }
  out += kCommitEnd;
  return out;
}

// A record is only trusted to rename our own temporaries over paths an identifier could name.
bool DecodeRecord(const std::vector<std::uint8_t>& bytes, std::vector<Rename>& out) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // On a text shorter than the header, substr gives what there is and the comparison fails.
  if (text.substr(0, kCommitHeader.size()) != kCommitHeader) return false;
  std::size_t pos = kCommitHeader.size();
  const std::size_t eol = text.find('\n', pos);
  // Six digits at most keep the count below a million, so the sum cannot overflow.
  if (eol == std::string_view::npos || eol == pos || eol - pos > 6) return false;
  std::size_t count = 0;
  for (std::size_t i = pos; i < eol; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    count = count * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  pos = eol + 1;
  // Takes the text up to the next NUL and moves pos past it. pos stays within the text, so the
  // last substr cannot throw.
  const auto next = [&](std::string& field) {
    const std::size_t nul = text.find('\0', pos);
    if (nul == std::string_view::npos) return false;
    field.assign(text.substr(pos, nul - pos));
    pos = nul + 1;
    return true;
  };
  for (std::size_t k = 0; k < count; ++k) {
    Rename r;
    std::string problem;
    if (!next(r.temp) || !next(r.target)) return false;
    // The target has to come back from PathOf unchanged, which turns down one with a backslash:
    // "a\b" would come back as "a/b".
    if (PathOf(r.target, problem) != r.target) return false;
    if (FolderOf(r.temp) != FolderOf(r.target)) return false;
    // Ties each temporary to its own target: "s/a" accepts "s/.a.tmp-42-x" but not
    // "s/.b.tmp-42-x".
    const std::string prefix = "." + NameOf(r.target) + ".tmp-";
    const std::string temp_name = NameOf(r.temp);
    if (temp_name.compare(0, prefix.size(), prefix) != 0 || !IsTempName(temp_name)) return false;
    out.push_back(std::move(r));
  }
  // The end mark has to be all that remains, so a record that was cut short or has extra bytes
  // fails. Entries already in out are then to be ignored.
  return text.substr(pos) == kCommitEnd;
}

bool ProcessAlive(long pid) {
  // Zero and negative numbers address process groups in kill, and larger ones might not fit a
  // pid_t.
  if (pid <= 0 || pid > INT_MAX) return false;
#ifdef __EMSCRIPTEN__
  return false;  // a page is the only process of its folder (kill answers EPERM for any pid)
#endif
  // Signal 0 delivers nothing and just tests whether the process exists. EPERM means that it does
  // but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

void SaveBatch::Stage(const std::string& id, std::vector<std::uint8_t> bytes) {
  const std::string path = PathOrRefuse(id);
  if (path.empty()) {
    refused_ = true;
    return;
  }
  // Keyed by the path, not the identifier, so "a\b" and "a/b" are one entry and the later value
  // wins.
  staged_[path] = std::move(bytes);
}

bool SaveBatch::Commit() {
  if (refused_) {
    // The refused identifier has its line; a batch also says that the rest was held back.
    if (!staged_.empty()) Log::Error("save/load: nothing saved, as one identifier was refused");
    return false;
  }
  if (staged_.empty()) return true;
  // staged_ keeps its contents, so a second Commit writes the same values again. The batch holds a
  // plain pointer, so the SaveLoad must outlive it.
  return store_->CommitBytes(staged_);
}

void SaveLoad::SetFolder(const std::filesystem::path& folder, bool read_only_reported) {
  folder_ = folder;
  write_failure_reported_ = read_only_reported;
  memory_.clear();
  pending_.clear();
  if (folder_.empty()) return;
  // Has to run before the cleanup, which would otherwise delete the temporaries that a commit
  // record still needs. If the folder does not exist yet, both find nothing to do.
  Recover();
  RemoveStaleTemporaries();
}

bool SaveLoad::Exists(const std::string& id) const {
  const std::string path = PathOrRefuse(id);
  if (path.empty()) return false;
  if (folder_.empty()) return memory_.count(path) != 0;
  if (pending_.count(path) != 0) return true;
  struct stat st {};
  // lstat looks at the entry itself, so a link whose target is gone still counts as stored.
  if (::lstat((folder_ / path).c_str(), &st) == 0) return true;
  // Something that cannot even be looked at is still there; only "no such entry" is nothing.
  return errno != ENOENT && errno != ENOTDIR;
}

bool SaveLoad::CommitBytes(const std::map<std::string, std::vector<std::uint8_t>>& staged) {
  if (folder_.empty()) {
    for (const auto& [path, bytes] : staged) memory_[path] = bytes;
    return true;
  }
  const auto fail = [&](const std::vector<Rename>& written, const std::string& problem) {
    // Runs before a target has been replaced in a batch of several, or when the one rename failed,
    // so removing the temporaries undoes the attempt.
    for (const Rename& r : written) ::unlink((folder_ / r.temp).c_str());
    // A folder that cannot be written says so once, not at every save.
    if (write_failure_reported_) return false;
    write_failure_reported_ = true;
    if (staged.size() == 1) {
      Log::Error("cannot save '{}' to '{}': {}", staged.begin()->first,
                 (folder_ / staged.begin()->first).string(), problem);
    } else {
      Log::Error("cannot save {} files to '{}': {}; the old files are kept", staged.size(),
                 folder_.string(), problem);
    }
    return false;
  };
  // An earlier save of this session that could not be finished must land first.
  struct stat st {};
  // A new record would replace the earlier one and lose the list of files still to be renamed.
  // Renaming those later could also put older values over newer ones.
  if (!pending_.empty() || ::lstat((folder_ / kCommitRecord).c_str(), &st) == 0) Recover();
  if (!pending_.empty()) return fail({}, "an earlier save in this folder is still unfinished");

  std::vector<Rename> renames;
  std::vector<std::string> folders;
  const long pid = ::getpid();
  for (const auto& [path, bytes] : staged) {
    const std::filesystem::path target = folder_ / path;
    // A file cannot be renamed over a folder. This has to come out now, as there is no way back
    // once the record is in place.
    if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return fail(renames, "'" + target.string() + "' is a folder");
    const std::string sub = FolderOf(path);
    // Lists each folder once, for creating and for syncing: "a", "s/b" and "s/c" give "" and "s".
    if (std::find(folders.begin(), folders.end(), sub) == folders.end()) {
      std::error_code ec;
      std::filesystem::create_directories(folder_ / sub, ec);
      if (ec) return fail(renames, "cannot create the folder: " + ec.message());
      folders.push_back(sub);
    }
    Rename r{TempFor(path, pid), path};
    std::string problem;
    if (!WriteNewFile(folder_ / r.temp, bytes.data(), bytes.size(), problem))
      return fail(renames, problem);
    renames.push_back(std::move(r));
  }
  // Makes the temporaries' names durable first, so that a record found after a crash does not name
  // files that were lost.
  for (const std::string& sub : folders) SyncFolder(folder_ / sub);

  // One file needs no record: its rename is the whole change.
  if (renames.size() == 1) {
    if (::rename((folder_ / renames[0].temp).c_str(), (folder_ / renames[0].target).c_str()) != 0)
      return fail(renames, "cannot replace the file: " + Errno());
    SyncFolder(folder_ / folders[0]);
    write_failure_reported_ = false;
    FlushToBrowserStorage();
    return true;
  }
  const std::string record = EncodeRecord(renames);
  const std::string temp = TempFor(kCommitRecord, pid);
  std::string problem;
  if (!WriteNewFile(folder_ / temp, reinterpret_cast<const std::uint8_t*>(record.data()),
                    record.size(), problem))
    return fail(renames, "commit record: " + problem);
  // The save is committed once this rename is on the disk.
  if (::rename((folder_ / temp).c_str(), (folder_ / kCommitRecord).c_str()) != 0) {
    // The error text is taken before the unlink below, which can change errno.
    problem = "cannot write the commit record: " + Errno();
    ::unlink((folder_ / temp).c_str());
    return fail(renames, problem);
  }
  // The record has to be durable before the first target changes. Otherwise a crash could leave
  // some files new and some old, with nothing to tell which renames are missing.
  SyncFolder(folder_);
  for (const Rename& r : renames) {
    if (::rename((folder_ / r.temp).c_str(), (folder_ / r.target).c_str()) != 0) {
      // Committed but not in place: finishing it is what the next open does, so try that now.
      Log::Error("cannot replace '{}': {}; finishing the save later", r.target, Errno());
      // Goes through the whole record again, skips what has already moved and notes in pending_
      // what still fails. The result is true because the save counts as committed from the record
      // on.
      Recover();
      FlushToBrowserStorage();
      return true;
    }
  }
  // The renames have to be durable before the record goes; if its removal reached the disk first,
  // a crash could undo renames that nothing would repeat.
  for (const std::string& sub : folders) SyncFolder(folder_ / sub);
  ::unlink((folder_ / kCommitRecord).c_str());
  SyncFolder(folder_);
  write_failure_reported_ = false;
  FlushToBrowserStorage();
  return true;
}

void SaveLoad::Recover() {
  pending_.clear();
  const std::filesystem::path record = folder_ / kCommitRecord;
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return;  // no save was cut short after its commit
  std::vector<std::uint8_t> bytes;
  std::vector<Rename> renames;
  std::string problem;
  // A failed read sets problem, while a record that does not decode leaves it empty, so the
  // warning then has no reason in brackets.
  if (!ReadRegular(record, bytes, problem) || !DecodeRecord(bytes, renames)) {
    // Written whole before it was named, so only damage explains this; its files are dropped.
    Log::Warning(
        "the commit record '{}' of an interrupted save is unreadable{}; the save is "
        "dropped",
        record.string(), problem.empty() ? "" : " (" + problem + ")");
    ::unlink(record.c_str());
    SyncFolder(folder_);
    return;
  }
  std::vector<std::string> folders;
  std::string failure;
  // Can be run again after a stop at any point: a temporary that is gone has been renamed already
  // and is passed over.
  for (const Rename& r : renames) {
    const std::filesystem::path temp = folder_ / r.temp;
    if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // already in place
    if (::rename(temp.c_str(), (folder_ / r.target).c_str()) != 0) {
      if (failure.empty()) failure = "'" + r.target + "': " + Errno();
      // Notes each file that could not be moved and carries on with the rest; failure keeps just
      // the first reason for the warning.
      pending_[r.target] = r.temp;
      continue;
    }
    const std::string sub = FolderOf(r.target);
    if (std::find(folders.begin(), folders.end(), sub) == folders.end()) folders.push_back(sub);
  }
  for (const std::string& sub : folders) SyncFolder(folder_ / sub);
  if (!failure.empty()) {
    Log::Warning(
        "cannot finish an interrupted save in '{}' ({}); it is read from its temporary "
        "files until it can be",
        folder_.string(), failure);
    // The record stays on the disk, so the next save or SetFolder tries again.
    return;
  }
  if (::unlink(record.c_str()) != 0) {
    Log::Warning("cannot remove the commit record '{}': {}", record.string(), Errno());
    // pending_ is empty here and the renames are done, so a later Recover has just the removal
    // left to try.
    return;
  }
  SyncFolder(folder_);
  Log::Info("finished a save that was interrupted: {} files in '{}'", renames.size(),
            folder_.string());
}

void SaveLoad::RemoveStaleTemporaries() {
  std::vector<std::string> kept;
  // Built from folder_ like the paths the walk yields, so that the two can be compared as text.
  for (const auto& [target, temp] : pending_) kept.push_back((folder_ / temp).string());
  std::error_code ec;
  int removed = 0;
  auto it = std::filesystem::recursive_directory_iterator(
      folder_, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Kept apart from ec, so that one entry whose type cannot be read does not end the walk.
    std::error_code type_ec;
    // What was set aside is kept exactly as it was found.
    if (name.find(".corrupt-") != std::string::npos && it->is_directory(type_ec)) {
      it.disable_recursion_pending();
      continue;
    }
    long pid = 0;
    if (!IsTempName(name, pid)) continue;
    // is_regular_file follows links, so a link to a regular file needs the second test to be left
    // alone.
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    // A temporary with this process's own pid is not spared, as the number may have been used by
    // an earlier run.
    if (pid != ::getpid() && ProcessAlive(pid)) continue;  // another running game's save
    if (std::find(kept.begin(), kept.end(), it->path().string()) != kept.end()) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  if (removed > 0) {
    SyncFolder(folder_);
    Log::Info("removed {} temporary files of interrupted saves from '{}'", removed,
              folder_.string());
  }
}

bool SaveLoad::ReadBytes(const std::string& id, std::vector<std::uint8_t>& bytes,
                         std::string& path) {
  path = PathOrRefuse(id);
  if (path.empty()) return false;
  if (folder_.empty()) {
    const auto it = memory_.find(path);
    if (it == memory_.end()) return false;
    bytes = it->second;
    return true;
  }
  std::filesystem::path file = folder_ / path;
  std::string problem;
  // The target still holds the older value, so the temporary is read in its place. If that fails
  // it is not moved aside, because the commit record still names it.
  if (const auto p = pending_.find(path); p != pending_.end()) {
    file = folder_ / p->second;
    if (ReadRegular(file, bytes, problem)) return true;
    Log::Warning("save file '{}' of an unfinished save cannot be read ({}); using the empty value",
                 file.string(), problem);
    return false;
  }
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;  // nothing stored
    Log::Warning("save file '{}' cannot be examined ({}); using the empty value", file.string(),
                 Errno());
    return false;
  }
  // Looking at the type first lets the warning say "a symbolic link" or "a FIFO"; opening a link
  // would give just the system's error.
  if (!S_ISREG(st.st_mode)) {
    problem = std::string("it is ") + KindOf(st.st_mode);
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    problem = "it is far too large for a save file";
  } else {
    // The result can be dropped, since ReadRegular sets problem whenever it fails, and the test
    // below goes by that.
    ReadRegular(file, bytes, problem);
  }
  if (problem.empty()) return true;
  SetAside(path, problem);
  return false;
}

void SaveLoad::SetAside(const std::string& path, const std::string& why) {
  // There is no file to move, and the bytes stay in memory_ until a later save replaces them.
  if (folder_.empty()) {
    Log::Warning("save '{}' (in memory) is unreadable ({}); using the empty value", path, why);
    return;
  }
  const std::filesystem::path file = folder_ / path;
  const std::string aside = AsideName(file);
  // rename moves the entry itself, so a folder goes with its contents and a link is moved without
  // touching what it points to. If it fails, the entry stays where it was.
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    Log::Warning(
        "save file '{}' is unreadable ({}) and cannot be moved aside ({}); using the "
        "empty value",
        file.string(), why, Errno());
    return;
  }
  SyncFolder(file.parent_path());
  Log::Warning("save file '{}' is unreadable ({}); moved aside to '{}', using the empty value",
               file.string(), why, aside);
}

}  // namespace ht
