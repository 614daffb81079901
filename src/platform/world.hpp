#pragma once
// The scene: owns every GameObject, keeps the per-hook lists and the tag and name indexes,
// and runs creation, activation and removal in the order components expect.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"
#include "platform/game_object.hpp"
#include "platform/stable_list.hpp"

namespace ht {

class RoutineScheduler;
class Clock;
class WorkerPool;

/// Objects under one key (a tag or a name) in creation order. Removal leaves a hole that a later
/// compaction closes, so lookups stay in order and removal stays O(1).
class ObjectIndex {
 public:
  /// `slot` is the GameObject field that remembers the object's place in its list.
  explicit ObjectIndex(uint32_t GameObject::*slot) : slot_(slot) {}
  uint32_t Add(std::string_view key, GameObject* o);
  void Remove(std::string_view key, uint32_t index);
  /// Calls f(GameObject*) for every object under key, in order.
  template <class F>
  void ForEach(std::string_view key, F&& f) const {
    auto it = lists_.find(key);
    if (it != lists_.end()) it->second.Walk(f);
  }
  size_t Size(std::string_view key) const;
  /// Room for `more` objects under key.
  void Reserve(std::string_view key, size_t more);

 private:
  using List = StableList<GameObject*, SlotMember<GameObject>>;
  uint32_t GameObject::*slot_;
  std::map<std::string, List, std::less<>> lists_;
};

/// One entry of a per-class list: the component and its object, side by side so a reader can
/// go straight to the object.
struct ComponentEntry {
  Component* component;  // nullptr where one was removed since the list was last closed up
  GameObject* owner;
  explicit operator bool() const { return component != nullptr; }
};

/// The components of one class, read in place: slot i holds a T or, where one was removed since
/// the list was last closed up, nullptr. Valid until the next component is added or removed.
template <class T>
class ComponentSpan {
 public:
  ComponentSpan() = default;
  ComponentSpan(const ComponentEntry* items, size_t count, uint64_t stamp)
      : items_(items), count_(count), stamp_(stamp) {}
  /// Slots, holes included.
  size_t size() const { return count_; }
  T* operator[](size_t i) const { return static_cast<T*>(items_[i].component); }
  /// The object of slot i's component; nullptr for a hole.
  GameObject* owner(size_t i) const { return items_[i].component ? items_[i].owner : nullptr; }
  /// Changes whenever a component of the class is added or removed, in any World; never 0.
  uint64_t stamp() const { return stamp_; }

 private:
  const ComponentEntry* items_ = nullptr;
  size_t count_ = 0;
  uint64_t stamp_ = 0;
};

class World {
 public:
  World(RoutineScheduler& routines, const Clock& clock);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  GameObject* Create(std::string name, Transform* parent = nullptr);

  /// Marks an object (and its children) or a component for removal at the end of the frame, or
  /// `delay` seconds of game time later.
  void Destroy(GameObject* o, float delay = 0);
  void Destroy(Component* c, float delay = 0);
  /// Removes now. For teardown and for removals outside a frame; callbacks must not be walking.
  void DestroyImmediate(GameObject* o);
  void DontDestroyOnLoad(GameObject* o);
  /// Makes room for `copies` more trees like `sample` (its objects and components) in the
  /// scene's lists, its parent's children and the systems its components use.
  void ExpectCopies(GameObject& sample, size_t copies);

  /// While a build scope is open, new components wait to Awake until the outermost scope closes.
  void BeginBuild() { ++build_depth_; }
  void EndBuild();

  /// Runs Start for every enabled component that has not started yet.
  void RunStarts();
  /// Calls `call(c)` for every active, enabled, started component on the list. Safe against
  /// creation, removal and switching during the walk: nothing is skipped or called twice.
  void Walk(HookList list, void (*call)(Component&));
  /// Walk(FixedUpdate) with a look ahead shared over `pool` in a big scene: components first
  /// tell, several at once, whether their call would do nothing (IdleInFixedUpdate); then the
  /// others are called, in the list's order, on this thread, as a plain walk calls them.
  void WalkFixedUpdate(WorkerPool& pool);
  /// From a FixedUpdate that changed what the components after it told ahead: the rest of this
  /// walk calls every one of them.
  void ForgetLookAhead() { look_ahead_ = false; }
  /// From a FixedUpdate that changed, now and then, what the components after it told ahead:
  /// they tell again, over the pool, before the walk goes on.
  void LookAheadAgain() { look_again_ = look_ahead_; }
  /// Removals that are due now, with OnDisable and OnDestroy.
  void RunRemovals();
  /// Removes every object not marked to survive scene loads.
  void ClearForSceneLoad();
  /// Removes the objects marked to survive scene loads, newest first, and drops every removal
  /// still waiting (their targets are gone or about to be): a mode is being left.
  void DestroySurvivors();
  void DestroyAll();

  void SetActive(GameObject& o, bool active);
  void SetComponentEnabled(Component& c, bool on);

