// The log (levels, file, capture, threads) and per-frame key input.

#include <gtest/gtest.h>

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
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < 100; ++i) Log::Warning("thread {} line {}", t, i);
      });
    for (auto& th : threads) th.join();
    Log::Info("Data Saved");
    Log::Error("broken");
    EXPECT_EQ(capture.Count(LogLevel::Warning), 400);
    EXPECT_EQ(capture.Count(LogLevel::Info, "Data Saved"), 1);
    EXPECT_EQ(capture.Count(LogLevel::Error), 1);
  }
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
  EXPECT_EQ(lines, 402);  // whole lines, none torn apart by another thread
}

TEST(InputTest, KeyIsDownForExactlyTheFrameAfterItWentDown) {
  Engine engine;
  InputState& in = engine.input();
  in.ReportKey(Key::Tab, true);
  engine.Frame(0.01);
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
  EXPECT_TRUE(Input::GetKeyDown(Key::Delete));
  EXPECT_FALSE(Input::GetKey(Key::Delete));
  engine.Frame(0.01);
  EXPECT_FALSE(Input::GetKeyDown(Key::Delete));
}

}  // namespace
}  // namespace ht
