#include "platform/open_url.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.hpp"

namespace ht {
namespace {

namespace fs = std::filesystem;

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    SetUrlOpenerForTesting([this](const std::string& url) {
      opened_.push_back(url);
      return openerResult_;
    });
  }
  void TearDown() override {
    SetUrlOpenerForTesting({});
    Log::SetStderrEnabled(true);
  }

  std::vector<std::string> opened_;
  bool openerResult_ = true;
};

struct UrlCase {
  std::string url;
  bool accepted;
};

TEST_F(OpenUrlTest, OnlyHttpAndHttpsWithAHostReachTheOpener) {
  const std::vector<UrlCase> cases = {
      {"https://example.com", true},
      {"http://example.com/store?id=42#top", true},
      {"HTTPS://example.com", true},
      {"HtTp://example.com", true},
      {"http://user@example.com:8080/path", true},
      {"http://[::1]:8080/", true},
      {"https://example.com/a;b$(c)", true},  // odd but harmless: no shell ever sees it
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"mailto:someone@example.com", false},
      {"http://", false},
      {"https://", false},
      {"http:///path", false},
      {"http://:80", false},
      {"http://user@/", false},
      {"http://example.com:80x", false},
      {"http://[::1", false},
      {"https://x y", false},
      {"http://a\n", false},
      {"http://a\tb", false},
      {std::string("http://a\0b", 10), false},
      {"http://a\x7f", false},
      {" http://example.com", false},
      {"http:/example.com", false},
      {"example.com", false},
      {"", false},
  };
  for (const UrlCase& c : cases) {
    opened_.clear();
    LogCapture log;
    const bool result = OpenURL(c.url);
    EXPECT_EQ(result, c.accepted) << c.url;
    EXPECT_EQ(IsOpenableURL(c.url), c.accepted) << c.url;
    if (c.accepted) {
      EXPECT_EQ(opened_, std::vector<std::string>{c.url});
      EXPECT_EQ(log.Lines().size(), 0u) << c.url;
    } else {
      EXPECT_TRUE(opened_.empty()) << c.url;
      EXPECT_EQ(log.Count(LogLevel::Warning), 1) << c.url;
      EXPECT_EQ(log.Lines().size(), 1u) << c.url;
    }
  }
}

TEST_F(OpenUrlTest, RefusedAddressIsLoggedOnOneLine) {
  LogCapture log;
  EXPECT_FALSE(OpenURL("http://a\nFAKE LOG LINE"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text.find('\n'), std::string::npos);
  EXPECT_TRUE(log.Contains("\\x0a"));
}

TEST_F(OpenUrlTest, OpenerFailureIsReported) {
  openerResult_ = false;
  EXPECT_FALSE(OpenURL("https://example.com"));
  EXPECT_EQ(opened_.size(), 1u);
}

#ifdef __linux__
// Runs the real launcher against a stand-in xdg-open placed first on PATH.
class RealOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    SetUrlOpenerForTesting({});
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    dir_ = fs::temp_directory_path() / ("hordetown_open_url_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(dir_);
    Log::SetStderrEnabled(true);
  }

  // A fake xdg-open that writes its first argument to args.out (atomically, via rename).
  void InstallFakeXdgOpen() {
    const fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir_ / "args.tmp").string()
                          << "\" && mv \"" << (dir_ / "args.tmp").string() << "\" \""
                          << (dir_ / "args.out").string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
  }

  // The argument the fake received; empty if it never ran. Waits for a process, not game time.
  std::string WaitForArgument() {
    const fs::path out = dir_ / "args.out";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // True once this process has no child left, exited or not: the launcher was reaped. WNOWAIT
  // only peeks, so the test never does the reaping itself.
  static bool AllChildrenReaped() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
        return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string savedPath_;
  fs::path dir_;
};

TEST_F(RealOpenerTest, BrowserGetsTheAddressAsOneArgumentWithNoShellInBetween) {
  InstallFakeXdgOpen();
  const fs::path marker = dir_ / "pwned";
  // Through a shell this would run "touch <marker>"; passed directly it is just text.
  const std::string url = "https://example.com/a;touch${IFS}" + marker.string() + "&b=$(id)";
  ASSERT_TRUE(IsOpenableURL(url)) << "temp path must not contain spaces";
  LogCapture log;
  EXPECT_TRUE(OpenURL(url));
  EXPECT_EQ(WaitForArgument(), url);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(log.Lines().size(), 0u);
  EXPECT_TRUE(AllChildrenReaped()) << "xdg-open left as a zombie";
}

TEST_F(RealOpenerTest, MissingBrowserLauncherGivesOneWarningAndFalse) {
#if HORDETOWN_TESTS_EMULATED
  // qemu's user mode runs posix_spawn's child as a plain fork, so the child's failed exec never
  // reaches the parent and the spawn reads as started.
  GTEST_SKIP() << "a failed spawn cannot be seen under user-mode emulation";
#endif
  ::setenv("PATH", dir_.c_str(), 1);  // an empty folder: no xdg-open anywhere
  LogCapture log;
  EXPECT_FALSE(OpenURL("https://example.com"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "xdg-open"), 1);
  EXPECT_EQ(log.Lines().size(), 1u);
}
#endif

}  // namespace
}  // namespace ht
