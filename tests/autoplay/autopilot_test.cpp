// The autopilot between the title and the arena: a round in a freshly loaded arena each time,
// any number of times in one engine, and a round left in the middle leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "autoplay/autopilot.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

constexpr double kStep = 0.02;  // one physics step a frame, as the simulator runs

size_t LiveCreatures(Engine& engine) {
  const auto span = engine.world().ComponentsOfType<AgentController>();
  size_t n = 0;
  for (size_t i = 0; i < span.size(); ++i) n += span[i] != nullptr;
  return n;
}

TEST(Autopilot, TenTitleArenaAlternationsEachPlayAFullRoundInAFreshScene) {
  Engine engine;
  SceneSettings settings;
  settings.round_seconds = 20;  // a whole round, timer to result screen, kept short for sanitizers
  RegisterScenes(engine, settings);
  AutopilotOptions o;
  o.rounds = 10;
  o.reload = true;
  o.report = true;
  o.json = true;
  Autopilot pilot(o);
  pilot.Install(engine);
  engine.LoadScene("title");
  const size_t titleObjects = engine.world().object_count();
  const size_t titleStartListeners = GameManager::StartRoundEvent.size();
  const size_t titleFinishListeners = GameManager::FinishRoundEvent.size();

  // Per arena: how far the player's leader got from where its round started, and whether
  // civilians came: navigation, steering and the spawner work in every fresh scene.
  struct Seen {
    float walked = 0;
    bool civilians = false;
  };
  std::vector<Seen> arenas;
  Ref<GameManager> current;
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < 200000 && !pilot.done(); ++frame) {
    engine.Frame(kStep);
    pilot.AfterFrame(engine);
    GameManager* gm = GameManager::instance.get();
    if (!gm) continue;
    if (!current) arenas.emplace_back();
    current = gm;
    if (!gm->StartRound) continue;
    const auto& team = gm->TeamSettings[0];
    if (team.TargetSpawn)
      arenas.back().walked =
          std::max(arenas.back().walked,
                   Vector3::Distance(team.TargetSpawn->transform().position(), team.StartPosition));
    arenas.back().civilians |= LiveCreatures(engine) > 30;
  }
  std::istringstream out(testing::internal::GetCapturedStdout());
  ASSERT_TRUE(pilot.done());
  EXPECT_EQ(pilot.exit_code(), 0);
  EXPECT_EQ(pilot.rounds_played(), 10);
  ASSERT_EQ(arenas.size(), 10u);  // a new controller for every round
  for (const Seen& a : arenas) {
    EXPECT_GT(a.walked, 20);
    EXPECT_TRUE(a.civilians);
  }

  int rounds = 0;
  for (std::string line; std::getline(out, line);) {
    const auto j = nlohmann::json::parse(line);
    if (j["event"] != "round_end") continue;
    ++rounds;
    SCOPED_TRACE("round " + std::to_string(rounds));
    EXPECT_TRUE(j["fin"].get<bool>());
    EXPECT_NEAR(j["game_seconds"].get<double>(), 20, 0.1);
  }
  EXPECT_EQ(rounds, 10);

  engine.LoadScene("title");
  EXPECT_EQ(engine.world().object_count(), titleObjects);
  EXPECT_FALSE(GameManager::instance);
  // Nothing of the ten arenas still listens: only what the title itself has.
  EXPECT_EQ(GameManager::StartRoundEvent.size(), titleStartListeners);
  EXPECT_EQ(GameManager::FinishRoundEvent.size(), titleFinishListeners);
}

TEST(Autopilot, ARoundLeftInTheMiddleForTheTitleOrTheMenuLeavesNothingAndTheNextPlaysToTheEnd) {
  Engine engine;
  SceneSettings settings;
  settings.round_seconds = 20;
  RegisterScenes(engine, settings);
  engine.LoadScene("title");
  const size_t titleObjects = engine.world().object_count();
  UISystem& ui = UISystem::Get();

  ASSERT_TRUE(ui.Click("ButtonArena"));
  ASSERT_EQ(engine.active_scene(), "arena");
  engine.RunFrames(3, kStep);
  ASSERT_TRUE(ui.Click("ButtonPlay"));
  engine.RunFor(8, kStep);
  ASSERT_TRUE(GameManager::instance->StartRound);
  EXPECT_GT(LiveCreatures(engine), 6u);
  Ref<GameManager> old = GameManager::instance.get();

  ASSERT_TRUE(ui.Click("ButtonPause"));
  EXPECT_EQ(Time::timeScale(), 0);
  ASSERT_TRUE(ui.Click("ButtonPauseTitle"));
  EXPECT_EQ(engine.active_scene(), "title");
  EXPECT_FALSE(old);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_EQ(LiveCreatures(engine), 0u);
  EXPECT_EQ(engine.world().object_count(), titleObjects);
  engine.RunFrames(30, kStep);  // the old round's delayed removals and timers are gone too

  // Menu gives a round up the same way, into a fresh arena of the same mode.
  ASSERT_TRUE(ui.Click("ButtonArena"));
  engine.RunFrames(3, kStep);
  ASSERT_TRUE(ui.Click("ButtonPlay"));
  engine.RunFor(3, kStep);
  old = GameManager::instance.get();
  ASSERT_TRUE(ui.Click("ButtonPause"));
  ASSERT_TRUE(ui.Click("ButtonPauseMenu"));
  EXPECT_FALSE(old);
  ASSERT_TRUE(GameManager::instance);
  EXPECT_FALSE(GameManager::instance->StartRound);
  EXPECT_EQ(engine.active_scene(), "arena");
  EXPECT_EQ(Time::timeScale(), 1);
  engine.RunFrames(3, kStep);
  // No follower of the given-up round is left: only leaders and the menu's civilians.
  const auto span = engine.world().ComponentsOfType<AgentController>();
  for (size_t i = 0; i < span.size(); ++i) {
    if (const AgentController* c = span[i]) {
      EXPECT_TRUE(c->Team < 0 || c->IsLeader());
    }
  }
  ASSERT_TRUE(ui.Click("ButtonTitle"));

  ASSERT_TRUE(ui.Click("ButtonArena"));
  engine.RunFrames(3, kStep);
  bool ended = false, fin = false;
  GameManager::FinishRoundEvent.Subscribe([&](bool f) { ended = true, fin = f; });
  ASSERT_TRUE(ui.Click("ButtonPlay"));
  EXPECT_GE(GameManager::instance->CurrentTimeRound, 19);  // a fresh timer, not the old one
  engine.RunFor(21, kStep);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(fin);
}

}  // namespace
}  // namespace ht
