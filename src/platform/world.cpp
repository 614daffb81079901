#include "platform/world.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/routine.hpp"
#include "platform/worker_pool.hpp"

namespace ht {

namespace {
constexpr int ListIndex(HookList l) { return static_cast<int>(l); }
constexpr uint32_t kListHooks[] = {kHookUpdate, kHookFixedUpdate, kHookLateUpdate, kHookOnGUI};
constexpr std::string_view kUntagged = "Untagged";
constexpr size_t kWalkAhead = 8;  // components a walk asks for ahead of its calls
// Components ahead of the FixedUpdate call that are asked for what their call reads elsewhere:
// by then the component and its object are in the cache.
constexpr size_t kFixedAhead = 4;
// Components per share of the look ahead, at least: fewer, and waking a worker costs more than
// the walk saves.
constexpr size_t kLookAheadPerShare = 2048;
// Chunks per thread of the look ahead: one each leaves the walk waiting on the slowest.
constexpr size_t kLookAheadChunks = 4;

// Stamps of the per-class lists: one counter for every World, so a list rebuilt in a new World
// never repeats a stamp a reader saw before.
uint64_t NextTypeStamp() {
  static uint64_t last = 1;  // main thread only; 1 is the stamp of an empty class
  return ++last;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// ObjectIndex

uint32_t ObjectIndex::Add(std::string_view key, GameObject* o) {
  auto it = lists_.find(key);
  if (it == lists_.end())
    it = lists_.emplace(std::string(key), List(SlotMember<GameObject>{slot_})).first;
  return it->second.Append(o);
}

void ObjectIndex::Reserve(std::string_view key, size_t more) {
  auto it = lists_.find(key);
  if (it != lists_.end()) it->second.Reserve(more);
}

void ObjectIndex::Remove(std::string_view key, uint32_t index) {
  // Closed up once more than half of a list (and over 16) is holes, or all of it.
  constexpr CompactPolicy kPolicy{.more_holes_than = 16, .one_in = 2, .when_all_holes = true};
  auto it = lists_.find(key);
  if (it == lists_.end() || !it->second.Remove(index)) return;
  it->second.CompactIf(kPolicy);
}

size_t ObjectIndex::Size(std::string_view key) const {
  auto it = lists_.find(key);
  return it == lists_.end() ? 0 : it->second.size();
}

// ---------------------------------------------------------------------------------------------
// Creation

World::World(RoutineScheduler& routines, const Clock& clock)
    : routines_(routines),
      clock_(clock),
      lists_{HookComponents(HookSlot{0}), HookComponents(HookSlot{1}), HookComponents(HookSlot{2}),
             HookComponents(HookSlot{3})},
      tags_(&GameObject::tag_index_),
      names_(&GameObject::name_index_) {
  static_assert(ListIndex(HookList::Count) == 4, "one HookSlot per hook list above");
}

World::~World() { DestroyAll(); }

GameObject* World::Create(std::string name, Transform* parent) {
  auto* o = new GameObject(*this, std::move(name));
  o->index_ = static_cast<uint32_t>(objects_.size());
  objects_.push_back(o);
  o->name_index_ = names_.Add(o->name_, o);
  if (parent) Reparent(o->transform_, parent);
  return o;
}

void World::ExpectCopies(GameObject& sample, size_t copies) {
  std::vector<GameObject*> tree;
  CollectSubtree(sample, tree);
  size_t refs = tree.size();
  size_t hooked[ListIndex(HookList::Count)] = {};
  size_t starting = 0;
  std::vector<std::pair<Component*, size_t>> classes;  // the first of each class, how many
  for (GameObject* o : tree) {
    names_.Reserve(o->name_, copies);
    for (const auto& c : o->components_) {
      ++refs;
      for (int l = 0; l < ListIndex(HookList::Count); ++l)
        if (c->hook_mask_ & kListHooks[l]) ++hooked[l];
      if (c->hook_mask_ & kHookStart) ++starting;
      auto it = std::find_if(classes.begin(), classes.end(),
                             [&c](const auto& k) { return k.first->type_id_ == c->type_id_; });
      if (it == classes.end()) {
        classes.emplace_back(c.get(), 1);
      } else {
        ++it->second;
      }
    }
  }
  objects_.reserve(objects_.size() + tree.size() * copies);
  RefRegistry::Reserve(refs * copies);
  for (int l = 0; l < ListIndex(HookList::Count); ++l) lists_[l].Reserve(hooked[l] * copies);
  pending_start_.reserve(pending_start_.size() + starting * copies);
  for (const auto& [c, n] : classes) {
    if (c->type_id_ < types_.size()) types_[c->type_id_].items.Reserve(n * copies);
    c->ExpectMore(n * copies);
  }
  if (Transform* parent = sample.transform_.parent_)
    parent->children_.reserve(parent->children_.size() + copies);
}

void World::RegisterComponent(Component& c) {
  AddToLists(c);
  if (build_depth_ > 0) {
    build_queue_.push_back({c.ref_id(), &c});
  } else {
    Activate(c);
  }
}

void World::EndBuild() {
  if (build_depth_ == 0 || --build_depth_ > 0) return;
  // Awake and OnEnable may build more; those run inside their own, nested pass.
  std::vector<Queued> queue;
  queue.swap(build_queue_);
  for (const Queued& q : queue)
    if (RefRegistry::Alive(q.id)) Activate(*q.component);
  // The list's storage serves the next build: a template built again allocates nothing here.
  queue.clear();
  if (build_queue_.empty()) build_queue_.swap(queue);
}

void World::Activate(Component& c) {
  if (c.removing_ || !c.owner_->active_in_hierarchy_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  if (c.enabled_ && !c.enable_called_ && !c.removing_ && c.owner_->active_in_hierarchy_)
    CallOnEnable(c);
}

void World::CallOnEnable(Component& c) {
  c.enable_called_ = true;
  if (!c.started_ && !c.start_pending_) {
    if (c.hook_mask_ & kHookStart) {
      c.start_pending_ = true;
      pending_start_.push_back(&c);
    } else {
      c.started_ = true;
    }
  }
  c.OnEnable();
}

void World::CallOnDisable(Component& c) {
  c.enable_called_ = false;
  c.OnDisable();
}

void World::AddToLists(Component& c) {
  ++components_added_;
  if (c.type_id_ >= types_.size()) types_.resize(c.type_id_ + 1);
  TypeList& type = types_[c.type_id_];
  c.type_index_ = type.items.Append({&c, c.owner_});
  type.stamp = NextTypeStamp();
  for (int l = 0; l < ListIndex(HookList::Count); ++l)
    if (c.hook_mask_ & kListHooks[l]) c.list_index_[l] = lists_[l].Append(&c);
}

void World::RemoveFromLists(Component& c) {
  if (c.type_id_ < types_.size()) {
    TypeList& type = types_[c.type_id_];
    const uint32_t i = c.type_index_;
    if (i < type.items.slots() && type.items[i].component == &c && type.items.Remove(i)) {
      type.stamp = NextTypeStamp();
      types_dirty_ = true;
    }
  }
  for (int l = 0; l < ListIndex(HookList::Count); ++l)
    if (c.hook_mask_ & kListHooks[l]) lists_[l].Remove(c.list_index_[l], &c);
  if (c.start_pending_) {
    std::replace(pending_start_.begin(), pending_start_.end(), &c,
                 static_cast<Component*>(nullptr));
    c.start_pending_ = false;
  }
}

void World::CompactLists() {
  if (walking_ > 0) return;
  if (types_dirty_) CompactTypes();
  for (HookComponents& list : lists_) list.CompactIf(kCompactAnyHole);
}

void World::CompactTypes() {
  // A class's list is closed up once a quarter of it is holes: a few removals a frame cost
  // nothing, and readers skip the holes meanwhile.
  constexpr CompactPolicy kPolicy{.more_holes_than = 32, .one_in = 4, .when_all_holes = true};
  for (TypeList& type : types_)
    if (type.items.CompactIf(kPolicy)) type.stamp = NextTypeStamp();
  types_dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
// The walks of a frame

void World::RunStarts() {
  // Components enabled by a Start are appended and started in the same pass.
  for (size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i];
    if (!c) continue;
    c->start_pending_ = false;
    // Switched off before starting: OnEnable will queue it again.
    if (!c->enable_called_ || c->removing_) continue;
    c->started_ = true;
    c->Start();
  }
  pending_start_.clear();
}

bool World::Walked(const Component& c) {
  return c.started_ && c.enabled_ && c.owner_->active_in_hierarchy_;
}

void World::PrefetchForWalk(const HookComponents& items, size_t i, size_t end) {
  // Components and their objects lie all over the heap: ask for them some calls ahead.
  if (i + 2 * kWalkAhead < end) {
    if (const Component* far = items[i + 2 * kWalkAhead]) __builtin_prefetch(far);
  }
  if (i + kWalkAhead < end) {
    if (const Component* near = items[i + kWalkAhead]) __builtin_prefetch(near->owner_);
  }
}

void World::Walk(HookList list, void (*call)(Component&)) {
  ++walking_;
  // Components added during the walk start first and get their call next time. A slot that
  // still holds a component holds a live one (removal empties the slot first).
  const HookComponents& items = lists_[ListIndex(list)];
  const size_t n = items.slots();
  for (size_t i = 0; i < n; ++i) {
    PrefetchForWalk(items, i, n);
    Component* const c = items[i];  // a copy: a call may append, and the slots move in memory
    if (c && Walked(*c)) call(*c);
  }
  --walking_;
  CompactLists();
}

void World::WalkFixedUpdate(WorkerPool& pool) {
  const HookComponents& items = lists_[ListIndex(HookList::FixedUpdate)];
  const size_t n = items.slots();
  ++walking_;
  if (pool.ChunksFor(n, kLookAheadPerShare) < 2) {
    // As in Walk, with what each call reads elsewhere asked for a few calls ahead.
    for (size_t i = 0; i < n; ++i) {
      PrefetchForWalk(items, i, n);
      if (i + kFixedAhead < n) {
        if (const Component* ahead = items[i + kFixedAhead]) ahead->PrefetchForFixedUpdate();
      }
      Component* const c = items[i];
      if (c && Walked(*c)) c->FixedUpdate();
    }
    --walking_;
    CompactLists();
    return;
  }
  // Reading each component and what it decides on is most of a big scene's walk, a cache miss
  // at every turn: that part is shared out. The calls stay on this thread, in the list's order.
  idle_.resize(n);
  const auto look_ahead = [&](size_t from) {
    pool.ParallelFor(
        n - from, kLookAheadPerShare,
        [&](size_t, size_t first, size_t last) {
          for (size_t i = from + first; i < from + last; ++i) {
            PrefetchForWalk(items, i, from + last);
            const Component* c = items[i];
            idle_[i] = c && Walked(*c) && c->IdleInFixedUpdate();
          }
        },
        kLookAheadChunks);
  };
  look_ahead(0);
  // As in Walk; a slot that still holds a component holds the one that was asked.
  look_ahead_ = true;
  for (size_t i = 0; i < n; ++i) {
    if (look_ahead_ && idle_[i]) continue;
    // Most are passed by: only the next one called is asked for.
    if (i + kWalkAhead < n && !(look_ahead_ && idle_[i + kWalkAhead])) {
      if (const Component* near = items[i + kWalkAhead]) __builtin_prefetch(near);
    }
    Component* const c = items[i];
    if (c && Walked(*c)) c->FixedUpdate();
    if (look_again_) {
      look_again_ = false;
      if (look_ahead_) look_ahead(i + 1);
    }
  }
  look_ahead_ = false;
  --walking_;
  CompactLists();
}

// ---------------------------------------------------------------------------------------------
// Activation

void World::CollectSubtree(GameObject& o, std::vector<GameObject*>& out) const {
  const size_t first = out.size();
  out.push_back(&o);
  for (size_t i = first; i < out.size(); ++i)
    for (Transform* child : out[i]->transform_.children_) out.push_back(child->owner_);
}

void World::SetActive(GameObject& o, bool active) {
  if (o.active_self_ == active) return;
  o.active_self_ = active;
  RefreshActive(o);
}

void World::RefreshActive(GameObject& root) {
  // One list per nesting level (a callback below may switch other objects), kept between calls:
  // switching a creature's parts on and off many times a step allocates nothing.
  if (active_depth_ == active_scratch_.size())
    active_scratch_.push_back(std::make_unique<std::vector<GameObject*>>());
  std::vector<GameObject*>& changed = *active_scratch_[active_depth_];
  struct Level {
    size_t& depth;
    explicit Level(size_t& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(active_depth_);
  changed.clear();
  CollectSubtree(root, changed);
  size_t kept = 0;  // the subtree, parents first, becomes the objects that changed
  for (size_t i = 0; i < changed.size(); ++i) {
    GameObject* g = changed[i];
    const Transform* p = g->transform_.parent_;
    const bool now_active = g->active_self_ && (!p || p->owner_->active_in_hierarchy_);
    if (now_active == g->active_in_hierarchy_) continue;
    g->active_in_hierarchy_ = now_active;
    changed[kept++] = g;
  }
  changed.resize(kept);
  // Callbacks may create, remove or switch objects; every step re-checks what it relies on.
  for (GameObject* g : changed) {
    const RefId id = g->ref_id();
    for (size_t i = 0; i < g->components_.size() && RefRegistry::Alive(id); ++i) {
      Component& c = *g->components_[i];
      if (g->active_in_hierarchy_) {
        Activate(c);
      } else if (c.enable_called_) {
        CallOnDisable(c);
      }
    }
  }
}

void World::SetComponentEnabled(Component& c, bool on) {
  if (c.enabled_ == on) return;
  c.enabled_ = on;
  if (on) {
    Activate(c);
  } else if (c.enable_called_) {
    CallOnDisable(c);
  }
}

void World::Reparent(Transform& child, Transform* parent) {
  for (Transform* p = parent; p; p = p->parent_) {
    if (p == &child) {
      Log::Error("SetParent: {} cannot become a child of its own descendant", child.owner_->name_);
      return;
    }
  }
  if (Transform* old = child.parent_) {
    auto& ch = old->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), &child), ch.end());
  }
  child.parent_ = parent;
  child.Moved();  // keeps nothing now, so the old parent's count it saw cannot mislead it
  if (parent) parent->children_.push_back(&child);
  RefreshActive(*child.owner_);
}

// ---------------------------------------------------------------------------------------------
// Indexes

void World::Retag(GameObject& o, std::string tag) {
  if (o.tag_ == tag) return;
  if (o.tag_ != kUntagged) tags_.Remove(o.tag_, o.tag_index_);
  o.tag_ = std::move(tag);
  if (o.tag_ != kUntagged) o.tag_index_ = tags_.Add(o.tag_, &o);
}

void World::Rename(GameObject& o, std::string name) {
  names_.Remove(o.name_, o.name_index_);
  o.name_ = std::move(name);
  o.name_index_ = names_.Add(o.name_, &o);
}

// ---------------------------------------------------------------------------------------------
// Removal

void World::Schedule(Removal r, float delay) {
  if (delay > 0) {
    delayed_.push({clock_.now() + delay, seq_++, r});
  } else {
    removals_.push_back(r);
  }
}

void World::Destroy(GameObject* o, float delay) {
  if (!o || o->destroying_) return;
  Schedule({o->ref_id(), o, nullptr}, delay);
}

void World::Destroy(Component* c, float delay) {
  if (!c || c->removing_) return;
  Schedule({c->ref_id(), nullptr, c}, delay);
}

void World::DontDestroyOnLoad(GameObject* o) {
  if (!o) return;
  GameObject* root = o->transform_.root().owner_;
  if (root->keep_on_load_) return;
  root->keep_on_load_ = true;
  survivors_.emplace_back(root->ref_id(), root);
}

void World::RunRemovals() {
  const double now = clock_.now();
  while (!delayed_.empty() && delayed_.top().due <= now + 1e-6) {
    removals_.push_back(delayed_.top().what);
    delayed_.pop();
  }
  // OnDestroy may remove more; those run in this same pass.
  for (size_t i = 0; i < removals_.size(); ++i) {
    const Removal r = removals_[i];
    if (!RefRegistry::Alive(r.target)) continue;
    if (r.object) {
      if (!r.object->destroying_) RemoveObjectNow(*r.object);
    } else if (!r.component->removing_) {
      RemoveComponentNow(*r.component);
    }
  }
  removals_.clear();
  CompactLists();
}

void World::DestroyImmediate(GameObject* o) {
  if (o && !o->destroying_) RemoveObjectNow(*o);
  CompactLists();
}

void World::RemoveObjectNow(GameObject& root) {
  std::vector<GameObject*> doomed;
  CollectSubtree(root, doomed);
  for (GameObject* g : doomed) g->destroying_ = true;
  for (GameObject* g : doomed)
    for (size_t i = 0; i < g->components_.size(); ++i)
      if (g->components_[i]->enable_called_) CallOnDisable(*g->components_[i]);
  for (GameObject* g : doomed) {
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      c.removing_ = true;
      if (c.awoken_) c.OnDestroy();
    }
  }
  // The callbacks may have re-parented objects: free what is under the root now, and give back
  // anything that was moved out.
  std::vector<GameObject*> freed;
  CollectSubtree(root, freed);
  for (GameObject* g : doomed) g->destroying_ = false;
  for (GameObject* g : freed) g->destroying_ = true;
  for (GameObject* g : doomed) {
    if (g->destroying_) continue;
    for (auto& c : g->components_) c->removing_ = false;
  }
  if (Transform* p = root.transform_.parent_) {
    auto& ch = p->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), &root.transform_), ch.end());
    root.transform_.parent_ = nullptr;
    root.transform_.Moved();
  }
  for (GameObject* g : freed) Free(*g);
}

