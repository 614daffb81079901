// Contacts in a walking crowd of radius-3 trigger spheres, each touching about five others, on
// the arena's layers: four teams that ignore their own layer and civilians that ignore theirs.
//  - The pair search alone: our uniform grid against Box2D's dynamic tree (fat AABBs, one query
//    per proxy, then the layer filter and the exact circle test), on the very same spheres.
//  - The whole step with trigger delivery: our PhysicsWorld against Box2D's broad phase (proxies
//    re-queried only once they leave their fat box, as b2World does) with begin/stay/end
//    bookkeeping written here; both call OnTriggerEnter / OnTriggerStay on the same components.
// Before timing, each benchmark runs the first kCheckSteps steps of its crowd and reports what
// it found there (counts and an order-free hash) so that bench/compare can show that both sides
// agree; the pair search also checks the grid against the tree directly and names a pair they
// differ on.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/spatial_grid.hpp"
#include "platform/random.hpp"

namespace ht {
namespace {

constexpr float kRadius = 3;          // world units
constexpr float kMeanNeighbours = 5;  // touching spheres per sphere, on average (any layer)
constexpr float kWalk = 3 * 0.02f;    // world units per step: a crowd walking at 3 m/s
constexpr float kStep = 0.02f;        // seconds
constexpr int kCheckSteps = 20;       // steps both sides must agree on before timing

// --- The crowd and its layers ---------------------------------------------------------------

constexpr uint32_t kCivilianLayer = 7, kFirstTeamLayer = 8, kTeams = 4;

/// Bit b of m[a]: layers a and b touch (PhysicsWorld's collision matrix).
struct LayerMatrix {
  uint32_t m[PhysicsWorld::kLayerCount];
  bool Touch(uint32_t a, uint32_t b) const { return (m[a] >> b) & 1u; }
};

/// The arena's matrix for creatures: teammates and civilians ignore their own kind.
LayerMatrix ArenaLayers() {
  LayerMatrix l;
  std::fill(std::begin(l.m), std::end(l.m), 0xffffffffu);
  for (uint32_t layer = kCivilianLayer; layer < kFirstTeamLayer + kTeams; ++layer)
    l.m[layer] &= ~(1u << layer);
  return l;
}

struct Crowd {
  std::vector<float> x, z, vx, vz;
  std::vector<uint32_t> layer;
  float side = 0;

  /// One step of walking; spheres turn back at the edges of their square.
  void Walk() {
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] += vx[i];
      z[i] += vz[i];
      if (std::fabs(x[i]) > side / 2) vx[i] = -vx[i];
      if (std::fabs(z[i]) > side / 2) vz[i] = -vz[i];
    }
  }
};

/// `n` spheres spread evenly over a square sized for kMeanNeighbours touches each, one in five
/// on each of the civilians' and the four teams' layers.
Crowd MakeCrowd(int n) {
  Crowd c;
  const float diameter = 2 * kRadius;
  c.side = std::sqrt(static_cast<float>(n) * Mathf::PI * diameter * diameter / kMeanNeighbours);
  Random rng(static_cast<uint64_t>(n));
  for (int i = 0; i < n; ++i) {
    c.x.push_back(rng.Range(-c.side / 2, c.side / 2));
    c.z.push_back(rng.Range(-c.side / 2, c.side / 2));
    const float heading = rng.Range(0.0f, 2 * Mathf::PI);
    c.vx.push_back(kWalk * std::cos(heading));
    c.vz.push_back(kWalk * std::sin(heading));
    c.layer.push_back(kCivilianLayer + static_cast<uint32_t>(i) % (kTeams + 1));
  }
  return c;
}

/// The same circle test as the grid's and the physics world's.
bool Touch(const Crowd& c, uint32_t a, uint32_t b) {
  const float dx = c.x[b] - c.x[a], dz = c.z[b] - c.z[a], rr = 2 * kRadius;
  return dx * dx + dz * dz < rr * rr;
}

