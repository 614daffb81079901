// The campaign pilot and bot, headless, in the real district: from the title through levels and
// their panels, with the report's lines checked against the store.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autoplay/campaign_bot.hpp"
#include "autoplay/campaign_pilot.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/progress.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

using Json = nlohmann::json;
constexpr double kStep = 0.02;  // one physics step a frame, as the simulator runs

// What one run left behind: its report lines in the order they were printed, and an exit code that
// stays -1 when the pilot never finished.
struct Played {
  std::vector<Json> lines;
  int exit_code = -1;
  std::vector<Json> Events(const std::string& event) const {
    std::vector<Json> out;
    // Lines without an "event" key read as "" here and are passed over; the matches keep their
    // printed order.
    for (const Json& j : lines)
      if (j.value("event", "") == event) out.push_back(j);
    return out;
  }
};

/// Plays `levels` levels from the title with the given bot, as `hordetown simulate --mode
/// campaign --json` does; the stores live in `folder` when one is given.
Played Play(int levels, const std::string& bot, uint64_t seed, int levelSeconds = 0,
            const std::string& folder = {}, bool upgrades = false) {
  EngineOptions eo;
  eo.seed = seed;
  // Without a folder the options keep their default store, and with levelSeconds at 0 the scenes
  // keep their own time limit.
  if (!folder.empty()) eo.data_folder = folder;
  Engine engine(eo);
  SceneSettings s;
  if (levelSeconds > 0) s.level_seconds = levelSeconds;
  RegisterScenes(engine, s);
  CampaignPilotOptions o;
  o.bot = bot;
  o.seed = seed;
  o.levels = levels;
  o.report = true;
  o.json = true;
  o.upgrades = upgrades;
  CampaignPilot pilot(o);
  pilot.Install(engine);
  engine.LoadScene("title");
  // Capture begins after the install and the scene load, so only what is printed while frames run
  // becomes report lines.
  testing::internal::CaptureStdout();
  // The cap ends a run that never finishes: 2,000,000 frames of 0.02 s are 40,000 s. Such a run
  // gets exit code -1, which fails the callers' check for 0.
  for (int frame = 0; frame < 2000000 && !pilot.done(); ++frame) {
    engine.Frame(kStep);
    pilot.AfterFrame(engine);
  }
  std::istringstream out(testing::internal::GetCapturedStdout());
  Played r;
  r.exit_code = pilot.done() ? pilot.exit_code() : -1;
  // Every captured line must be JSON; any other output on stdout makes the parse throw and fails
  // the test.
  for (std::string line; std::getline(out, line);) r.lines.push_back(Json::parse(line));
  return r;
}

/// What the store must hold after a level, by its outcome (the coins before it were `before`).
void ExpectCoinFlow(const Json& e, int coinBefore, int levelBefore) {
  const std::string outcome = e["outcome"];
  const int kills = e["kills"], start = e["coins_start"], end = e["coins_end"];
  EXPECT_EQ(start, coinBefore);
  EXPECT_EQ(end - start, kills) << "a coin for every kill by the player's crowd";
  if (outcome == "won") {
    EXPECT_GT(e["reward"].get<int>(), 0);
    // The reward comes on top of the kill coins. With 4 coins before, 3 kills and a reward of 20,
    // coins_end is 7 and the store must hold 27.
    EXPECT_EQ(e["stored_coin"], end + e["reward"].get<int>());
    EXPECT_EQ(e["stored_level"], levelBefore + 1);
  } else if (outcome == "lost") {
    EXPECT_EQ(e["reward"], 0);
    EXPECT_EQ(e["stored_coin"], end);
    EXPECT_EQ(e["stored_level"], levelBefore);
  } else {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(outcome, "timeout");
    EXPECT_EQ(e["reward"], 0);
    EXPECT_EQ(e["stored_coin"], coinBefore);  // the level's coins are not kept
    EXPECT_EQ(e["stored_level"], levelBefore);
  }
}

