#pragma once
// The physics world: layers and their collision matrix, gravity, rigid bodies and trigger
// contacts. Each physics step (Phase::PhysicsStep, after navigation agents moved):
//   1. rigid bodies move;
//   2. every live collider's world sphere goes into a uniform grid and the touching pairs are
//      collected, filtered and sorted by registration (nothing calls out while this runs). The
//      search is split over the engine's worker pool, cells to each, every share into its own
//      list; sorting makes the order the same whatever the number of threads;
//   3. then the contacts are delivered in that order: OnTriggerEnter on the first step of a
//      touch, OnTriggerStay on every later one, to both sides, each told the other's collider.
//      A side hears on every component of its collider's object that overrides the hook
//      (switched-off components too, so one can switch itself on), then on the object of its
//      attached Rigidbody when that is another (a parent).
// A pair touches when at least one side is a trigger, their layers collide, their spheres
// overlap and they are not parts of one object or one body. Callbacks may create, remove or
// switch off anything: after each one both colliders must still be registered for delivery to
// go on, so nothing is called on an object that has gone. A collider registered during a step
// takes part from the next step on.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/physics/spatial_grid.hpp"
#include "platform/ref.hpp"
#include "platform/stable_list.hpp"

namespace ht {

class Collider;
class GameObject;
class Rigidbody;
class WorkerPool;

/// A flat ground that falling bodies land on (spent shells, projectiles).
struct GroundPlane {
  bool enabled = true;
  float height = 0;         ///< world units
  float bounciness = 0.3f;  ///< share of the downward speed kept as upward speed at a bounce
  float friction = 0.4f;    ///< share of the sideways and turning speed lost at each landing
};

class PhysicsWorld : public EngineService {
 public:
  static constexpr int kLayerCount = 32;

  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  /// The world of the current engine (created on first use).
  static PhysicsWorld& Get();

  /// Colliders on layers a and b stop (or start again) touching. All pairs touch by default.
  /// Layers outside 0..31 log an error and change nothing.
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;

  /// World units per second², default (0, -9.81, 0).
  Vector3 gravity() const { return gravity_; }
  void set_gravity(Vector3 g) { gravity_ = g; }
  GroundPlane& ground() { return ground_; }

  /// One step of `dt` seconds: bodies move, then contacts are found and delivered. The engine
  /// calls it every physics step; tests and benchmarks may call it directly.
  void Step(float dt);

  /// Colliders per share of the gather and the pair search, at least (an eighth as many
  /// contacts per share of the search for their listeners): fewer, and waking a worker costs
  /// more than it saves. Tests lower it to share out small scenes.
  void set_colliders_per_share(size_t n) { colliders_per_share_ = n > 0 ? n : 1; }

  size_t collider_count() const { return colliders_.size(); }
  size_t body_count() const { return bodies_.size(); }
  /// Trigger contacts found by the last step.
  size_t contact_count() const { return contacts_.size(); }

 private:
  friend class Collider;
  friend class Rigidbody;

  /// Registration list: O(1) add and remove; removal leaves a hole that the next step closes,
  /// so the walk order stays the registration order.
  template <class T>
  using Roster = StableList<T*, SlotMember<T>>;
  template <class T>
  static void Add(Roster<T>& roster, T& item);