uint64_t Mix(uint64_t v) {  // splitmix64's finaliser
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

/// Pairs found over some steps: their count and the sum of a mix of (step, pair), which does
/// not depend on the order the pairs come in or on which side of a pair comes first.
struct Found {
  uint64_t count = 0;
  uint64_t hash = 0;
  void Add(uint32_t step, uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    ++count;
    hash += Mix(static_cast<uint64_t>(step) << 48 ^ static_cast<uint64_t>(a) << 24 ^ b);
  }
};

/// A counter holds a double: 32 bits of a hash survive it exactly.
double Fold(uint64_t hash) { return static_cast<double>(static_cast<uint32_t>(hash ^ hash >> 32)); }

void PerItem(benchmark::State& state, const char* name) {
  state.counters[name] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- Our grid: rebuilt from scratch every step ---------------------------------------------

template <class F>
void GridPairs(SpatialGrid& grid, const Crowd& c, const LayerMatrix& layers, F&& f) {
  grid.Clear();
  for (uint32_t i = 0; i < c.x.size(); ++i) grid.Insert(i, c.x[i], c.z[i], kRadius, c.layer[i]);
  grid.QueryPairs(layers.m, f);
}

// --- Box2D's dynamic tree: proxies persist and move, one query per proxy --------------------

b2AABB Box(float x, float z, float r) {
  b2AABB box;
  box.lowerBound.Set(x - r, z - r);
  box.upperBound.Set(x + r, z + r);
  return box;
}

/// Interleaved bits of the cell (16 bits each way) of a point: near points, near codes.
uint32_t Morton(const Crowd& c, uint32_t i) {
  auto quantize = [&](float v) {
    return static_cast<uint32_t>(std::clamp((v / c.side + 0.5f) * 65535.0f, 0.0f, 65535.0f));
  };
  const uint32_t qx = quantize(c.x[i]), qz = quantize(c.z[i]);
  uint32_t code = 0;
  for (uint32_t bit = 0; bit < 16; ++bit)
    code |= ((qx >> bit) & 1u) << (2 * bit) | ((qz >> bit) & 1u) << (2 * bit + 1);
  return code;
}

/// Indexes 0..n-1 along a Morton curve of the crowd: Box2D's incremental insertion builds a
/// much better tree from spatially ordered proxies than from random ones (about 2x faster
/// queries at 50,000).
std::vector<uint32_t> MortonOrder(const Crowd& c) {
  std::vector<uint32_t> order(c.x.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return Morton(c, a) < Morton(c, b); });
  return order;
}

class Tree {
 public:
  explicit Tree(const Crowd& c, const LayerMatrix& layers)
      : crowd_(c), layers_(layers), proxies_(c.x.size()), px_(c.x), pz_(c.z) {
    for (uint32_t i : MortonOrder(c))
      proxies_[i] =
          tree_.CreateProxy(Box(c.x[i], c.z[i], kRadius), reinterpret_cast<void*>(uintptr_t{i}));
  }
  /// Box2D's update for moved proxies: re-inserted only when they leave their fat box.
  void Move() {
    for (uint32_t i = 0; i < proxies_.size(); ++i) {
      const b2Vec2 moved(crowd_.x[i] - px_[i], crowd_.z[i] - pz_[i]);
      px_[i] = crowd_.x[i];
      pz_[i] = crowd_.z[i];
      tree_.MoveProxy(proxies_[i], Box(crowd_.x[i], crowd_.z[i], kRadius), moved);
    }
  }
  /// f(a, b) for every touching pair whose layers touch, each once.
  template <class F>
  void Pairs(F&& f) {
    Query<F> q{this, &f, 0};
    for (q.self = 0; q.self < proxies_.size(); ++q.self)
      tree_.Query(&q, tree_.GetFatAABB(proxies_[q.self]));
  }

 private:
  template <class F>
  struct Query {
    Tree* tree;
    F* f;
    uint32_t self;
    bool QueryCallback(int32 proxy) {
      const auto other =
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree->tree_.GetUserData(proxy)));
      const Crowd& c = tree->crowd_;
      if (other > self && tree->layers_.Touch(c.layer[self], c.layer[other]) &&
          Touch(c, self, other))
        (*f)(self, other);
      return true;
    }
  };

  const Crowd& crowd_;
  const LayerMatrix& layers_;
  b2DynamicTree tree_;
  std::vector<int32> proxies_;
  std::vector<float> px_, pz_;  // where each proxy was last moved to
};

