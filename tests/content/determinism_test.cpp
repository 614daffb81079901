// A seeded arena round is the same game every time: same seed, same positions, bit for bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>

#include <string>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "autoplay/arena_bot.hpp"
#include "autoplay/autopilot.hpp"
#include "autoplay/campaign_pilot.hpp"
#include "content/arena_scene.hpp"
#include "content/scenes.hpp"
#include "platform/ad_settings.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

/// FNV-1a over the positions and teams of every creature after `seconds` of an autoplayed round.
uint64_t PlayAndHash(uint64_t seed, double seconds) {
  EngineOptions options;
  options.seed = seed;
  Engine engine(options);
  RegisterArenaScene(engine);
  engine.LoadScene("arena");
  GameObject::Create("Bot")->AddComponent<ArenaBot>("greedy", seed);
  engine.RunFrames(5, Clock::kFixedStep);
  EXPECT_TRUE(UISystem::Get().Click("ButtonPlay"));
  engine.RunFor(seconds, Clock::kFixedStep);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (GameObject* o : engine.world().objects()) {
    const AgentController* c = o->GetComponent<AgentController>();
    if (!c || !o->activeInHierarchy()) continue;
    const Vector3 p = o->transform().position();
    mix(&p, sizeof p);
    mix(&c->Team, sizeof c->Team);
  }
  const GameManager* gm = GameManager::instance.get();
  for (const auto& t : gm->TeamSettings) {
    const size_t crowd = t.ZombieList.size();
    mix(&crowd, sizeof crowd);
  }
  return h;
}