void World::Free(GameObject& o) {
  for (auto& c : o.components_) {
    routines_.StopAll(*c);
    RemoveFromLists(*c);
  }
  if (o.tag_ != kUntagged) tags_.Remove(o.tag_, o.tag_index_);
  names_.Remove(o.name_, o.name_index_);
  GameObject* last = objects_.back();
  objects_[o.index_] = last;
  last->index_ = o.index_;
  objects_.pop_back();
  delete &o;
}

void World::RemoveComponentNow(Component& c) {
  GameObject& o = *c.owner_;
  if (c.enable_called_) CallOnDisable(c);
  c.removing_ = true;
  if (c.awoken_) c.OnDestroy();
  routines_.StopAll(c);
  RemoveFromLists(c);
  auto& cs = o.components_;
  auto it = std::find_if(cs.begin(), cs.end(), [&](const auto& p) { return p.get() == &c; });
  if (it != cs.end()) cs.erase(it);
}

void World::ClearForSceneLoad() {
  std::vector<std::pair<RefId, GameObject*>> roots;
  for (GameObject* o : objects_)
    if (!o->transform_.parent_ && !o->keep_on_load_) roots.emplace_back(o->ref_id(), o);
  for (auto [id, o] : roots)
    if (RefRegistry::Alive(id) && !o->destroying_) RemoveObjectNow(*o);  // may be gone already
  CompactLists();
}

void World::DestroySurvivors() {
  // Newest mark first: whatever was kept later may lean on what was kept before it.
  std::vector<std::pair<RefId, GameObject*>> kept;
  kept.swap(survivors_);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    GameObject* o = it->second;
    if (RefRegistry::Alive(it->first) && !o->destroying_ && o->keep_on_load_) RemoveObjectNow(*o);
  }
  removals_.clear();
  while (!delayed_.empty()) delayed_.pop();
  CompactLists();
}

void World::DestroyAll() {
  while (!objects_.empty()) {
    GameObject* root = &objects_.back()->transform_.root().gameObject();
    root->destroying_ = false;
    RemoveObjectNow(*root);
  }
  removals_.clear();
  while (!delayed_.empty()) delayed_.pop();
  pending_start_.clear();
  CompactLists();
}

}  // namespace ht