/// The first pair (as "a-b") in `mine` and not in `theirs`; both sorted, each pair a < b.
std::string FirstMissing(const std::vector<std::pair<uint32_t, uint32_t>>& mine,
                         const std::vector<std::pair<uint32_t, uint32_t>>& theirs) {
  std::vector<std::pair<uint32_t, uint32_t>> only;
  std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                      std::back_inserter(only));
  return only.empty() ? "none" : fmt::format("{}-{}", only[0].first, only[0].second);
}

/// Grid and tree on a fresh crowd over the check steps: "" when they find the same pairs, else
/// what differs.
std::string CheckSamePairs(int n) {
  Crowd c = MakeCrowd(n);
  const LayerMatrix layers = ArenaLayers();
  SpatialGrid grid(2 * kRadius);
  Tree tree(c, layers);
  std::vector<std::pair<uint32_t, uint32_t>> g, t;
  const auto into = [](std::vector<std::pair<uint32_t, uint32_t>>& v) {
    return [&v](uint32_t a, uint32_t b) { v.emplace_back(std::min(a, b), std::max(a, b)); };
  };
  for (int step = 0; step < kCheckSteps; ++step) {
    if (step > 0) {
      c.Walk();
      tree.Move();
    }
    g.clear();
    t.clear();
    GridPairs(grid, c, layers, into(g));
    tree.Pairs(into(t));
    std::sort(g.begin(), g.end());
    std::sort(t.begin(), t.end());
    if (g != t || g.empty())
      return fmt::format(
          "step {}: grid {} pairs, tree {}; first only in the grid {}, in the tree {}", step,
          g.size(), t.size(), FirstMissing(g, t), FirstMissing(t, g));
  }
  return {};
}

void ReportPairs(benchmark::State& state, const Found& check, uint64_t pairs) {
  PerItem(state, "per_sphere");
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["check_pairs"] = static_cast<double>(check.count);
  state.counters["check_hash"] = Fold(check.hash);
}

// A walking crowd: every step the spheres move, then the pairs are found again.
void BM_Contacts_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (const std::string differ = CheckSamePairs(n); !differ.empty()) {
    state.SkipWithError(("grid and tree disagree, " + differ).c_str());
    return;
  }
  Crowd c = MakeCrowd(n);
  const LayerMatrix layers = ArenaLayers();
  SpatialGrid grid(2 * kRadius);
  Found check;
  for (uint32_t step = 0; step < kCheckSteps; ++step) {
    if (step > 0) c.Walk();
    GridPairs(grid, c, layers, [&](uint32_t a, uint32_t b) { check.Add(step, a, b); });
  }
  uint64_t pairs = 0;
  for (auto _ : state) {
    c.Walk();
    pairs = 0;
    GridPairs(grid, c, layers, [&](uint32_t, uint32_t) { ++pairs; });
  }
  ReportPairs(state, check, pairs);
}

void BM_Contacts_Box2DTree(benchmark::State& state) {
  Crowd c = MakeCrowd(static_cast<int>(state.range(0)));
  const LayerMatrix layers = ArenaLayers();
  Tree tree(c, layers);
  Found check;
  for (uint32_t step = 0; step < kCheckSteps; ++step) {
    if (step > 0) {
      c.Walk();
      tree.Move();
    }
    tree.Pairs([&](uint32_t a, uint32_t b) { check.Add(step, a, b); });
  }
  uint64_t pairs = 0;
  for (auto _ : state) {
    c.Walk();
    tree.Move();
    pairs = 0;
    tree.Pairs([&](uint32_t, uint32_t) { ++pairs; });
  }
  ReportPairs(state, check, pairs);
}

// --- The whole step: trigger contacts found, kept and delivered to components ---------------

/// What the trigger callbacks heard. While `hashing`, each callback adds a mix of (step, kind,
/// hearer, other) to `hash`: both sides of a contact hear it, so each contact counts twice.
struct Heard {
  int64_t enters = 0, stays = 0;
  bool hashing = false;
  uint32_t step = 0;
  uint64_t hash = 0;
};

