// The simulator's report: JSON lines, even for a profile whose names are not valid UTF-8, ending
// with a summary of the run.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "arena/game_manager.hpp"
#include "autoplay/autopilot.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/save_load.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

TEST(ArenaReportTest, EveryLineIsJsonWhateverTheStoredNamesHold) {
  test_util::TempFolder folder;
  GameManager::TeamSettingSaveData rival;
  rival.Name = "Rot\xFF\xC0ters\x1b";
  rival.ZombieIndex = 2;
  rival.Rank = 1;
  test_util::WriteBytes(
      folder.path() / "TeamSettingsData0",
      Encode(GameManager::TeamSettingSaveData{"Zed\xE2\x82", 1, 1, 3, 10, 0, 1, 0}));
  test_util::WriteBytes(folder.path() / "TeamSettingsData1", Encode(rival));

  Log::SetStderrEnabled(false);
  testing::internal::CaptureStdout();
  {
    EngineOptions eo;
    eo.data_folder = folder.path();
    Engine engine(eo);
    SceneSettings settings;
    settings.teams = 2;
    settings.round_seconds = 2;
    settings.max_civilians = 0;
    RegisterScenes(engine, settings);
    AutopilotOptions o;
    o.rounds = 1;
    o.report = true;
    o.json = true;
    Autopilot pilot(o);
    pilot.Install(engine);
    engine.LoadScene("arena");
    for (int i = 0; i < 10000 && !pilot.done(); ++i) {
      engine.Frame(0.02);
      pilot.AfterFrame(engine);
    }
    EXPECT_TRUE(pilot.done());
    EXPECT_EQ(pilot.exit_code(), 0);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  Log::SetStderrEnabled(true);

  std::istringstream lines(out);
  std::string line;
  int round_ends = 0, summaries = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    const auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(j.is_discarded());
    if (j.value("event", "") == "summary") {
      ++summaries;
      // Wall time per physics step, from the steps this run played.
      EXPECT_GT(j["physics_steps"].get<int>(), 0);
      EXPECT_GT(j["peak_creatures"].get<int>(), 0);
      EXPECT_GT(j["step_ms_median"].get<double>(), 0);
      EXPECT_GE(j["step_ms_p99"].get<double>(), j["step_ms_median"].get<double>());
    }
    if (j.value("event", "") != "round_end") continue;
    ++round_ends;
    EXPECT_EQ(j["teams"][0]["name"], "Zed\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(j["teams"][1]["name"], "Rot\xEF\xBF\xBD\xEF\xBF\xBDters");
    // Nobody is wiped out: both teams play to the end (last sampled a frame before it).
    for (const auto& t : j["teams"])
      EXPECT_NEAR(t["in_play"].get<double>(), j["game_seconds"].get<double>(), 0.021);
  }
  EXPECT_EQ(round_ends, 1);
  EXPECT_EQ(summaries, 1);
}

}  // namespace
}  // namespace ht
