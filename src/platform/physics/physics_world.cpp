#include "platform/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/worker_pool.hpp"
#include "platform/world.hpp"

namespace ht {

namespace {
constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr size_t kRadiusSamples = 256;  // colliders looked at to choose the grid's cell size
constexpr float kMinCellSize = 0.01f;   // world units
constexpr size_t kInsertionSortLimit = 24;
// Between steps the rosters close up only once more than half of them (and over 16) are holes.
constexpr CompactPolicy kCompactOnAdd{.more_holes_than = 16, .one_in = 2};

bool ValidLayer(int layer) { return layer >= 0 && layer < PhysicsWorld::kLayerCount; }
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine),
      pool_(engine.Service<WorkerPool>()),
      colliders_(SlotMember<Collider>{&Collider::slot_}),
      bodies_(SlotMember<Rigidbody>{&Rigidbody::slot_}) {
  std::fill(std::begin(collides_), std::end(collides_), kAllLayers);
  engine.AddSystem(Phase::PhysicsStep, [this] { Step(static_cast<float>(Clock::kFixedStep)); });
}

PhysicsWorld::~PhysicsWorld() {
  // The engine removes the scene before its services; anything still here only forgets us.
  colliders_.Walk([](Collider* c) {
    c->world_ = nullptr;
    c->serial_ = 0;
  });
  bodies_.Walk([](Rigidbody* b) { b->world_ = nullptr; });
}

PhysicsWorld& PhysicsWorld::Get() { return Engine::current().Service<PhysicsWorld>(); }

// ---------------------------------------------------------------------------------------------
// Settings

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    Log::Error("IgnoreLayerCollision: layers must be 0 to 31, got {} and {}", a, b);
    return;
  }
  const uint32_t bit_a = 1u << a, bit_b = 1u << b;
  if (ignore) {
    collides_[a] &= ~bit_b;
    collides_[b] &= ~bit_a;
  } else {
    collides_[a] |= bit_b;
    collides_[b] |= bit_a;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return (collides_[a] & (1u << b)) == 0;
}