TEST(CampaignPilot, AGreedyBotWinsTheFirstLevelsAndTheStoreFollowsTheCoinFlow) {
  const Played r = Play(2, "greedy", 7);
  ASSERT_EQ(r.exit_code, 0);
  const auto config = r.Events("config");
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(config[0]["reward_level"].size(), 31u);
  EXPECT_EQ(config[0]["scene_name"].size(), 26u);
  EXPECT_EQ(config[0]["enemy_name"].size(), 25u);
  EXPECT_EQ(config[0]["reward_level"][30], 630);
  const auto ends = r.Events("level_end");
  ASSERT_EQ(ends.size(), 2u);
  // A fresh store starts at level 1 without coins. After each level both values are taken from the
  // report, so the next line is checked against what the last one stored.
  int coin = 0, level = 1;
  for (const Json& e : ends) {
    SCOPED_TRACE(e.dump());
    EXPECT_EQ(e["level"], level);
    EXPECT_EQ(e["rivals"], e["rival_names"].size());
    EXPECT_GT(e["game_seconds"].get<double>(), 0);
    ExpectCoinFlow(e, coin, level);
    coin = e["stored_coin"];
    level = e["stored_level"];
  }
  // The first level is one rival of two zombies against five: a fair player wins it.
  EXPECT_EQ(ends[0]["outcome"], "won");
  EXPECT_EQ(ends[0]["title"], "Level  1 - Shanghai");
  const auto summary = r.Events("summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["levels"], 2);
  EXPECT_EQ(summary[0]["stored_level"], level);
}

TEST(CampaignPilot, AnIdleBotRunsOutOfTimeAndKeepsNothing) {
  // The bot is idle and the limit is 5 game seconds, so the level can only end by time; the
  // tolerance below is two and a half frames.
  const Played r = Play(1, "idle", 3, 5);
  ASSERT_EQ(r.exit_code, 0);
  const auto ends = r.Events("level_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["outcome"], "timeout");
  ExpectCoinFlow(ends[0], 0, 1);
  EXPECT_NEAR(ends[0]["game_seconds"].get<double>(), 5, 0.05);
}

TEST(CampaignPilot, ASecondRunOnTheSameDataFolderGoesOnWhereTheFirstStopped) {
  test_util::TempFolder folder;
  // Play's engine is gone when it returns, so the second run opens the folder with no other engine
  // on it and can only learn the progress from the stored data.
  const Played first = Play(2, "greedy", 11, 0, folder.path().string());
  ASSERT_EQ(first.exit_code, 0);
  const Json last = first.Events("level_end").back();
  const Played second = Play(1, "greedy", 12, 0, folder.path().string());
  ASSERT_EQ(second.exit_code, 0);
  const Json config = second.Events("config").at(0);
  EXPECT_EQ(config["stored_level"], last["stored_level"]);
  EXPECT_EQ(config["stored_coin"], last["stored_coin"]);
  const Json next = second.Events("level_end").at(0);
  EXPECT_EQ(next["level"], last["stored_level"]);
  EXPECT_EQ(next["coins_start"], last["stored_coin"]);
}

TEST(CampaignPilot, WithUpgradesTheBotSpendsItsCoinsCheapestFirstBetweenLevels) {
  const Played r = Play(4, "greedy", 7, 0, {}, true);
  ASSERT_EQ(r.exit_code, 0);
  // Life, attack (of kind 0, factor 1) and speed levels as the lines tell them.
  int life = 0, atk = 0, speed = 0, coins = 0, bought = 0;
  bool shopping = false;
  int lastPrice = 0;
  // The price of the cheapest next upgrade, read from the counters at each call. With life at 1
  // and the others at 0 it is min(20, 10, 50) = 10; speed ties for cheapest only once life and
  // attack are both at 4.
  auto cheapest = [&] { return std::min({10 * (life + 1), 10 * (atk + 1), 50 * (speed + 1)}); };
  for (const Json& j : r.lines) {
    SCOPED_TRACE(j.dump());
    const std::string event = j["event"];
    if (event == "level_end") {
      // The menu visit is judged when the next level ends, since only then is it known that no
      // more upgrades follow. Purchases after the last level would not get this check.
      if (shopping) {
        EXPECT_LT(coins, cheapest()) << "left coins for an upgrade unbought";
      }
      // Here coins is the last stored amount less everything bought since, so this also shows that
      // the purchases reached the store.
      EXPECT_EQ(j["coins_start"], coins);
      coins = j["stored_coin"];
      shopping = true;
      lastPrice = 0;
    } else if (event == "upgrade") {
      ASSERT_TRUE(shopping) << "only in the menu between levels";
      EXPECT_EQ(j["kind"], 0);
      const std::string what = j["what"];
      // A reference, so the increment below moves the real counter that cheapest() reads. Any
      // other name would fall through to speed, which the next assertion stops before the counter
      // is used.
      int& level = what == "life" ? life : what == "atk" ? atk : speed;
      ASSERT_TRUE(what == "life" || what == "atk" || what == "speed");
      EXPECT_EQ(j["level"], level + 1);
      const int price = what == "speed" ? 50 * (level + 1) : 10 * (level + 1);
      EXPECT_EQ(j["price"], price);
      // This must come before the counter goes up: afterwards cheapest() would quote the price of
      // the following purchase.
      EXPECT_EQ(price, cheapest());
      EXPECT_GE(price, lastPrice);
      EXPECT_EQ(j["coins_after"], coins - price);
      coins -= price;
      ++level;
      ++bought;
      lastPrice = price;
    }
  }
  // Without this a bot that bought nothing could pass, as the checks on a purchase would never
  // run.
  EXPECT_GE(bought, 3);
}

TEST(CampaignPilot, TheSameSeedPlaysTheSameLevels) {
  // Wall time differs from run to run, so it is taken out before the lines are compared;
  // everything else, order included, must match exactly.
  auto strip = [](Played r) {
    for (Json& j : r.lines) j.erase("wall_seconds");
    return r.lines;
  };
  EXPECT_EQ(strip(Play(1, "greedy", 5)), strip(Play(1, "greedy", 5)));
}

}  // namespace
}  // namespace ht
