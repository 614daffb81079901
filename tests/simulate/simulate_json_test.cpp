// The headless runner's JSON lines with a profile whose names are not valid UTF-8.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/simulate.hpp"
#include "arena/game_manager.hpp"
#include "platform/log.hpp"
#include "platform/save_load.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

// Stores two team profiles with damaged names in a temporary folder, runs a short simulation on
// them with stdout captured, then parses each printed line and checks the names in the round_end
// event.
TEST(SimulateJsonTest, EveryLineIsJsonWhateverTheStoredNamesHold) {
  test_util::TempFolder folder;
  GameManager::TeamSettingSaveData rival;
  // FF and C0 never occur in valid UTF-8; 1b is a valid but unprintable control character.
  rival.Name = "Rot\xFF\xC0ters\x1b";
  rival.ZombieIndex = 2;
  rival.Rank = 1;
  test_util::WriteBytes(
      folder.path() / "TeamSettingsData0",
      Encode(GameManager::TeamSettingSaveData{"Zed\xE2\x82", 1, 1, 3, 10, 0, 1, 0}));
  test_util::WriteBytes(folder.path() / "TeamSettingsData1", Encode(rival));

  SimulateOptions o;
  o.json = true;
  o.teams = 2;
  o.round_seconds = 2;
  o.max_civilians = 0;
  o.data_dir = folder.path().string();
  Log::SetStderrEnabled(false);
  testing::internal::CaptureStdout();
  const int code = RunSimulation(o);
  const std::string out = testing::internal::GetCapturedStdout();
  Log::SetStderrEnabled(true);
  EXPECT_EQ(code, 0);

  std::istringstream lines(out);
  std::string line;
  int round_ends = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    // With exceptions off, bad input yields a discarded value, so the assertion fails with the
    // line traced.
    const auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(j.is_discarded());
    if (j.value("event", "") != "round_end") continue;
    ++round_ends;
    // Each bad byte becomes its own U+FFFD: the cut-off sequence E2 82 gives two.
    EXPECT_EQ(j["teams"][0]["name"], "Zed\xEF\xBF\xBD\xEF\xBF\xBD");
    // The trailing 1b is dropped, not replaced.
    EXPECT_EQ(j["teams"][1]["name"], "Rot\xEF\xBF\xBD\xEF\xBF\xBDters");
  }
  // Without this count, output lacking the event would skip the name checks and pass.
  EXPECT_EQ(round_ends, 1);
}

}  // namespace
}  // namespace ht
