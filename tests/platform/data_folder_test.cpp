/*
 * Checks how the game's data folder is chosen, created and shared between processes, and what an
 * engine does when it can't use the folder fully. The first tests call the path helpers directly.
 * The later ones start whole engines on a temporary folder and watch the result through
 * PlayerPrefs, SaveGame and a LogCapture that counts the lines each trouble costs. One test forks
 * a child process that takes the folder first, with two pipes keeping parent and child in step.
 */
#include "platform/data_folder.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may stop being valid once the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    // Null and "" are different requests: null removes the variable, while "" leaves it set but
    // empty. The table below uses both.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed again, not left behind as an empty string;
    // the optional keeps those two states apart.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard. String literals do.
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
  // Each row blocks one more source. A filled override wins outright, an empty one falls through
  // to XDG, and an XDG value that is empty, unset or relative falls through to HOME. Only the XDG
  // and HOME results get the game's own subfolder appended.
  const Case cases[] = {
      {"/srv/saves", "/xdg", "/home/ann", "/srv/saves"},
      {"", "/xdg", "/home/ann", "/xdg/hordetown"},
      {"", "", "/home/ann", "/home/ann/.local/share/hordetown"},
      {"", nullptr, "/home/ann", "/home/ann/.local/share/hordetown"},
      {"", "relative/xdg", "/home/ann", "/home/ann/.local/share/hordetown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Both guards end with the loop body, so each row starts from the environment the test began
    // with.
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
  // Here the parent itself is a regular file, so no folder can be made below it.
  EXPECT_FALSE(EnsureFolder(temp.path() / "file" / "sub"));
  // The count is 2 because the path of the second failure contains the path of the first.
  EXPECT_EQ(log.Count(LogLevel::Error, (temp.path() / "file").string()), 2);
  EXPECT_EQ(log.Lines().size(), 2u);
  Log::SetStderrEnabled(true);
}

// Another copy of the game on `folder`, in a child process: it takes the folder, says so through
// the pipe and quits when the pipe closes.
pid_t StartOtherCopy(const std::filesystem::path& folder, int& to_child) {
  // One pipe for each direction: the child reports through `ready`, and the parent ends the child
  // by closing `quit`.
  int ready[2];
  int quit[2];
  if (::pipe(ready) != 0 || ::pipe(quit) != 0) return -1;
  const pid_t pid = ::fork();
  // The child has to close its own copy of the write end of `quit`. While it held that open, its
  // read at the end would never see the pipe close.
  if (pid == 0) {
    ::close(ready[0]);
    ::close(quit[1]);
    Log::SetStderrEnabled(false);
    EngineOptions options;
    options.data_folder = folder;
    bool ours = false;
    {
      // This engine is destroyed before the verdict is sent, so its prefs are written by then. The
      // folder is still expected to count as taken afterwards: the hold lasts as long as the
      // process, not the engine.
      Engine engine(options);
      ours = engine.prefs().persistent();
      if (ours) PlayerPrefs::SetString("NameTeam", "First");
    }
    const char verdict = ours ? 'y' : 'n';
    (void)!::write(ready[1], &verdict, 1);
    // Blocks until the parent closes its end. The child then leaves through _exit, which skips the
    // exit handlers and stdio buffers it inherited from the test process.
    char c;
    (void)!::read(quit[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(quit[0]);
  char verdict = 0;
  // If the child dies before reporting, the read returns 0 because the parent has closed its own
  // write end. Closing `quit` before waitpid matters: a child that answered 'n' is still waiting
  // on it.
  if (::read(ready[0], &verdict, 1) != 1 || verdict != 'y') {
    ::close(quit[1]);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  ::close(ready[0]);
  // The caller now owns this descriptor, and closing it is the signal to quit.
  to_child = quit[1];
  return pid;
}

TEST(DataFolderTest, ASecondCopyOnTheSameFolderSaysSoOnceAndKeepsToMemory) {
  test_util::TempFolder temp;
  EngineOptions options;
  options.data_folder = temp.path();
  int to_child = -1;
  // The child must have the folder before this process makes an engine, so StartOtherCopy returns
  // only after the child's verdict.
  const pid_t other = StartOtherCopy(temp.path(), to_child);
  ASSERT_GT(other, 0);
  {
    Log::SetStderrEnabled(false);
    // Made before the engine, so that lines logged while it starts are counted too.
    LogCapture log;
    Engine engine(options);
    Log::SetStderrEnabled(true);
    EXPECT_FALSE(engine.prefs().persistent());
    EXPECT_TRUE(engine.saves().folder().empty());
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam"), "");  // nothing of the other copy's is used
    PlayerPrefs::SetString("NameTeam", "Second");
    EXPECT_TRUE(SaveGame::Save("ZombieLock0", true));
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam"), "Second");
    // Prefs and saves both fall back to memory, yet the user sees a single error for the two.
    EXPECT_EQ(log.Count(LogLevel::Error, "in use by another copy"), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "ZombieLock0"));
  ::close(to_child);
  int status = 0;
  ::waitpid(other, &status, 0);

  // Once the other copy has quit, the folder is this one's, for as many engines as it makes.
  for (int run = 0; run < 2; ++run) {
    Engine engine(options);
    EXPECT_TRUE(engine.prefs().persistent());
    // "First" came from the child's disk store; the "Second" set above lived in memory and went
    // with its engine.
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam"), "First");
  }
}

TEST(DataFolderTest, AFifoInPlaceOfTheLogFileCostsOneLineAndNoWait) {
  test_util::TempFolder temp;
  ASSERT_EQ(::mkfifo((temp.path() / "hordetown.log").c_str(), 0644), 0);
  EngineOptions options;
  options.data_folder = temp.path();
  Log::SetStderrEnabled(false);
  LogCapture log;
  Engine engine(options);  // would wait for a reader forever
  Log::SetStderrEnabled(true);
  // Only the log is lost, so this is a warning and the prefs stay persistent.
  EXPECT_EQ(log.Count(LogLevel::Warning, "hordetown.log"), 1);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(engine.prefs().persistent());
}

TEST(DataFolderTest, AReadOnlyFolderCostsOneLineAndItsProgressIsStillRead) {
  test_util::TempFolder temp;
  EngineOptions options;
  options.data_folder = temp.path() / "data";
  {
    Engine engine(options);
    PlayerPrefs::SetString("NameTeam", "Ghouls");
  }
  // With the log file gone the next engine would have to create it, which a read-only folder
  // refuses. That puts the log and the prefs in trouble at once, and still only one line is
  // allowed.
  std::filesystem::remove(options.data_folder / "hordetown.log");
  if (!test_util::MakeReadOnly(options.data_folder))
    GTEST_SKIP() << "cannot make a read-only folder";
  Log::SetStderrEnabled(false);
  LogCapture log;
  {
    Engine engine(options);
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam"), "Ghouls");
    PlayerPrefs::SetString("NameTeam", "Zed");
    PlayerPrefs::SetInt("coin", 3);
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam"), "Zed");
  }
  Log::SetStderrEnabled(true);
  EXPECT_EQ(log.Count(LogLevel::Error, "cannot be written"), 1);
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace ht
