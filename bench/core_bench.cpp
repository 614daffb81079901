// Costs of the scene core: template copies, a frame over many components, tag lookups.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace ht {
namespace {

class Mover : public Component {
 public:
  float speed = 1;
  void FixedUpdate() override {
    transform().SetLocalPosition(transform().localPosition() + Vector3(speed * 0.02f, 0, 0));
  }
};

class Idle : public Component {
 public:
  int ticks = 0;
  void Update() override { ++ticks; }
};

class Passive : public Component {};

Template<GameObject> CreatureTemplate() {
  return Template<GameObject>("creature", [] {
    GameObject* root = GameObject::Create("creature");
    root->set_tag("zombie");
    root->AddComponent<Mover>();
    root->AddComponent<Passive>();
    GameObject::Create("billboard", &root->transform())->AddComponent<Passive>();
    return root;
  });
}

// 10,000 copies of a two-object template, then all of them removed at a frame's end.
void BM_CreateAndRemoveFromTemplate(benchmark::State& state) {
  Engine engine;
  const auto tpl = CreatureTemplate();
  const int n = static_cast<int>(state.range(0));
  std::vector<GameObject*> made(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) made[static_cast<size_t>(i)] = Instantiate(tpl, {float(i), 0, 0});
    for (GameObject* o : made) Destroy(o);
    engine.Frame(0.0);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateAndRemoveFromTemplate)->Arg(10000)->Unit(benchmark::kMillisecond);

// One frame (one physics step) with 20,000 components of which `range(1)` in 100 override
// FixedUpdate, the rest Update only or nothing.
void BM_FrameWithManyComponents(benchmark::State& state) {
  Engine engine;
  const int n = static_cast<int>(state.range(0));
  const int movers_per_100 = static_cast<int>(state.range(1));
  for (int i = 0; i < n; ++i) {
    GameObject* o = GameObject::Create("o");
    if (i % 100 < movers_per_100)
      o->AddComponent<Mover>();
    else if (i % 2 == 0)
      o->AddComponent<Idle>();
    else
      o->AddComponent<Passive>();
  }
  engine.Frame(0.02);
  for (auto _ : state) engine.Frame(0.02);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithManyComponents)
    ->Args({20000, 10})
    ->Args({20000, 50})
    ->Unit(benchmark::kMicrosecond);

// FindGameObjectsWithTag among 100,000 objects of which `range(0)` carry the tag.
void BM_TagLookup(benchmark::State& state) {
  Engine engine;
  const int tagged = static_cast<int>(state.range(0));
  for (int i = 0; i < 100000; ++i) {
    GameObject* o = GameObject::Create("o");
    if (i % (100000 / tagged) == 0)
      o->set_tag("people");
    else if (i % 2 == 0)
      o->set_tag("zombie");
  }
  for (auto _ : state) {
    auto found = GameObject::FindGameObjectsWithTag("people");
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TagLookup)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ht
