#pragma once
// The game's log: three levels, safe from any thread. Lines go to stderr, to hordetown.log in the
// data folder once a file is attached, and to any capture a test has opened. A line is one line:
// control characters and malformed UTF-8 in it are written as \xNN escapes, so text read from a
// file never reaches a terminal raw.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ht {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

/// Process-wide log. Every function is thread-safe.
class Log {
 public:
  static void Write(LogLevel level, std::string_view text);
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }

  template <class... A>
  static void Info(fmt::format_string<A...> f, A&&... a) {
    Info(fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  static void Warning(fmt::format_string<A...> f, A&&... a) {
    Warning(fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  static void Error(fmt::format_string<A...> f, A&&... a) {
    Error(fmt::format(f, std::forward<A>(a)...));
  }

  /// Lines below this level are not echoed to stderr (they still reach the file and captures).
  /// Default: Warning, so a headless run stays quiet unless something is wrong.
  static void SetStderrLevel(LogLevel level);
  /// Turns stderr echo off entirely (tests that expect warnings keep the output readable).
  static void SetStderrEnabled(bool enabled);
  /// Appends every later line to `file` (created when missing). Returns false, with the reason
  /// in `why`, when it cannot be opened or is not a regular file (a symbolic link is not
  /// followed, a FIFO is not waited on); the log then goes on without a file. Once the file
  /// holds `kRotateBytes`, it is renamed to "<file>.1" (replacing the previous one) and a new
  /// file is started.
  static bool AttachFile(const std::filesystem::path& file, std::string* why = nullptr);
  static void DetachFile();

  static const char* LevelName(LogLevel level);

  /// Size at which the log file is rotated: one old generation is kept, so the log takes at
  /// most about twice this on disk.
  static constexpr std::uintmax_t kRotateBytes = 1u << 20;
  /// Changes the rotation size (tests); 0 restores kRotateBytes.
  static void SetRotateBytes(std::uintmax_t bytes);

  /// `text` as it is written: control characters and malformed UTF-8 bytes as \xNN.
  static std::string Escape(std::string_view text);
};

/// Collects every line written while it lives (tests). Nested captures all receive the lines.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  /// Number of lines at `level` whose text contains `needle`.
  int Count(LogLevel level, std::string_view needle = {}) const;
  bool Contains(std::string_view needle) const;
  void Clear();

 private:
  friend class Log;
  void Add(LogLevel level, std::string_view text);
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace ht
