#include "platform/open_url.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.hpp"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace ht {
namespace {

// Longest address echoed into a warning line.
constexpr size_t kMaxLoggedChars = 200;

bool IsAsciiSpaceOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Host part of an authority "[user@]host[:port]"; empty when the authority is malformed.
std::string_view HostOf(std::string_view authority) {
  const size_t at = authority.rfind('@');
  std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = hostPort;
  std::string_view port;
  if (!hostPort.empty() && hostPort.front() == '[') {  // IPv6 literal "[::1]:8080"
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return {};
    host = hostPort.substr(0, close + 1);
    std::string_view rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {};
      port = rest.substr(1);
    }
    if (host.size() == 2) return {};  // "[]"
  } else {
    const size_t colon = hostPort.find(':');
    if (colon != std::string_view::npos) {
      host = hostPort.substr(0, colon);
      port = hostPort.substr(colon + 1);
    }
  }
  for (char c : port) {
    if (c < '0' || c > '9') return {};
  }
  return host;
}

// The address made safe for one log line: control bytes escaped, length capped.
std::string ForLog(const std::string& url) {
  std::string out;
  for (unsigned char c : url) {
    if (out.size() >= kMaxLoggedChars) {
      out += "...";
      break;
    }
    if (c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

#ifdef __EMSCRIPTEN__
// In the browser: a new tab, cut off from the game's page (no window.opener). The address is
// passed as data, never as script.
bool SpawnBrowser(const std::string& url) {
  // With "noopener" window.open gives null even for a tab it opened, so a blocked pop-up
  // cannot be told apart: the request counts as made.
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
  return true;
}
#else
// Starts "xdg-open <url>" directly (no shell, so nothing in the address is interpreted) and
// reaps it from a detached thread so no zombie process is left behind.
bool SpawnBrowser(const std::string& url) {
  std::string program = "xdg-open";
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Log::Warning("OpenURL: cannot start xdg-open: {}", std::strerror(rc));
    return false;
  }
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    // The browser is running; without a waiter it stays a zombie until the game exits.
    Log::Warning("OpenURL: cannot start the waiter thread: {}", e.what());
  }
  return true;
}
#endif

struct OpenerState {
  std::mutex mutex;
  bool log_only = false;
  std::function<bool(const std::string&)> opener;  // empty: the real launcher
};

OpenerState& Opener() {
  static OpenerState state;
  return state;
}

}  // namespace

bool IsOpenableURL(const std::string& url) {
  for (unsigned char c : url) {
    if (IsAsciiSpaceOrControl(c)) return false;
  }
  std::string_view rest(url);
  if (StartsWithNoCase(rest, "http://")) {
    rest.remove_prefix(7);
  } else if (StartsWithNoCase(rest, "https://")) {
    rest.remove_prefix(8);
  } else {
    return false;
  }
  const size_t end = rest.find_first_of("/?#");
  return !HostOf(rest.substr(0, end)).empty();
}

bool OpenURL(const std::string& url) {
  if (!IsOpenableURL(url)) {
    Log::Warning("OpenURL: refused address \"{}\" (only http and https with a host)", ForLog(url));
    return false;
  }
  std::function<bool(const std::string&)> opener;
  bool logOnly = false;
  {
    std::lock_guard lock(Opener().mutex);
    opener = Opener().opener;
    logOnly = Opener().log_only;
  }
  if (logOnly && !opener) {
    Log::Info("OpenURL (headless, not opened): {}", url);
    return true;
  }
  return opener ? opener(url) : SpawnBrowser(url);
}

void SetLogInsteadOfOpening(bool on) {
  std::lock_guard lock(Opener().mutex);
  Opener().log_only = on;
}

void SetUrlOpenerForTesting(std::function<bool(const std::string&)> opener) {
  std::lock_guard lock(Opener().mutex);
  Opener().opener = std::move(opener);
}

}  // namespace ht
