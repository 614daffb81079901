// The log (levels, file, capture, threads) and per-frame key input.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "temp_folder.hpp"

namespace ht {
namespace {

TEST(LogTest, LinesReachTheFileAndCapturesFromManyThreads) {
  test_util::TempFolder dir;
  const auto file = dir.path() / "hordetown.log";
  ASSERT_TRUE(Log::AttachFile(file));
  Log::SetStderrEnabled(false);
  {
    // Taken after the file is attached, so both receive the same 402 messages. The scope ends the
    // capture before the file is read.
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        // 4 threads with 100 lines each give the 400 warnings counted below.
        for (int i = 0; i < 100; ++i) Log::Warning("thread {} line {}", t, i);
      });
    for (auto& th : threads) th.join();
    Log::Info("Data Saved");
    Log::Error("broken");
    EXPECT_EQ(capture.Count(LogLevel::Warning), 400);
    EXPECT_EQ(capture.Count(LogLevel::Info, "Data Saved"), 1);
    EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  }
  // Detached before reading, so that the log is finished with the file.
  Log::DetachFile();
  Log::SetStderrEnabled(true);
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_NE(text.find("[info] Data Saved"), std::string::npos);
  EXPECT_NE(text.find("[error] broken"), std::string::npos);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  // 400 warnings, one info and one error, each ended by a single newline.
  EXPECT_EQ(lines, 402);  // whole lines, none torn apart by another thread
}

// Returns the whole file as text. A file that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(LogTest, AFifoOrASymbolicLinkIsNotUsedAsTheLogFile) {
  test_util::TempFolder dir;
  const auto fifo = dir.path() / "hordetown.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // With a reader at the other end a FIFO opens at once; it is still not a log file.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string why;
  // The second argument receives the reason, which the checks below search for a word naming the
  // kind of file.
  EXPECT_FALSE(Log::AttachFile(fifo, &why));
  EXPECT_NE(why.find("FIFO"), std::string::npos) << why;
  Log::SetStderrEnabled(false);
  Log::Warning("not for the FIFO");
  char buffer[64];
  // 0 means no writer has the FIFO open, and -1 that one has but sent nothing. Either way the
  // warning did not get in.
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);
  // Without a reader, opening it for writing would wait for one forever.
  EXPECT_FALSE(Log::AttachFile(fifo, &why));

  const auto target = dir.path() / "somebody-elses.txt";
  test_util::WriteBytes(target, {'k', 'e', 'e', 'p'});
  const auto link = dir.path() / "linked.log";
  // Writing through this link would add log lines to a file that has nothing to do with the game.
  std::filesystem::create_symlink(target, link);
  EXPECT_FALSE(Log::AttachFile(link, &why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  Log::Warning("not for the link");
  Log::SetStderrEnabled(true);
  // Compares the whole content, since a single appended line would already be a failure.
  EXPECT_EQ(ReadText(target), "keep");
}

TEST(LogTest, ControlCharactersAndBadBytesAreEscapedEverywhere) {
  test_util::TempFolder dir;
  const auto file = dir.path() / "hordetown.log";
  ASSERT_TRUE(Log::AttachFile(file));
  LogCapture capture;
  // Unlike in the other log tests, stderr stays on, because its exact text is compared.
  testing::internal::CaptureStderr();
  // The name mixes terminal escape sequences, a line break, the two-byte UTF-8 form of a control
  // character, a byte that is never valid in UTF-8, and an accented letter. Only the letter may
  // pass unchanged.
  Log::Warning("name '{}'", "\x1b]0;owned\x07\x1b[2J\r\nfake line \xC2\x9B\xFF Zé");
  const std::string err = testing::internal::GetCapturedStderr();
  Log::DetachFile();
  const std::string escaped =
      "name '\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0afake line \\xc2\\x9b\\xff Zé'";
  EXPECT_EQ(err, "hordetown: warning: " + escaped + "\n");
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("[warning] " + escaped + "\n"), std::string::npos) << text;
  // The line break inside the name must not produce a second line that looks like a genuine log
  // entry.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0].text, escaped);
}

TEST(LogTest, TheFileIsRotatedAtItsSizeKeepingOneOldGeneration) {
  test_util::TempFolder dir;
  const auto file = dir.path() / "hordetown.log";
  const auto old = dir.path() / "hordetown.log.1";
  // Set before the file is attached, so the small limit holds from the first line.
  Log::SetRotateBytes(1000);
  ASSERT_TRUE(Log::AttachFile(file));
  Log::SetStderrEnabled(false);
  for (int i = 0; i < 100; ++i) Log::Info("line {:03} of the rotation test", i);  // ~50 bytes each
  Log::SetStderrEnabled(true);
  Log::DetachFile();
  // The limit belongs to the log as a whole and would otherwise carry over into later tests.
  Log::SetRotateBytes(0);
  EXPECT_LE(std::filesystem::file_size(file), 1000u);
  EXPECT_LE(std::filesystem::file_size(old), 1000u);
  // With lines of about 50 bytes, a file that is full only when the next line no longer fits ends
  // up above 900.
  EXPECT_GT(std::filesystem::file_size(old), 900u);
  // 100 lines are about 5000 bytes, so the file rotates several times, and each rotation replaces
  // the one old generation.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "hordetown.log.2"));
  const std::string now = ReadText(file);
  EXPECT_NE(now.find("line 099"), std::string::npos);
  // The newest old line sits at the end of the old generation, right before the current file.
  const std::string before = ReadText(old);
  const auto first_now = std::stoi(now.substr(now.find("line ") + 5, 3));
  EXPECT_NE(before.find(fmt::format("line {:03}", first_now - 1)), std::string::npos);
}

TEST(InputTest, KeyIsDownForExactlyTheFrameAfterItWentDown) {
  Engine engine;
  InputState& in = engine.input();
  in.ReportKey(Key::Tab, true);
  engine.Frame(0.01);
  // A reported key becomes visible through Input only once a frame has begun; the frame after that
  // turns the press into a mere hold.
  EXPECT_TRUE(Input::GetKeyDown(Key::Tab));
  EXPECT_TRUE(Input::GetKey(Key::Tab));
  engine.Frame(0.01);
  EXPECT_FALSE(Input::GetKeyDown(Key::Tab));
  EXPECT_TRUE(Input::GetKey(Key::Tab));
  in.ReportKey(Key::Tab, false);
  engine.Frame(0.01);
  EXPECT_TRUE(Input::GetKeyUp(Key::Tab));
  // A tap between two frames still counts once.
  in.ReportKey(Key::Delete, true);
  in.ReportKey(Key::Delete, false);
  engine.Frame(0.01);
  // Down is remembered as an event even though the key is already up again, which is why GetKey
  // says false in the same frame.
  EXPECT_TRUE(Input::GetKeyDown(Key::Delete));
  EXPECT_FALSE(Input::GetKey(Key::Delete));
  engine.Frame(0.01);
  EXPECT_FALSE(Input::GetKeyDown(Key::Delete));
}

}  // namespace
}  // namespace ht
