// The large town and a town filled before the first round: the sizes a player measures big
// crowds at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "content/arena_prefill.hpp"
#include "content/arena_scene.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {
namespace {

std::vector<Vector3> Positions(const std::vector<Ref<GameObject>>& points) {
  std::vector<Vector3> out;
  for (const auto& p : points) out.push_back(p->transform().position());
  return out;
}

// Largest absolute x or z among the points, so half the side of the smallest square centred on the
// origin that holds them all. Points (3, 0, -7) and (5, 0, 2) give 7; an empty list gives 0.
float Reach(const std::vector<Vector3>& points) {
  float r = 0;
  for (const Vector3& p : points) r = std::max({r, std::fabs(p.x), std::fabs(p.z)});
  return r;
}

struct Town {
  std::vector<Vector3> spawns, moves, leaders;
};

// Settings go in before the scene is loaded, because the scene is built from them. Without a game
// manager the town comes back empty, which the caller's checks on the spawn lists turn into a
// failure. Positions are copied out, so the result stays usable after the engine is gone.
Town Load(Engine& engine, bool large) {
  SceneSettings s;
  s.large_city = large;
  RegisterScenes(engine, s);
  engine.LoadScene("arena");
  engine.RunFrames(2, Clock::kFixedStep);
  Town t;
  const GameManager* gm = GameManager::instance.get();
  if (!gm) return t;
  t.spawns = Positions(gm->PeopleSettings.PeopleSpawnPoint);
  t.moves = Positions(gm->PeopleSettings.PeopleMovePoint);
  for (const auto& team : gm->TeamSettings) t.leaders.push_back(team.StartPosition);
  return t;
}

TEST(ArenaLargeCity, FourTimesTheTownWithAsManyMorePointsAllWalkableAndConnected) {
  Log::SetStderrEnabled(false);
  Town standard;
  {
    // The inner scope ends the first engine before the second one starts, so the singletons read
    // further down belong to the large town.
    Engine engine;
    standard = Load(engine, false);
  }
  Engine engine;
  const Town large = Load(engine, true);
  // Turned back on before the first ASSERT, since a failing ASSERT leaves the test at once and
  // would keep later tests silent.
  Log::SetStderrEnabled(true);
  ASSERT_FALSE(standard.spawns.empty());
  ASSERT_FALSE(large.spawns.empty());

  // Copies share their edge streets, so a little under four times as many.
  for (auto [few, many] :
       {std::pair{&standard.spawns, &large.spawns}, std::pair{&standard.moves, &large.moves}}) {
    // Multiplied before dividing, so the whole-number division loses at most a half: 30 points in
    // the standard town allow 105 to 120 in the large one.
    EXPECT_GE(many->size(), few->size() * 7 / 2);
    EXPECT_LE(many->size(), few->size() * 4);
    EXPECT_GT(Reach(*many), 1.8f * Reach(*few));
    for (size_t i = 0; i < many->size(); ++i)
      for (size_t j = i + 1; j < many->size(); ++j)
        EXPECT_GT(Vector3::Distance((*many)[i], (*many)[j]), 1.0f) << "two points on one spot";
  }

  NavigationSystem& nav = NavigationSystem::Get();
  ASSERT_TRUE(nav.built());
  for (const auto* points : {&large.spawns, &large.moves, &large.leaders})
    for (const Vector3& p : *points) {
      // The search reaches 2 units but the hit must lie within 0.5, so a point slightly off the
      // mesh fails with its distance and one far from it fails as having no hit.
      const auto hit = nav.SamplePosition(p, 2);
      ASSERT_TRUE(hit.has_value()) << p.x << ", " << p.z;
      EXPECT_LE(hit->distance, 0.5f) << p.x << ", " << p.z;
    }
  // Leaders as far apart as the town is larger.
  for (size_t i = 0; i < large.leaders.size(); ++i)
    for (size_t j = i + 1; j < large.leaders.size(); ++j)
      EXPECT_GE(Vector3::Distance(large.leaders[i], large.leaders[j]), 80.0f) << i << ", " << j;
  // Corner to corner, across the streets the copies share.
  const auto corner = [&](float sx, float sz) {
    // Picks the move point lying furthest along the diagonal (sx, sz): for (1, -1) the score is x
    // - z, which favours a large x and a small z.
    return *std::max_element(large.moves.begin(), large.moves.end(), [&](Vector3 a, Vector3 b) {
      return sx * a.x + sz * a.z < sx * b.x + sz * b.z;
    });
  };
  for (auto [from, to] :
       {std::pair{corner(-1, -1), corner(1, 1)}, std::pair{corner(1, -1), corner(-1, 1)}}) {
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath(from, to, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  }
}

TEST(ArenaPrefill, TheTownHoldsItsMostCiviliansBeforeTheFirstRoundByTheSpawnersRules) {
  struct Case {
    bool prefill;
    int max;
  };
  // The last case asks for a filled town with a limit of zero: the list must stay empty and no
  // warning may be logged.
  for (const Case c : {Case{false, 300}, Case{true, 300}, Case{true, 0}}) {
    SCOPED_TRACE(c.prefill ? "prefill" : "trickle");
    LogCapture log;
    Engine engine;
    SceneSettings s;
    s.prefill = c.prefill;
    s.max_civilians = c.max;
    RegisterScenes(engine, s);
    engine.LoadScene("arena");
    // A single frame tells the two modes apart: trickling can have produced one civilian at most,
    // while a prefilled town must already be at its limit.
    engine.Frame(Clock::kFixedStep);
    const GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    const auto& people = gm->PeopleSettings.PeopleListSum;
    if (!c.prefill) {
      EXPECT_LE(people.size(), 1u) << "civilians trickle in";
      continue;
    }
    ASSERT_EQ(static_cast<int>(people.size()), c.max);
    EXPECT_EQ(log.Count(LogLevel::Warning, "prefill"), 0);
    EXPECT_FALSE(gm->StartRound) << "before the first round";
    const std::vector<Vector3> spawns = Positions(gm->PeopleSettings.PeopleSpawnPoint);
    for (const auto& civilian : people) {
      ASSERT_TRUE(civilian);
      EXPECT_EQ(civilian->Team, -1);
      const Vector3 at = civilian->transform().position();
      // One step of walking at most from the spawn point it came from.
      float nearest = 1e9f;
      for (const Vector3& p : spawns) nearest = std::min(nearest, Vector3::Distance(p, at));
      EXPECT_LT(nearest, 1.0f);
      // Civilians must also keep their distance from every team's leader, whether or not that team
      // will play.
      for (const auto& t : gm->TeamSettings)
        EXPECT_GE(Vector3::Distance(at, t.TargetSpawn->transform().position()), 19.0f);
    }
  }
}

TEST(ArenaPrefill, SpawnPointsThatCannotTakeTheCrowdAreSaidOnceAndTheGamePlaysOn) {
  LogCapture log;
  Engine engine;
  arena_content::ArenaSceneDef def;
  def.flatGround = 120;
  def.teams = 2;
  def.teamRows = 2;
  def.leaderRing = 30;
  def.maxPeople = 40;
  // The only spawn point beside team 0's leader: the spawner never uses it.
  def.spawnPoints = {arena_content::RingPosition(0, 2, 30) + Vector3(5, 0, 0)};
  GameManager* gm = arena_content::BuildArena(def).gm;
  AddPeoplePrefill(*gm);
  // More than one frame, so a warning repeated on each frame would push the count below past 1.
  engine.RunFrames(3, Clock::kFixedStep);
  EXPECT_TRUE(gm->PeopleSettings.PeopleListSum.empty());
  EXPECT_EQ(log.Count(LogLevel::Warning, "prefill: the spawn points took 0 of 40"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace ht