uint32_t PhysicsWorld::LayerOf(const GameObject& o) {
  if (ValidLayer(o.layer())) return static_cast<uint32_t>(o.layer());
  if (!warned_layer_) {
    warned_layer_ = true;
    Log::Warning("Physics: {} is on layer {}, outside 0 to 31; it collides as layer 0", o.name(),
                 o.layer());
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Registration

template <class T>
void PhysicsWorld::Add(Roster<T>& roster, T& item) {
  // Nothing walks a roster while callbacks run, so it may close its holes here too: objects
  // switched on and off many times between two steps do not grow it.
  roster.CompactIf(kCompactOnAdd);
  item.slot_ = roster.Append(&item);
}

void PhysicsWorld::Reserve(size_t more) {
  colliders_.Reserve(more);
  const size_t colliders = colliders_.slots() + more;
  proxies_.reserve(colliders);
  grid_.Reserve(colliders);
  // The contact lists too, for a share of the colliders touching at once: as a crowd grows
  // through a round its contacts grow with it, and these lists would otherwise be copied
  // into larger ones inside steps.
  const size_t touching = colliders / kTouchingShare;
  sorted_pairs_.reserve(touching);
  merge_scratch_.reserve(touching);
  merge_bounds_.reserve(WorkerPool::kMaxChunks + 1);
  contacts_.reserve(touching);
  touching_.reserve(touching);
  touching_next_.reserve(touching);
  heard_.reserve(touching);
  // One part of the search may find half the contacts: a crowd packed into its cells.
  const size_t parts = pool_.ChunksFor(colliders, colliders_per_share_, kPairPartsPerShare);
  if (part_pairs_.size() < parts) part_pairs_.resize(parts);
  for (PartPairs& part : part_pairs_) part.list.reserve(touching / 2);
}

void PhysicsWorld::Register(Collider& c) {
  if (c.world_) return;
  c.world_ = this;
  c.serial_ = ++next_serial_;
  // A collider switched on during an engine step before this world's own step (FixedUpdate,
  // agents) joins one step later, so its components have started before its first contact.
  const Clock& clock = engine_.clock();
  const bool before_our_step = clock.in_step() && stepped_at_ != clock.step_count();
  c.first_step_ = steps_begun_ + (before_our_step ? 2 : 1);
  Add(colliders_, c);
}

void PhysicsWorld::Unregister(Collider& c) {
  if (c.world_ != this) return;
  colliders_.Remove(c.slot_, &c);
  c.world_ = nullptr;
  c.serial_ = 0;
}

void PhysicsWorld::Register(Rigidbody& b) {
  if (b.world_) return;
  b.world_ = this;
  Add(bodies_, b);
}

void PhysicsWorld::Unregister(Rigidbody& b) {
  if (b.world_ != this) return;
  bodies_.Remove(b.slot_, &b);
  b.world_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsWorld::Step(float dt) {
  ++steps_begun_;
  if (engine_.clock().in_step()) stepped_at_ = engine_.clock().step_count();
  MoveBodies(dt);
  GatherProxies();
  FindPairs();
  SortPairs();
  MarkEnters();
  Deliver();
}

void PhysicsWorld::MoveBodies(float dt) {
  bodies_.CompactIf(kCompactAnyHole);
  bodies_.Walk([this, dt](Rigidbody* b) { b->Integrate(dt, gravity_, ground_); });
}

const Rigidbody* PhysicsWorld::LiveBodyOf(const GameObject& object) const {
  auto it = std::lower_bound(
      body_objects_.begin(), body_objects_.end(), &object,
      [](const auto& entry, const GameObject* o) { return std::less<>()(entry.first, o); });
  return it != body_objects_.end() && it->first == &object ? it->second : nullptr;
}

void PhysicsWorld::GatherProxies() {
  // Bodies by object, for "moves with" lookups; the first registered body of an object wins.
  // (bodies_ was compacted by MoveBodies, so slot_ is the registration order.)
  body_objects_.clear();
  bodies_.Walk([this](const Rigidbody* b) { body_objects_.emplace_back(&b->gameObject(), b); });
  std::sort(body_objects_.begin(), body_objects_.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return std::less<>()(x.first, y.first);
    return x.second->slot_ < y.second->slot_;
  });

  // Registration order is serial order, so proxy indexes sort like serials.
  // Closed up, every slot holds a collider; nothing here changes the roster, so it is read in
  // place (the hottest loop of the step). The shares only read the scene, each writing what it
  // keeps to the front of its own slots of proxies_, so that where every collider takes part
  // (a steady scene) nothing moves after; what needs the calling thread is settled after, in
  // registration order.
  colliders_.CompactIf(kCompactAnyHole);
  const size_t count = colliders_.slots();
  proxies_.resize(count);
  const size_t shares =
      std::max<size_t>(pool_.ChunksFor(count, colliders_per_share_, kChunksPerShare), 1);
  share_counts_.resize(shares);
  if (shares == 1) {
    share_counts_[0] = GatherShare(0, count, true, proxies_.data());
  } else {
    pool_.ParallelFor(
        count, colliders_per_share_,
        [&](size_t share, size_t begin, size_t end) {
          share_counts_[share] = GatherShare(begin, end, false, proxies_.data() + begin);
        },
        kChunksPerShare);
  }
  size_t total = 0;
  for (size_t k = 0; k < shares; ++k) {
    const ShareCounts n = share_counts_[k];
    const size_t first = count * k / shares;
    if (n.unsettled > 0) {
      for (size_t i = first; i < first + n.kept; ++i) {
        Proxy p = proxies_[i];
        if (SettleProxy(p)) proxies_[total++] = p;
      }
    } else {
      if (total != first)
        std::copy(proxies_.begin() + static_cast<ptrdiff_t>(first),
                  proxies_.begin() + static_cast<ptrdiff_t>(first + n.kept),
                  proxies_.begin() + static_cast<ptrdiff_t>(total));
      total += n.kept;
    }
  }
  proxies_.resize(total);
}

PhysicsWorld::ShareCounts PhysicsWorld::GatherShare(size_t begin, size_t end, bool alone,
                                                    Proxy* out) const {
  ShareCounts counts;
  Collider* const* const colliders = colliders_.data();
  // Colliders and their objects lie all over the heap, each a few cache lines: ask for every
  // line of a collider well ahead, and for its object's once the collider has come (a miss
  // takes about as long as a dozen colliders' work).
  constexpr size_t kColliderAhead = 16, kObjectAhead = 8;
  const auto prefetch_lines = [](const void* at, size_t bytes) {
    const char* const p = static_cast<const char*>(at);
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
    __builtin_prefetch(p + bytes - 1);  // the last line, when `at` is not line-aligned
  };
  for (size_t i = begin; i < end; ++i) {
    if (i + kColliderAhead < end)
      prefetch_lines(colliders[i + kColliderAhead], sizeof(SphereCollider));
    if (i + kObjectAhead < end)
      prefetch_lines(&colliders[i + kObjectAhead]->gameObject(), sizeof(GameObject));
    Collider* c = colliders[i];
    if (c->first_step_ > steps_begun_) continue;
    GameObject& o = c->gameObject();
    if (!o.activeInHierarchy() || !c->enabled()) continue;
    Proxy p{};
    WorldSphere s;
    // Alone, the sphere is asked as anyone would, which fills the transform's kept values;
    // shared, it is worked out without them.
    bool known = alone;
    if (alone) {
      s = c->world_sphere();
    } else {
      known = c->ReadComposedSphere(s);
    }
    if (known) {
      if (!Finite(s.center) || !std::isfinite(s.radius)) continue;
      p.center = s.center;
      p.radius = s.radius > 0 ? s.radius : 0;
    } else {
      p.pending_sphere = true;
    }
    p.collider = c;
    p.id = c->ref_id();
    p.serial = c->serial_;
    p.object = &o;
    if (ValidLayer(o.layer())) {
      p.layer = static_cast<uint32_t>(o.layer());
    } else {
      p.bad_layer = true;
    }
    p.trigger = c->isTrigger;
    p.hooks = o.component_hooks();
    if (!body_objects_.empty()) {
      for (const Transform* t = &o.transform(); t; t = t->parent()) {
        if (const Rigidbody* b = LiveBodyOf(t->gameObject())) {
          p.body = b;
          if (&t->gameObject() != &o) {
            p.body_object = &t->gameObject();
            p.body_object_id = p.body_object->ref_id();
            p.hooks |= p.body_object->component_hooks();
          }
          break;
        }
      }
    }
    counts.unsettled += p.pending_sphere || p.bad_layer;
    out[counts.kept++] = p;
  }
  return counts;
}

bool PhysicsWorld::SettleProxy(Proxy& p) {
  if (p.pending_sphere) {
    const WorldSphere s = p.collider->world_sphere();
    if (!Finite(s.center) || !std::isfinite(s.radius)) return false;
    p.center = s.center;
    p.radius = s.radius > 0 ? s.radius : 0;
    p.pending_sphere = false;
  }
  if (p.bad_layer) {
    p.layer = LayerOf(*p.object);
    p.bad_layer = false;
  }
  return true;
}

float PhysicsWorld::PickCellSize() {
  // About the diameter of the larger colliders: 9 in 10 fit a cell, the rest are handled apart.
  radius_sample_.clear();
  const size_t stride = std::max<size_t>(1, proxies_.size() / kRadiusSamples);
  for (size_t i = 0; i < proxies_.size(); i += stride) radius_sample_.push_back(proxies_[i].radius);
  if (radius_sample_.empty()) return 1;
  const size_t k = radius_sample_.size() * 9 / 10;
  std::nth_element(radius_sample_.begin(), radius_sample_.begin() + static_cast<ptrdiff_t>(k),
                   radius_sample_.end());
  return std::max(2 * radius_sample_[k], kMinCellSize);
}

void PhysicsWorld::FindPairs() {
  grid_.SetCellSize(PickCellSize());
  // Every proxy is finite, on a layer of 0 to 31: each share writes its own entries.
  const size_t n = proxies_.size();
  grid_.Resize(n);
  const auto fill = [this](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Proxy& p = proxies_[i];
      grid_.SetEntry(i, static_cast<uint32_t>(i), p.center.x, p.center.z, p.radius, p.layer);
    }
  };
  pool_.ParallelFor(n, colliders_per_share_, fill, kChunksPerShare);
  grid_.Prepare(pool_, colliders_per_share_);
  // Shared by the colliders alone: even where the crowds mostly ignore each other (layers),
  // visiting their cells costs a big town a fifth of a millisecond, and the workers are awake
  // between the parts of a step.
  parts_ = pool_.ChunksFor(proxies_.size(), colliders_per_share_, kPairPartsPerShare);
  parts_ = std::max<size_t>(parts_, 1);
  if (part_pairs_.size() < parts_) part_pairs_.resize(parts_);
  if (parts_ == 1) {
    FilterPairs(0, 1, part_pairs_[0].list);
    return;
  }
  // One chunk per part.
  pool_.ParallelFor(
      parts_, 1,
      [this](size_t, size_t begin, size_t end) {
        for (size_t part = begin; part < end; ++part) {
          std::vector<Pair>& list = part_pairs_[part].list;
          FilterPairs(part, parts_, list);
          std::sort(list.begin(), list.end(), ByIndexes);  // for SortPairs' merge
        }
      },
      kPairPartsPerShare);
}

void PhysicsWorld::FilterPairs(size_t part, size_t parts, std::vector<Pair>& out) const {
  out.clear();
  // Layers that ignore each other are skipped by the grid, whole cells at a time.
  grid_.QueryPairsPart(collides_, part, parts, [this, &out](uint32_t i, uint32_t j) {
    const Proxy& a = proxies_[i];
    const Proxy& b = proxies_[j];
    if (!a.trigger && !b.trigger) return;  // two solid colliders report nothing
    const float rr = a.radius + b.radius;
    if ((a.center - b.center).sqrMagnitude() >= rr * rr) return;       // apart (in height)
    if (a.object == b.object || (a.body && a.body == b.body)) return;  // parts of one body
    out.push_back(i < j ? Pair{i, j} : Pair{j, i});
  });
}

void PhysicsWorld::SortPairs() {
  // Sorted, the list depends only on which pairs touch, not on how the search was shared out.
  if (parts_ > 1) {
    MergePairs();
    return;
  }
  // Counting sort by the first index, then each (short) bucket by the second.
  const size_t n = proxies_.size();
  // Resized, then cleared: assign would take room for exactly n + 1, anew for each newcomer.
  pair_counts_.resize(n + 1);
  std::fill(pair_counts_.begin(), pair_counts_.end(), 0);
  size_t total = 0;
  for (size_t k = 0; k < parts_; ++k) {
    for (const Pair& p : part_pairs_[k].list) ++pair_counts_[p.a + 1];
    total += part_pairs_[k].list.size();
  }
  for (size_t i = 1; i <= n; ++i) pair_counts_[i] += pair_counts_[i - 1];
  sorted_pairs_.resize(total);
  for (size_t k = 0; k < parts_; ++k)
    for (const Pair& p : part_pairs_[k].list) sorted_pairs_[pair_counts_[p.a]++] = p;
  // pair_counts_[a] is now the end of bucket a.
  auto by_second = [](const Pair& x, const Pair& y) { return x.b < y.b; };
  uint32_t begin = 0;
  for (size_t a = 0; a < n; ++a) {
    const uint32_t end = pair_counts_[a];
    auto first = sorted_pairs_.begin() + begin, last = sorted_pairs_.begin() + end;
    if (end - begin > kInsertionSortLimit) {
      std::sort(first, last, by_second);
    } else {
      for (auto it = first; it != last; ++it)
        for (auto j = it; j != first && by_second(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
    }
    begin = end;
  }
}

void PhysicsWorld::MergePairs() {
  // Each part sorted its own pairs: merged two by two. A big town has a few thousand pairs, and
  // counting them by index would walk all its colliders.
  merge_bounds_.assign(1, 0);
  size_t total = 0;
  for (size_t k = 0; k < parts_; ++k) {
    total += part_pairs_[k].list.size();
    if (k % 2 == 1 || k + 1 == parts_) merge_bounds_.push_back(static_cast<uint32_t>(total));
  }
  sorted_pairs_.resize(total);
  merge_scratch_.resize(total);
  for (size_t k = 0; k < parts_; k += 2) {
    const std::vector<Pair>& x = part_pairs_[k].list;
    Pair* const to = sorted_pairs_.data() + merge_bounds_[k / 2];
    if (k + 1 < parts_) {
      const std::vector<Pair>& y = part_pairs_[k + 1].list;
      std::merge(x.begin(), x.end(), y.begin(), y.end(), to, ByIndexes);
    } else {
      std::copy(x.begin(), x.end(), to);
    }
  }
  while (merge_bounds_.size() > 2) {
    const size_t runs = merge_bounds_.size() - 1;
    const Pair* const from = sorted_pairs_.data();
    Pair* const to = merge_scratch_.data();
    size_t kept = 1;
    for (size_t r = 0; r < runs; r += 2) {
      const uint32_t b0 = merge_bounds_[r], b1 = merge_bounds_[r + 1];
      const uint32_t b2 = r + 1 < runs ? merge_bounds_[r + 2] : b1;
      std::merge(from + b0, from + b1, from + b1, from + b2, to + b0, ByIndexes);
      merge_bounds_[kept++] = b2;
    }
    merge_bounds_.resize(kept);
    sorted_pairs_.swap(merge_scratch_);
  }
}

void PhysicsWorld::MarkEnters() {
  // Both lists are sorted by serial pair: a merge tells new contacts from lasting ones. Shared,
  // each share starts its merge where its first pair would be.
  const size_t n = sorted_pairs_.size();
  contacts_.resize(n);
  touching_next_.resize(n);
  heard_.resize(n);
  // Most contacts of a big crowd are lasting ones that nobody listens for: told here from what
  // the gather read of both sides, so delivery passes them without reading their objects.
  const size_t per_share = std::max<size_t>(colliders_per_share_ / 8, 1);
  const auto mark = [this](size_t, size_t first, size_t last) {
    if (first == last) return;
    const auto key_of = [this](const Pair& p) {
      return SerialPair{proxies_[p.a].serial, proxies_[p.b].serial};
    };
    size_t t = static_cast<size_t>(
        std::lower_bound(touching_.begin(), touching_.end(), key_of(sorted_pairs_[first])) -
        touching_.begin());
    for (size_t k = first; k < last; ++k) {
      const Pair& p = sorted_pairs_[k];
      const SerialPair key = key_of(p);
      while (t < touching_.size() && touching_[t] < key) ++t;
      const bool lasting = t < touching_.size() && touching_[t] == key;
      contacts_[k] = {p.a, p.b, !lasting};
      touching_next_[k] = key;
      const uint32_t hook = lasting ? kHookTriggerStay : kHookTriggerEnter;
      heard_[k] = ((proxies_[p.a].hooks | proxies_[p.b].hooks) & hook) != 0;
    }
  };
  pool_.ParallelFor(n, per_share, mark, kChunksPerShare);
  touching_.swap(touching_next_);
}

// ---------------------------------------------------------------------------------------------
// Delivery

bool PhysicsWorld::Live(const Proxy& p) const {
  // Alive first: only then may the collider be read. A switched-off (or re-registered)
  // collider no longer carries the serial it had when the step saw it.
  return RefRegistry::Alive(p.id) && p.collider->serial_ == p.serial &&
         p.object->activeInHierarchy();
}

void PhysicsWorld::Deliver() {
  // A component added by a callback may listen for the contacts after: from then on, each is
  // delivered as if nobody had looked ahead.
  const World& world = engine_.world();
  const uint64_t added = world.components_added();
  for (size_t k = 0; k < contacts_.size(); ++k) {
    const Contact& c = contacts_[k];
    if (!heard_[k] && world.components_added() == added) continue;
    const Proxy& a = proxies_[c.a];
    const Proxy& b = proxies_[c.b];
    // Checked here, then again after every callback (nothing else can change them).
    if (!Live(a) || !Live(b)) continue;
    for (int side = 0; side < 2; ++side) {
      const Proxy& self = side == 0 ? a : b;
      const Proxy& other = side == 0 ? b : a;
      // The collider's own object lives as long as the collider does.
      if (!DeliverTo(*self.object, self.id, self, other, c.enter)) break;
      if (self.body_object && RefRegistry::Alive(self.body_object_id) &&
          !DeliverTo(*self.body_object, self.body_object_id, self, other, c.enter))
        break;
    }
  }
}

bool PhysicsWorld::DeliverTo(GameObject& target, RefId target_id, const Proxy& self,
                             const Proxy& other, bool enter) {
  const uint32_t hook = enter ? kHookTriggerEnter : kHookTriggerStay;
  // Components added by a callback wait for the next step.
  const size_t n = target.components().size();
  for (size_t i = 0; i < n; ++i) {
    const auto& components = target.components();
    if (i >= components.size()) break;
    Component& c = *components[i];
    if (!(c.hook_mask() & hook)) continue;
    if (enter) {
      c.OnTriggerEnter(*other.collider);
    } else {
      c.OnTriggerStay(*other.collider);
    }
    // Only a callback can change anything: check right after each one.
    if (!Live(self) || !Live(other) || !RefRegistry::Alive(target_id)) return false;
  }
  return true;
}

}  // namespace ht