class Listener : public Component {
 public:
  Heard* heard = nullptr;
  uint32_t index = 0;  // the sphere's place in the crowd
  void OnTriggerEnter(Collider& other) override {
    ++heard->enters;
    if (heard->hashing) Hash(1, other);
  }
  void OnTriggerStay(Collider& other) override {
    ++heard->stays;
    if (heard->hashing) Hash(2, other);
  }

 private:
  void Hash(uint64_t kind, Collider& other) {
    const uint64_t them = other.gameObject().GetComponent<Listener>()->index;
    heard->hash += Mix(static_cast<uint64_t>(heard->step) << 52 ^ kind << 48 ^
                       static_cast<uint64_t>(index) << 24 ^ them);
  }
};

/// The crowd as scene objects: a trigger sphere and a listener each, on the crowd's layers.
struct TriggerScene {
  Engine engine;
  Crowd crowd;
  LayerMatrix layers = ArenaLayers();
  std::vector<Transform*> transforms;
  std::vector<SphereCollider*> colliders;
  Heard heard;

  explicit TriggerScene(int n) : crowd(MakeCrowd(n)) {
    PhysicsWorld& world = PhysicsWorld::Get();
    for (uint32_t a = 0; a < PhysicsWorld::kLayerCount; ++a)
      for (uint32_t b = a; b < PhysicsWorld::kLayerCount; ++b)
        world.IgnoreLayerCollision(static_cast<int>(a), static_cast<int>(b), !layers.Touch(a, b));
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
      GameObject* o = GameObject::Create("creature");
      o->set_layer(static_cast<int>(crowd.layer[i]));
      o->transform().SetPosition({crowd.x[i], 0, crowd.z[i]});
      auto* sphere = o->AddComponent<SphereCollider>();
      sphere->radius = kRadius;
      sphere->isTrigger = true;
      auto* listener = o->AddComponent<Listener>();
      listener->heard = &heard;
      listener->index = i;
      transforms.push_back(&o->transform());
      colliders.push_back(sphere);
    }
  }
  /// The crowd walks one step and the scene's objects follow it.
  void Walk() {
    crowd.Walk();
    for (size_t i = 0; i < transforms.size(); ++i)
      transforms[i]->SetPosition({crowd.x[i], 0, crowd.z[i]});
  }
};

/// Box2D's broad phase with a contact list kept the way b2ContactManager keeps it: a pair is
/// made when the fat boxes of a moved proxy and another first overlap and passes the filter,
/// lives while the fat boxes overlap, and its spheres are tested every step; BeginContact
/// (enter), touching on (stay) and EndContact (exit) reach the components as in the game. The
/// list is walked in Box2D's order, not sorted, and callbacks are not guarded against changes
/// to the world (Box2D forbids those during a step): its best case.
class Box2DTriggers {
 public:
  explicit Box2DTriggers(const TriggerScene& scene) : bodies_(scene.colliders.size()) {
    for (uint32_t i : MortonOrder(scene.crowd)) {
      Body& b = bodies_[i];
      b.collider = scene.colliders[i];
      b.object = &b.collider->gameObject();
      b.sphere = b.collider->world_sphere();
      b.category = 1u << scene.crowd.layer[i];
      b.mask = scene.layers.m[scene.crowd.layer[i]];
      b.trigger = b.collider->isTrigger;
      b.proxy = broad_.CreateProxy(Box(b.sphere.center.x, b.sphere.center.z, b.sphere.radius),
                                   reinterpret_cast<void*>(uintptr_t{i}));
    }
  }

