#include "platform/data_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/log.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolderTest, OverrideThenXdgThenHome) {
  struct Case {
    const char* override_dir;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/srv/saves", "/xdg", "/home/ann", "/srv/saves"},
      {"", "/xdg", "/home/ann", "/xdg/hordetown"},
      {"", "", "/home/ann", "/home/ann/.local/share/hordetown"},
      {"", nullptr, "/home/ann", "/home/ann/.local/share/hordetown"},
      {"", "relative/xdg", "/home/ann", "/home/ann/.local/share/hordetown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(ResolveDataFolder(c.override_dir), std::filesystem::path(c.expected));
  }
}

TEST(DataFolderTest, RelativeOverrideIsMadeAbsolute) {
  const auto resolved = ResolveDataFolder("saves");
  EXPECT_TRUE(resolved.is_absolute());
  EXPECT_EQ(resolved, std::filesystem::current_path() / "saves");
}

TEST(DataFolderTest, EnsureFolderMakesParentsAndReportsAFileInTheWay) {
  test_util::TempFolder temp;
  LogCapture log;
  Log::SetStderrEnabled(false);
  EXPECT_TRUE(EnsureFolder(temp.path() / "a" / "b"));
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "a" / "b"));
  EXPECT_TRUE(EnsureFolder(temp.path() / "a" / "b"));  // already there
  test_util::WriteBytes(temp.path() / "file", {0x01});
  EXPECT_FALSE(EnsureFolder(temp.path() / "file"));
  EXPECT_FALSE(EnsureFolder(temp.path() / "file" / "sub"));
  EXPECT_EQ(log.Count(LogLevel::Error, (temp.path() / "file").string()), 2);
  EXPECT_EQ(log.Lines().size(), 2u);
  Log::SetStderrEnabled(true);
}

}  // namespace
}  // namespace ht
