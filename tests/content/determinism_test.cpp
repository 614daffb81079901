// A seeded arena round is the same game every time: same seed, same positions, bit for bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "autoplay/arena_bot.hpp"
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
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

}  // namespace
}  // namespace ht