  void Step() {
    // 1. Each body's sphere from its collider; its proxy gets the box swept since the last step
    //    (b2Fixture::Synchronize) and is re-inserted only once that leaves its fat box.
    for (Body& b : bodies_) {
      const WorldSphere was = b.sphere;
      b.sphere = b.collider->world_sphere();
      b2AABB box = Box(b.sphere.center.x, b.sphere.center.z, b.sphere.radius);
      box.Combine(Box(was.center.x, was.center.z, was.radius));
      broad_.MoveProxy(b.proxy, box,
                       b2Vec2(b.sphere.center.x - was.center.x, b.sphere.center.z - was.center.z));
    }
    // 2. New pairs round the proxies that were re-inserted.
    broad_.UpdatePairs(this);
    // 3. Every kept pair: gone once the fat boxes part, else its spheres tested.
    for (uint32_t id = head_; id != kNone;) {
      Contact& c = contacts_[id];
      const uint32_t next = c.next;
      if (!broad_.TestOverlap(bodies_[c.body[0]].proxy, bodies_[c.body[1]].proxy)) {
        ends_ += c.touching;
        Destroy(id);
        id = next;
        continue;
      }
      const Body& a = bodies_[c.body[0]];
      const Body& b = bodies_[c.body[1]];
      const float rr = a.sphere.radius + b.sphere.radius;
      const bool touching = (a.sphere.center - b.sphere.center).sqrMagnitude() < rr * rr;
      if (touching) {
        const bool enter = !c.touching;
        Deliver(a, b, enter);
        Deliver(b, a, enter);
      } else {
        ends_ += c.touching;
      }
      c.touching = touching;
      id = next;
    }
  }

  /// b2BroadPhase::UpdatePairs hands over each new overlap of fat boxes here.
  void AddPair(void* user_a, void* user_b) {
    const auto a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user_a));
    const auto b = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user_b));
    // Already a contact? (b2ContactManager::AddPair walks one body's contact edges.)
    for (uint32_t e = bodies_[b].edges; e != kNone; e = contacts_[e / 2].edge_next[e % 2])
      if (contacts_[e / 2].body[1 - e % 2] == a) return;
    const Body& ba = bodies_[a];
    const Body& bb = bodies_[b];
    if (!(ba.mask & bb.category) || !(bb.mask & ba.category)) return;  // b2Filter
    if (!ba.trigger && !bb.trigger) return;  // two solid colliders report nothing
    Create(a, b);
  }

  int64_t ends() const { return ends_; }
  size_t touching() const {
    size_t n = 0;
    for (uint32_t id = head_; id != kNone; id = contacts_[id].next) n += contacts_[id].touching;
    return n;
  }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  struct Body {
    SphereCollider* collider;
    GameObject* object;
    WorldSphere sphere;  // as of the last step
    int32 proxy;
    uint32_t category, mask;
    bool trigger;
    uint32_t edges = kNone;  // first edge (contact * 2 + side) of this body's contact list
  };
  struct Contact {
    uint32_t body[2];
    uint32_t prev, next;                  // the world's contact list
    uint32_t edge_prev[2], edge_next[2];  // each body's list, by side
    bool touching;
  };

  void Create(uint32_t a, uint32_t b) {
    uint32_t id;
    if (free_.empty()) {
      id = static_cast<uint32_t>(contacts_.size());
      contacts_.emplace_back();
    } else {
      id = free_.back();
      free_.pop_back();
    }
    Contact& c = contacts_[id];
    c.body[0] = a;
    c.body[1] = b;
    c.touching = false;
    // Pushed on the front of the world's list and of both bodies' lists, as Box2D does.
    c.prev = kNone;
    c.next = head_;
    if (head_ != kNone) contacts_[head_].prev = id;
    head_ = id;
    for (uint32_t side = 0; side < 2; ++side) {
      Body& body = bodies_[c.body[side]];
      c.edge_prev[side] = kNone;
      c.edge_next[side] = body.edges;
      if (body.edges != kNone) contacts_[body.edges / 2].edge_prev[body.edges % 2] = id * 2 + side;
      body.edges = id * 2 + side;
    }
  }

  void Destroy(uint32_t id) {
    Contact& c = contacts_[id];
    (c.prev != kNone ? contacts_[c.prev].next : head_) = c.next;
    if (c.next != kNone) contacts_[c.next].prev = c.prev;
    for (uint32_t side = 0; side < 2; ++side) {
      const uint32_t prev = c.edge_prev[side], next = c.edge_next[side];
      (prev != kNone ? contacts_[prev / 2].edge_next[prev % 2] : bodies_[c.body[side]].edges) =
          next;
      if (next != kNone) contacts_[next / 2].edge_prev[next % 2] = prev;
    }
    free_.push_back(id);
  }

  /// The hook on every component of the hearer's object that overrides it.
  static void Deliver(const Body& self, const Body& other, bool enter) {
    const uint32_t hook = enter ? kHookTriggerEnter : kHookTriggerStay;
    for (const auto& component : self.object->components()) {
      if (!(component->hook_mask() & hook)) continue;
      if (enter)
        component->OnTriggerEnter(*other.collider);
      else
        component->OnTriggerStay(*other.collider);
    }
  }

  b2BroadPhase broad_;
  std::vector<Body> bodies_;
  std::vector<Contact> contacts_;
  std::vector<uint32_t> free_;
  uint32_t head_ = kNone;
  int64_t ends_ = 0;
};

