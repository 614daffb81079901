#include "platform/navigation/nav_separation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/engine.hpp"

namespace ht {
namespace {

constexpr float kRadius = 0.5f;
constexpr float kDt = 0.02f;

// A 9 x 9 pack of agents 0.7 apart (their bodies overlap by 0.3), all walking at full speed
// toward its centre: a crowd pressed together round a point it cannot reach.
std::vector<NavCrowdAgent> SqueezedPack() {
  std::vector<NavCrowdAgent> pack;
  for (int x = -4; x <= 4; ++x)
    for (int z = -4; z <= 4; ++z) {
      NavCrowdAgent a;
      a.npos = Vector3(0.7f * static_cast<float>(x), 0, 0.7f * static_cast<float>(z));
      a.params.radius = kRadius;
      a.params.avoidance = true;
      a.params.avoidancePriority = 50;
      pack.push_back(a);
    }
  return pack;
}

// How deep the two agents deepest in each other overlap (world units).
float DeepestOverlap(const std::vector<NavCrowdAgent>& pack) {
  float nearest = 1e9f;
  for (size_t i = 0; i < pack.size(); ++i)
    for (size_t j = i + 1; j < pack.size(); ++j) {
      const Vector3 d = pack[i].npos - pack[j].npos;
      nearest = std::min(nearest, std::sqrt(d.x * d.x + d.z * d.z));
    }
  return std::max(0.0f, 2 * kRadius - nearest);
}

// One pass over `agents` (each agent's own order): the pushes.
std::vector<Vector3> Pushes(NavSeparation& sep, const std::vector<NavCrowdAgent>& agents,
                            float height) {
  std::vector<uint32_t> order(agents.size());
  std::iota(order.begin(), order.end(), 0u);
  sep.Begin(agents.size());
  sep.Gather(agents.data(), order.data(), agents.size());
  sep.Separate(agents.size(), height);
  std::vector<Vector3> out;
  for (size_t i = 0; i < agents.size(); ++i) out.push_back(sep.push(i));
  return out;
}

NavCrowdAgent Body(Vector3 at, bool avoidance = true) {
  NavCrowdAgent a;
  a.npos = at;
  a.params.radius = kRadius;
  a.params.avoidance = avoidance;
  a.params.avoidancePriority = 50;
  return a;
}

// Who pushes whom: only bodies on one floor that both avoid, and each agent not by itself;
// a crowd denser than the pass has met before is pushed as a whole.
TEST(NavSeparationTest, OnlyOverlappingBodiesOnOneFloorPush) {
  Engine engine;  // its worker pool
  NavSeparation sep;
  const float height = 2;
  struct Case {
    const char* name;
    Vector3 other;
    bool other_avoids;
    bool pushed;
  };
  const Case cases[] = {
      {"overlapping, one floor", Vector3(0.6f, 0.5f, 0), true, true},
      {"overlapping in plan, a floor up", Vector3(0.6f, 2.5f, 0), true, false},
      {"overlapping, the other does not avoid", Vector3(0.6f, 0, 0), false, false},
      {"touching, not overlapping", Vector3(1.05f, 0, 0), true, false},
  };
  for (const Case& c : cases) {
    const auto push = Pushes(sep, {Body(Vector3::zero()), Body(c.other, c.other_avoids)}, height);
    EXPECT_EQ(push[0].x < 0, c.pushed) << c.name;  // away from the other, along -x
    EXPECT_EQ(push[0].y, 0) << c.name;
    EXPECT_EQ(push[0].z, 0) << c.name;
  }
  // Three hundred on one spot after the pair above, more than the pass notes at once: each is
  // pushed off it, by the others alone.
  std::vector<NavCrowdAgent> heap;
  for (int i = 0; i < 300; ++i) heap.push_back(Body(Vector3(0.001f * static_cast<float>(i), 0, 0)));
  const auto push = Pushes(sep, heap, height);
  for (size_t i = 0; i < heap.size(); ++i)
    EXPECT_GT(push[i].magnitude(), 0.1f) << "agent " << i << " of the heap";
}

// The separation pass alone, moving the pack by its walk, brakes and pushes: however hard the
// crowd presses, no agent ends with its centre near another's body.
TEST(NavSeparationTest, SqueezedPackSettlesApart) {
  Engine engine;  // its worker pool
  std::vector<NavCrowdAgent> pack = SqueezedPack();
  std::vector<uint32_t> order(pack.size());
  std::iota(order.begin(), order.end(), 0u);
  NavSeparation sep;
  std::vector<float> deepest;  // after each step
  for (int step = 0; step < 200; ++step) {
    for (NavCrowdAgent& a : pack) {
      const float toCentre = std::sqrt(a.npos.x * a.npos.x + a.npos.z * a.npos.z);
      a.velocity = toCentre > 1e-4f ? a.npos * (-3.5f / toCentre) : Vector3::zero();
    }
    sep.Begin(pack.size());
    sep.Gather(pack.data(), order.data(), pack.size());
    sep.Separate(pack.size(), 2);
    for (size_t i = 0; i < pack.size(); ++i)
      pack[i].npos += (pack[i].velocity + sep.brake(i)) * kDt + sep.push(i);
    deepest.push_back(DeepestOverlap(pack));
  }
  // Summed pushes threw agents onto their next neighbours, and those walking on into light
  // contact pressed the pack together: its deepest pair swung between 0.45 and 0.7, an
  // agent's centre inside the other's body.
  const float worst = *std::max_element(deepest.end() - 100, deepest.end());
  EXPECT_LT(worst, 0.45f) << "no agent ends near the other's centre";
}

}  // namespace
}  // namespace ht