  /// One live collider as the step saw it.
  struct Proxy {
    Collider* collider;
    RefId id;
    uint64_t serial;
    GameObject* object;
    GameObject* body_object;  // the attached body's object when it is another one, else nullptr
    RefId body_object_id;
    const Rigidbody* body;
    Vector3 center;
    float radius;
    uint32_t layer;
    bool trigger;
    bool pending_sphere;  // center and radius still to be asked on the calling thread
    bool bad_layer;       // its object's layer is outside 0..31: warned on the calling thread
    uint8_t hooks;        // what the components of its object and its body's object override
  };
  struct Pair {  // indexes into proxies_, a < b
    uint32_t a, b;
  };
  static bool ByIndexes(const Pair& x, const Pair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
  struct Contact {
    uint32_t a, b;
    bool enter;
  };
  using SerialPair = std::pair<uint64_t, uint64_t>;
  /// Reserve() makes room for one collider in this many touching another at once.
  static constexpr size_t kTouchingShare = 4;
  /// Parts of the pair search per thread: a part's cost follows how crowded its cells are, so
  /// threads done early take the parts of the others.
  static constexpr size_t kPairPartsPerShare = 4;
  /// Chunks per thread of the gather and the listener check: their colliders cost unevenly (a
  /// cold object, a parent to read), and one chunk a thread leaves the caller waiting on the
  /// slowest.
  static constexpr size_t kChunksPerShare = 4;

  void Register(Collider& c);
  /// Room for `more` colliders past the ones there are.
  void Reserve(size_t more);
  void Unregister(Collider& c);
  void Register(Rigidbody& b);
  void Unregister(Rigidbody& b);

  void MoveBodies(float dt);
  void GatherProxies();
  struct ShareCounts {
    size_t kept = 0;       // proxies written
    size_t unsettled = 0;  // of them, those left for SettleProxy
  };
  /// Reads colliders [begin, end) into `out` (room for all of them). Unless `alone` (the only
  /// share, on the calling thread) it only reads the scene, so shares may run at once.
  ShareCounts GatherShare(size_t begin, size_t end, bool alone, Proxy* out) const;
  /// Finishes a gathered proxy on the calling thread; false when it takes no part after all.
  bool SettleProxy(Proxy& p);
  const Rigidbody* LiveBodyOf(const GameObject& object) const;
  void FindPairs();
  /// Keeps the touching ones of the grid's candidate pairs of one share of the search.
  void FilterPairs(size_t part, size_t parts, std::vector<Pair>& out) const;
  void SortPairs();
  /// SortPairs of a shared search, whose parts sorted their own pairs.
  void MergePairs();
  /// The contacts, entering or lasting, and which of them someone listens for (heard_).
  void MarkEnters();
  void Deliver();
  /// Calls the hook on every component of `target` that overrides it, while both sides live;
  /// false once either side (or the target) has gone.
  bool DeliverTo(GameObject& target, RefId target_id, const Proxy& self, const Proxy& other,
                 bool enter);
  bool Live(const Proxy& p) const;
  float PickCellSize();
  uint32_t LayerOf(const GameObject& o);

  Engine& engine_;
  WorkerPool& pool_;
  Vector3 gravity_{0, -9.81f, 0};
  GroundPlane ground_;
  uint32_t collides_[kLayerCount];  // bit b of collides_[a]: layers a and b touch
  bool warned_layer_ = false;

  Roster<Collider> colliders_;
  Roster<Rigidbody> bodies_;
  uint64_t next_serial_ = 0;
  int64_t steps_begun_ = 0;
  int64_t stepped_at_ = -1;  // the engine step in which Step last ran

  // Per-step buffers; they keep their capacity, so a steady scene does not allocate.
  std::vector<Proxy> proxies_;
  std::vector<ShareCounts> share_counts_;  // what each share of the gather kept
  std::vector<std::pair<const GameObject*, const Rigidbody*>> body_objects_;  // by object
  SpatialGrid grid_;
  std::vector<float> radius_sample_;
  std::vector<Pair> sorted_pairs_;
  std::vector<Pair> merge_scratch_;
  std::vector<uint32_t> merge_bounds_;  // where the merge's sorted runs end, after a 0
  struct alignas(64) PartPairs {        // a cache line of its own: the shares fill theirs at once
    std::vector<Pair> list;
  };
  std::vector<PartPairs> part_pairs_;  // the pairs each share of the search found
  size_t parts_ = 0;                   // shares of the last search
  size_t colliders_per_share_ = 2048;  // see set_colliders_per_share
  std::vector<uint32_t> pair_counts_;
  std::vector<Contact> contacts_;
  std::vector<uint8_t> heard_;                        // by contact: some side may hear it
  std::vector<SerialPair> touching_, touching_next_;  // contacts of the last step, by serial
};

}  // namespace ht