/// What the first kCheckSteps steps delivered: entered and ended contacts, stay callbacks.
struct Events {
  int64_t enters = 0, stays = 0, exits = 0;
  uint64_t hash = 0;
};

void ReportStep(benchmark::State& state, const Events& check, size_t touching, int64_t stays) {
  PerItem(state, "per_body");
  state.counters["contacts"] = static_cast<double>(touching);
  state.counters["stays/step"] =
      static_cast<double>(stays) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["check_enters"] = static_cast<double>(check.enters);
  state.counters["check_stays"] = static_cast<double>(check.stays);
  state.counters["check_exits"] = static_cast<double>(check.exits);
  state.counters["check_hash"] = Fold(check.hash);
}

// Walk, then PhysicsWorld's step: gather, grid, filter, sort, enter/stay, deliver.
void BM_ContactStep_Ours(benchmark::State& state) {
  TriggerScene scene(static_cast<int>(state.range(0)));
  PhysicsWorld& world = PhysicsWorld::Get();
  Events check;
  scene.heard.hashing = true;
  size_t touching = 0;
  for (uint32_t step = 0; step < kCheckSteps; ++step) {
    if (step > 0) scene.Walk();
    scene.heard.step = step;
    const int64_t entered = scene.heard.enters;
    world.Step(kStep);
    // The world does not tell ends: what touched, plus what came, minus what touches now.
    const auto came = static_cast<size_t>((scene.heard.enters - entered) / 2);
    check.exits += static_cast<int64_t>(touching + came - world.contact_count());
    touching = world.contact_count();
  }
  check.enters = scene.heard.enters / 2;
  check.stays = scene.heard.stays;
  check.hash = scene.heard.hash;
  scene.heard.hashing = false;
  const int64_t stays = scene.heard.stays;
  for (auto _ : state) {
    scene.Walk();
    world.Step(kStep);
  }
  ReportStep(state, check, world.contact_count(), scene.heard.stays - stays);
}

// Walk, then the same step through Box2D's broad phase and the bookkeeping above.
void BM_ContactStep_Box2D(benchmark::State& state) {
  TriggerScene scene(static_cast<int>(state.range(0)));
  Box2DTriggers box2d(scene);
  Events check;
  scene.heard.hashing = true;
  for (uint32_t step = 0; step < kCheckSteps; ++step) {
    if (step > 0) scene.Walk();
    scene.heard.step = step;
    box2d.Step();
  }
  check.enters = scene.heard.enters / 2;
  check.stays = scene.heard.stays;
  check.exits = box2d.ends();
  check.hash = scene.heard.hash;
  scene.heard.hashing = false;
  const int64_t stays = scene.heard.stays;
  for (auto _ : state) {
    scene.Walk();
    box2d.Step();
  }
  ReportStep(state, check, box2d.touching(), scene.heard.stays - stays);
}

#define CROWD_SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Contacts_Ours) CROWD_SIZES;
BENCHMARK(BM_Contacts_Box2DTree) CROWD_SIZES;
BENCHMARK(BM_ContactStep_Ours) CROWD_SIZES;
BENCHMARK(BM_ContactStep_Box2D) CROWD_SIZES;
#undef CROWD_SIZES

}  // namespace
}  // namespace ht
