/*
 * Turns each message into one printable line and hands it to stderr, an optional log file and the
 * registered captures. A single process-wide state holds the settings, the file descriptor and the
 * capture list, and its mutex is held for the whole delivery, so lines from several threads keep
 * the same order in all three places. The file is rotated just before a line that would push it
 * past the limit. Trouble with the file at rotation is reported on stderr and ends file output
 * until another file is attached. Captures add themselves on construction and leave on
 * destruction, and each guards its own lines with a second mutex.
 */
#include "platform/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/utf8.hpp"

namespace ht {
namespace {

// The mutex guards all the other fields. The captures are borrowed pointers: each LogCapture
// removes its own before it dies.
struct LogState {
  std::mutex mutex;
  LogLevel stderr_level = LogLevel::Warning;
  bool stderr_enabled = true;
  int fd = -1;                 // the log file, or -1
  std::filesystem::path path;  // where it was opened, for rotation
  std::uintmax_t size = 0;     // bytes in it now
  std::uintmax_t rotate_bytes = Log::kRotateBytes;
  std::vector<LogCapture*> captures;
};

// Built on first use, so code that logs during static initialisation already finds a working
// state.
LogState& State() {
  static LogState state;
  return state;
}

// Opens the log file for appending without following a symbolic link and without waiting for a
// reader of a FIFO; anything but a regular file is refused. Returns the descriptor or -1.
int OpenLogFile(const std::filesystem::path& file, std::string& why) {
  // O_APPEND puts every write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of programs started with exec.
  const int fd = ::open(file.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Copied at once, because later library calls may change errno.
    const int err = errno;
    if (err == ELOOP) {
      why = "it is a symbolic link";
    } else if (err == ENXIO) {
      why = "it is a FIFO";  // O_NONBLOCK with no reader
    } else {
      why = std::strerror(err);
    }
    return -1;
  }
  // Opening can succeed on a device or on a FIFO that has a reader, so the type is checked again
  // on the open descriptor, which cannot be swapped for another file in between.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISFIFO(st.st_mode) ? "it is a FIFO" : "it is not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_APPEND);  // regular files never block; clear O_NONBLOCK all the same
  return fd;
}

// The caller holds the state mutex. Calling it twice is harmless, since fd is -1 after the first
// call.
void CloseFile(LogState& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.size = 0;
}

// Said straight to stderr: the log cannot report its own file's failure through the file.
void FileProblem(const LogState& s, const char* what, const std::string& why) {
  // Log::Write would also lock the mutex that the callers in Rotate already hold, and std::mutex
  // is not recursive. Bypassing it means the path and the reason must be escaped here.
  std::fprintf(stderr, "hordetown: warning: the log file '%s' %s (%s); logging to stderr only\n",
               Log::Escape(s.path.string()).c_str(), what, Log::Escape(why).c_str());
}

// Keeps one old generation: hordetown.log becomes hordetown.log.1 and a new file starts.
bool Rotate(LogState& s) {
  ::close(s.fd);
  // Cleared right away, so that a failed rename does not leave a closed descriptor number that
  // CloseFile would close again.
  s.fd = -1;
  std::filesystem::path old = s.path;
  old += ".1";
  std::error_code ec;
  std::filesystem::rename(s.path, old, ec);
  if (ec) {
    FileProblem(s, "cannot be rotated", ec.message());
    return false;
  }
  std::string why;
  s.fd = OpenLogFile(s.path, why);
  s.size = 0;
  if (s.fd < 0) {
    FileProblem(s, "cannot be started again after rotation", why);
    return false;
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes: if 30 of 50 go out, the next pass sends the
    // remaining 20.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // disk full or the like: the line is lost, the game goes on
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string Log::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t n = DecodeUtf8(text, i, c);
    if (n == 0 || IsControl(c)) {
      // An undecodable position uses up one byte and decoding resumes at the next, so the loop
      // always advances. A control character of several bytes gets one escape per byte; a newline
      // becomes the four characters \x0a.
      const size_t bytes = n == 0 ? 1 : n;
      for (size_t k = 0; k < bytes; ++k)
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i + k]));
      i += bytes;
      continue;
    }
    out.append(text.data() + i, n);
    i += n;
  }
  return out;
}

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string_view raw) {
  // Most lines need no escape: only those that do pay for a copy.
  const bool clean = std::all_of(raw.begin(), raw.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    // Only printable ASCII takes the short path. Valid non-ASCII text goes through Escape too,
    // which copies it unchanged unless it is a control character.
    return b >= 0x20 && b < 0x7F;
  });
  // Declared outside the branch because `text` may point into it until the end of the function.
  // Escaping happens before the lock to keep the locked part short.
  std::string escaped;
  if (!clean) escaped = Escape(raw);
  const std::string_view text = clean ? raw : std::string_view(escaped);

  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.stderr_enabled && level >= s.stderr_level) {
    // A string_view need not end in a null byte, so the length is passed explicitly.
    std::fprintf(stderr, "hordetown: %s: %.*s\n", LevelName(level), static_cast<int>(text.size()),
                 text.data());
  }
  if (s.fd >= 0) {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    const std::string line = fmt::format("{} [{}] {}\n", stamp, LevelName(level), text);
    // With a limit of 100, a file of 90 bytes and a line of 20 rotates first, while 80 and 20
    // still fit. The size > 0 test lets a line longer than the limit go into an empty file instead
    // of rotating that file for nothing.
    if (s.size > 0 && s.size + line.size() > s.rotate_bytes && !Rotate(s)) {
      CloseFile(s);
    } else {
      WriteAll(s.fd, line);
      s.size += line.size();
    }
  }
  // Add locks the capture's mutex while the state mutex is held. Keep that order: taking the state
  // mutex while holding a capture's could deadlock.
  for (LogCapture* c : s.captures) c->Add(level, text);
}

void Log::SetStderrLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().stderr_level = level;
}

void Log::SetStderrEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().stderr_enabled = enabled;
}

bool Log::AttachFile(const std::filesystem::path& file, std::string* why) {
  std::string problem;
  const int fd = OpenLogFile(file, problem);
  struct stat st {};
  // Starting from the existing length makes bytes from earlier runs count towards rotation: a file
  // of 1,000,000 bytes has 48,576 left under the default limit of 1,048,576.
  const std::uintmax_t size =
      fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  CloseFile(s);
  // Installed even when it is -1, so a failed attach also ends logging to the previous file.
  s.fd = fd;
  s.size = size;
  s.path = file;
  if (fd < 0 && why) *why = problem;
  return fd >= 0;
}

void Log::DetachFile() {
  std::lock_guard lock(State().mutex);
  CloseFile(State());
}

void Log::SetRotateBytes(std::uintmax_t bytes) {
  std::lock_guard lock(State().mutex);
  State().rotate_bytes = bytes ? bytes : kRotateBytes;
}

LogCapture::LogCapture() {
  std::lock_guard lock(State().mutex);
  State().captures.push_back(this);
}

LogCapture::~LogCapture() {
  // Waits for a Write in progress, so no thread can still be using this pointer once the
  // destructor returns.
  std::lock_guard lock(State().mutex);
  auto& c = State().captures;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void LogCapture::Add(LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, std::string(text)});
}

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock; the caller can walk it while other threads go on logging.
  return lines_;
}

int LogCapture::Count(LogLevel level, std::string_view needle) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
    // An empty needle is found in every string, so the default argument counts all lines of the
    // level.
    return l.level == level && l.text.find(needle) != std::string::npos;
  }));
}

bool LogCapture::Contains(std::string_view needle) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(needle) != std::string::npos; });
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace ht