TEST(DeterminismTest, TheSameSeedPlaysTheSameRoundAndAnotherSeedDoesNot) {
  Log::SetStderrEnabled(false);
  const uint64_t a = PlayAndHash(7, 20);
  const uint64_t b = PlayAndHash(7, 20);
  const uint64_t c = PlayAndHash(8, 20);
  Log::SetStderrEnabled(true);
  std::printf("HASH %016llx\n", static_cast<unsigned long long>(a));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// The town is laid out from a fixed seed, so its boxes are the same bits on every platform and from
// every compiler; CI runs this on ARM64 too. A layout changed on purpose records its new value.
TEST(DeterminismTest, TheTownIsTheSameOnEveryPlatform) {
  Log::SetStderrEnabled(false);
  Engine engine{EngineOptions{}};
  RegisterArenaScene(engine);
  engine.LoadScene("arena");
  Log::SetStderrEnabled(true);
  uint64_t h = 1469598103934665603ull;
  size_t boxes = 0;
  for (GameObject* o : engine.world().objects()) {
    const NavMeshSource* s = o->GetComponent<NavMeshSource>();
    if (!s) continue;
    const float v[6] = {s->center.x, s->center.y, s->center.z, s->size.x, s->size.y, s->size.z};
    const auto* b = reinterpret_cast<const unsigned char*>(v);
    for (size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ull;
    ++boxes;
  }
  EXPECT_GT(boxes, 100u);
  EXPECT_EQ(h, 0x1fffc9f1355d8c68ull) << std::hex << "0x" << h;
}

// A whole reference game from the title screen, as `hordetown simulate` plays it, hashed at the
// end: every object's name, state and pose. The recorded values are the x86-64 game; ARM64 (under
// qemu) and wasm (under node) must reach the very same bits. A change to the game that moves
// anything records new values here, checked on every platform before it goes in.
struct ReferenceGame {
  const char* mode;
  uint64_t seed;
  int seconds;  // the round's or level's length
  uint64_t hash;
};

void PrintTo(const ReferenceGame& g, std::ostream* os) { *os << g.mode << " seed " << g.seed; }

class OneGameEverywhere : public testing::TestWithParam<ReferenceGame> {};

uint64_t HashWorld(Engine& engine, uint64_t frames) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(&frames, sizeof frames);
  // Fixed-width fields only: size_t is 4 bytes in wasm32.
  for (GameObject* o : engine.world().objects()) {
    // The house banner comes after a wall-clock delay, as a network's would: not game state.
    if (o->name().rfind("AdBanner", 0) == 0) continue;
    const std::string& name = o->name();
    mix(name.data(), name.size());
    const uint8_t active = o->activeInHierarchy() ? 1 : 0;
    mix(&active, 1);
    const Vector3 p = o->transform().position();
    const Quaternion q = o->transform().rotation();
    const float pose[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    mix(pose, sizeof pose);
  }
  return h;
}

/// Plays the reference game on `threads` threads, the contact search cut into shares of
/// `share` colliders (0: the engine's own choice); returns the world's hash.
uint64_t PlayReferenceGame(const ReferenceGame& g, int threads = 0, size_t share = 0) {
  const std::string mode = g.mode;
  Log::SetStderrEnabled(false);
  EngineOptions eo;
  eo.seed = g.seed;
  eo.threads = threads;
  Engine engine(eo);
  // The offline ad clients answer after a delay in wall time, from a thread of their own, and a
  // banner that arrives takes room from the screen the bot plays through: on a slow machine
  // (ARM under emulation) it came frames later and the game went another way. The reference
  // game runs without ads; every load fails, which is answered by a log line only.
  AdSettingsService::Get().fail = true;
  if (share > 0) PhysicsWorld::Get().set_colliders_per_share(share);
  SceneSettings s;
  (mode == "arena" ? s.round_seconds : s.level_seconds) = g.seconds;
  RegisterScenes(engine, s);
  std::unique_ptr<Pilot> pilot;
  if (mode == "arena") {
    AutopilotOptions o;
    o.seed = g.seed;
    o.rounds = 1;
    pilot = std::make_unique<Autopilot>(o);
  } else {
    CampaignPilotOptions o;
    o.seed = g.seed;
    o.levels = 1;
    pilot = std::make_unique<CampaignPilot>(o);
  }
  pilot->Install(engine);
  engine.LoadScene("title");
  uint64_t frames = 0;
  const uint64_t limit = static_cast<uint64_t>(g.seconds) * 50 * 3;  // time for menus and panels
  for (; frames < limit && !pilot->done(); ++frames) {
    engine.Frame(Clock::kFixedStep);
    pilot->AfterFrame(engine);
  }
  Log::SetStderrEnabled(true);
  EXPECT_TRUE(pilot->done()) << "not done after " << frames << " frames";
  EXPECT_EQ(pilot->exit_code(), 0);
  return HashWorld(engine, frames);
}

TEST_P(OneGameEverywhere, TheReferenceSeedEndsInTheRecordedState) {
  const ReferenceGame& g = GetParam();
  const uint64_t h = PlayReferenceGame(g);
  EXPECT_EQ(h, g.hash) << g.mode << " seed " << g.seed << ": 0x" << std::hex << h;
}

// The heavy parts of a step are shared among worker threads: their number changes nothing.
// Shares of one collider, so even the small town's search is cut up.
TEST_P(OneGameEverywhere, AnyNumberOfThreadsPlaysTheRecordedGame) {
  const ReferenceGame& g = GetParam();
  for (int threads : {1, 2, 8}) {
    const uint64_t h = PlayReferenceGame(g, threads, 1);
    EXPECT_EQ(h, g.hash) << g.mode << " on " << threads << " threads: 0x" << std::hex << h;
  }
}

INSTANTIATE_TEST_SUITE_P(DeterminismTest, OneGameEverywhere,
                         testing::Values(ReferenceGame{"arena", 3, 40, 0x0ae4b11bc11296d4ull},
                                         ReferenceGame{"campaign", 3, 40, 0x350abcc4a5ad7098ull}),
                         [](const testing::TestParamInfo<ReferenceGame>& i) {
                           return std::string(i.param.mode);
                         });

}  // namespace
}  // namespace ht