  // Indexes.
  template <class F>
  void ForEachWithTag(std::string_view tag, F&& f) const {
    tags_.ForEach(tag, f);
  }
  template <class F>
  void ForEachWithName(std::string_view name, F&& f) const {
    names_.ForEach(name, f);
  }
  size_t TagCount(std::string_view tag) const { return tags_.Size(tag); }
  void Retag(GameObject& o, std::string tag);
  void Rename(GameObject& o, std::string name);

  /// Every component added as exactly T (not as a class derived from it), in the order added.
  /// Kept as components come and go, so finding them costs their number, not the scene's.
  template <class T>
  ComponentSpan<T> ComponentsOfType() const {
    const uint32_t id = ComponentTypeId<T>();
    if (id >= types_.size()) return {nullptr, 0, kNoTypeStamp};
    const TypeList& l = types_[id];
    return {l.items.data(), l.items.slots(), l.stamp};
  }
  /// Calls f(T&) for every component added as exactly T, in the order added. Components added
  /// during the walk wait for the next one; removed ones are skipped.
  template <class T, class F>
  void ForEachOfType(F&& f) {
    const uint32_t id = ComponentTypeId<T>();
    if (id >= types_.size()) return;
    ++walking_;
    types_[id].items.Walk([&f](const ComponentEntry& e) { f(*static_cast<T*>(e.component)); });
    --walking_;
  }

  /// Components added to the scene so far; grows by one with each.
  uint64_t components_added() const { return components_added_; }

  size_t object_count() const { return objects_.size(); }
  const std::vector<GameObject*>& objects() const { return objects_; }
  template <class T>
  T* FindObjectOfType() const {
    for (GameObject* o : objects_)
      if (o->activeInHierarchy())
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  // Used by GameObject.
  void RegisterComponent(Component& c);
  void Reparent(Transform& child, Transform* parent);

 private:
  struct Removal {
    RefId target;
    GameObject* object;
    Component* component;
  };
  struct DelayedRemoval {
    double due;
    uint64_t seq;
    Removal what;
    bool operator>(const DelayedRemoval& o) const {
      return due != o.due ? due > o.due : seq > o.seq;
    }
  };
  struct Queued {
    RefId id;
    Component* component;
  };
  /// Tells a component its new place in a hook list.
  struct HookSlot {
    int list;
    void operator()(Component* c, uint32_t slot) const { c->list_index_[list] = slot; }
  };
  using HookComponents = StableList<Component*, HookSlot>;
  /// Tells a component its new place in its class's list.
  struct TypeSlot {
    void operator()(const ComponentEntry& e, uint32_t slot) const {
      e.component->type_index_ = slot;
    }
  };
  struct TypeList {
    StableList<ComponentEntry, TypeSlot> items;
    uint64_t stamp = kNoTypeStamp;
  };
  static constexpr uint64_t kNoTypeStamp = 1;  // the stamp of a class nothing was added as

  /// A walk calls it: started, enabled and active in the hierarchy.
  static bool Walked(const Component& c);
  static void PrefetchForWalk(const HookComponents& items, size_t i, size_t end);
  void Activate(Component& c);  // Awake if needed, then OnEnable if enabled
  void CallOnEnable(Component& c);
  void CallOnDisable(Component& c);
  void AddToLists(Component& c);
  void RemoveFromLists(Component& c);
  void RemoveObjectNow(GameObject& o);
  void RefreshActive(GameObject& root);
  void Schedule(Removal r, float delay);
  void RemoveComponentNow(Component& c);
  void CollectSubtree(GameObject& o, std::vector<GameObject*>& out) const;
  void CompactLists();
  void CompactTypes();
  void Free(GameObject& o);

  RoutineScheduler& routines_;
  const Clock& clock_;
  std::vector<GameObject*> objects_;  // owned; swap-removed
  HookComponents lists_[static_cast<int>(HookList::Count)];
  std::deque<TypeList> types_;  // by ComponentTypeId; growing never moves a list being walked
  std::vector<uint8_t> idle_;   // by slot of the FixedUpdate list: told idle ahead of the walk
  bool look_ahead_ = false;     // idle_ holds for the rest of the walk under way
  bool look_again_ = false;     // idle_ is to be told anew for the rest of the walk
  uint64_t components_added_ = 0;
  bool types_dirty_ = false;
  int walking_ = 0;  // walks of a hook or class list under way: no list closes up meanwhile
  std::vector<Component*> pending_start_;
  int build_depth_ = 0;
  std::vector<Queued> build_queue_;
  std::vector<Removal> removals_;  // due at the end of this frame
  std::priority_queue<DelayedRemoval, std::vector<DelayedRemoval>, std::greater<DelayedRemoval>>
      delayed_;
  uint64_t seq_ = 0;
  std::vector<std::pair<RefId, GameObject*>>
      survivors_;  // roots kept across scene loads, in the order they were marked
  ObjectIndex tags_, names_;
  std::vector<std::unique_ptr<std::vector<GameObject*>>> active_scratch_;  // by nesting level
  size_t active_depth_ = 0;
};

}  // namespace ht
