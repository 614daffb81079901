/*
 * Works out world poses from local ones, and passes on to the World and the engine what concerns
 * the whole scene. Reading a world value catches up with the parents' change counts, then composes
 * and keeps what is missing. A write stores a local value and raises the count, which the
 * transforms below notice at their next read. Renames, activation, re-parenting and lookups go
 * through the World, coroutines through the engine's routines.
 */
#include "platform/game_object.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/engine.hpp"
#include "platform/world.hpp"

namespace ht {

// ---------------------------------------------------------------------------------------------
// Transform

// The kept values are worked out exactly as they would be without keeping them, bit for bit.

namespace {
// Finite and not -0: a product with the identity, or a sum with a zero, gives it back bit for
// bit (only -0 + +0 would turn into +0; infinities and NaNs meet 0 * inf).
inline bool Plain(float v) {
  // Tested on the bits, since -0 == 0 is true for floats: 0x80000000 is refused here while +0
  // passes. All exponent bits set means infinity or NaN.
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7f800000u) != 0x7f800000u && bits != 0x80000000u;
}
inline bool Plain(Vector3 v) { return Plain(v.x) && Plain(v.y) && Plain(v.z); }
inline bool Plain(Quaternion q) { return Plain(q.x) && Plain(q.y) && Plain(q.z) && Plain(q.w); }
}  // namespace

Vector3 Transform::position() const {
  // Refresh may clear the kept bits, so it must run before they are tested.
  Refresh();
  if (!(kept_ & kPositionKept)) {
    world_position_ = ComposedPosition();
    kept_ |= kPositionKept;
  }
  return world_position_;
}

void Transform::SetPosition(Vector3 p) {
  // Under no parent, or an identity root (a scene's container of creatures), the point is the
  // local position and the world position both, as the composition would give it: kept at once.
  if (ParentPlacesAsIs() && (!parent_ || Plain(p))) {
    // Catches up with the parent's count first; otherwise the next read could find it changed and
    // throw away the value kept below.
    Refresh();
    local_position_ = p;
    Moved(kPositionKept);
    world_position_ = p;
    kept_ |= kPositionKept;
    return;
  }
  local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Moved(kPositionKept);
}

Quaternion Transform::rotation() const {
  Refresh();
  if (!(kept_ & kRotationKept)) {
    world_rotation_ = parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
    kept_ |= kRotationKept;
  }
  return world_rotation_;
}

void Transform::SetRotation(Quaternion q) {
  // As in SetPosition: the identity's inverse times q is q, and the identity times the
  // normalised q is that again when it is plain too.
  if (ParentPlacesAsIs() && (!parent_ || Plain(q))) {
    Refresh();
    local_rotation_ = parent_ ? q.normalized() : q;
    Moved(kRotationKept);
    // The normalised value is tested again, as it need not be plain though q was; if it is not,
    // rotation() composes it at the next read.
    if (!parent_ || Plain(local_rotation_)) {
      world_rotation_ = local_rotation_;
      kept_ |= kRotationKept;
    }
    return;
  }
  local_rotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q;
  Moved(kRotationKept);
}

Vector3 Transform::lossyScale() const {
  Refresh();
  if (!(kept_ & kScaleKept)) {
    world_scale_ = parent_ ? Vector3::Scale(parent_->lossyScale(), local_scale_) : local_scale_;
    kept_ |= kScaleKept;
  }
  return world_scale_;
}

Vector3 Transform::ComposedPosition() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

Vector3 Transform::ComposedLossyScale() const {
  return parent_ ? Vector3::Scale(parent_->ComposedLossyScale(), local_scale_) : local_scale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  // Scale, rotate, move, then the same in each parent. With scale 2, no rotation, position (5, 0,
  // 0) and no parent, the point (1, 0, 0) becomes (7, 0, 0); InverseTransformPoint undoes the
  // steps in reverse, (7 - 5) / 2 = 1.
  Vector3 p = local_rotation_ * Vector3::Scale(local_scale_, local) + local_position_;
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  const Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  const Vector3 unrotated = local_rotation_.inverse() * (p - local_position_);
  // An axis scaled to 0 has lost its coordinate, so 0 stands in for it instead of an infinity or
  // NaN.
  auto safe_div = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
  return {safe_div(unrotated.x, local_scale_.x), safe_div(unrotated.y, local_scale_.y),
          safe_div(unrotated.z, local_scale_.z)};
}

void Transform::LookAt(Vector3 worldPoint, Vector3 worldUp) {
  const Vector3 d = worldPoint - position();
  if (d.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // The pose is read before Reparent: afterwards the same calls would compose through the new
  // parent.
  const Vector3 p = position();
  const Quaternion r = rotation();
  const Vector3 s = lossyScale();
  owner_->world_->Reparent(*this, parent);
  if (parent_ != parent) return;  // refused (a loop)
  if (worldPositionStays) {
    SetPosition(p);
    SetRotation(r);
    const Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
    // A world scale of 6 under a parent's 2 becomes a local 3. Under a parent's 0 no local value
    // can restore it, and the world value is stored as it is.
    auto safe_div = [](float v, float d) { return d != 0 ? v / d : v; };
    local_scale_ = {safe_div(s.x, ps.x), safe_div(s.y, ps.y), safe_div(s.z, ps.z)};
    Moved();
  }
}

Transform* Transform::Find(std::string_view name) const {
  const size_t slash = name.find('/');
  const std::string_view head = name.substr(0, slash);
  for (Transform* c : children_) {
    if (c->owner_->name() != head) continue;
    if (slash == std::string_view::npos) return c;
    // When several children share the name, a path that fails under one is tried under the next.
    if (Transform* t = c->Find(name.substr(slash + 1))) return t;
  }
  return nullptr;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// GameObject

const std::string& SharedName::Intern(std::string_view text) {
  // Never destroyed: objects may outlive static destructors. Names are made on the main
  // thread, but nothing forbids others.
  static std::mutex lock;
  // A set's nodes stay where they are as others are added, so the pointers held by each SharedName
  // stay good; nothing is erased. std::less<> lets find take the view without making a string.
  static auto* table = new std::set<std::string, std::less<>>;
  const std::lock_guard<std::mutex> guard(lock);
  auto it = table->find(text);
  if (it == table->end()) it = table->emplace(text).first;
  return *it;
}

GameObject::GameObject(World& world, std::string name)
    : world_(&world), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  return Engine::current().world().Create(std::move(name), parent);
}

void GameObject::set_name(std::string name) { world_->Rename(*this, std::move(name)); }
void GameObject::set_tag(std::string tag) { world_->Retag(*this, std::move(tag)); }
void GameObject::SetActive(bool active) { world_->SetActive(*this, active); }

// The root's flag decides for everything below it; an object's own flag has no say while it has a
// parent.
bool GameObject::survives_scene_load() const {
  return transform_.parent() ? transform_.parent()->gameObject().survives_scene_load()
                             : keep_on_load_;
}

Component* GameObject::AddComponentImpl(std::unique_ptr<Component> c, uint32_t hook_mask,
                                        uint32_t type_id) {
  Component* raw = c.get();
  raw->owner_ = this;
  raw->hook_mask_ = hook_mask;
  raw->type_id_ = type_id;
  static_assert(kHookTriggerStay <= 0xff, "an object keeps its components' hooks in a byte");
  component_hooks_ = static_cast<uint8_t>(component_hooks_ | hook_mask);
  components_.push_back(std::move(c));
  // Registration comes last, so the world gets a component that already has its owner, hooks and
  // type and sits in the object's list.
  world_->RegisterComponent(*raw);
  return raw;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  Engine::current().world().ForEachWithTag(tag, [&](GameObject* o) {
    if (o->activeInHierarchy()) out.push_back(o);
  });
  return out;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  Engine::current().world().ForEachWithTag(tag, [&](GameObject* o) {
    if (!found && o->activeInHierarchy()) found = o;
  });
  return found;
}

GameObject* GameObject::Find(std::string_view name) {
  GameObject* found = nullptr;
  Engine::current().world().ForEachWithName(name, [&](GameObject* o) {
    if (!found && o->activeInHierarchy()) found = o;
  });
  return found;
}

// ---------------------------------------------------------------------------------------------
// Component

Component::~Component() = default;

// The list is one block: the count in d_[0], the room in d_[1], the slots from d_[kHeader] on.
// Free is given the size in bytes worked out from the room, not the count.
RoutineSlots::~RoutineSlots() {
  if (d_) object_heap::Free(d_, (kHeader + d_[1]) * sizeof(uint32_t));
}

void RoutineSlots::push_back(uint32_t slot) {
  if (!d_ || d_[0] == d_[1]) {
    const uint32_t n = d_ ? d_[0] : 0;
    // Room goes 2, 4, 8 and so on; a list never pushed to has no block.
    const uint32_t room = n < 2 ? 2 : n * 2;
    auto* d = static_cast<uint32_t*>(object_heap::Allocate((kHeader + room) * sizeof(uint32_t)));
    d[0] = n;
    d[1] = room;
    if (n > 0) std::memcpy(d + kHeader, d_ + kHeader, n * sizeof(uint32_t));
    if (d_) object_heap::Free(d_, (kHeader + d_[1]) * sizeof(uint32_t));
    d_ = d;
  }
  d_[kHeader + d_[0]++] = slot;
}

void RoutineSlots::erase(uint32_t* first, uint32_t* last) {
  // An empty range returns before d_ is touched, as d_ may be null. Otherwise the tail moves down
  // in order, and the room stays.
  if (first == last) return;
  uint32_t* const e = end();
  std::memmove(first, last, static_cast<size_t>(e - last) * sizeof(uint32_t));
  d_[0] -= static_cast<uint32_t>(last - first);
}

uint32_t detail::NextComponentTypeId() {
  static std::atomic<uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Before AddComponentImpl sets the owner there is no world to tell, so only the flag changes.
void Component::set_enabled(bool on) {
  if (owner_) {
    owner_->world_->SetComponentEnabled(*this, on);
  } else {
    enabled_ = on;
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->active_in_hierarchy_;
}

Coroutine Component::StartCoroutine(Routine routine) {
  return Engine::current().routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(Coroutine routine) { Engine::current().routines().Stop(routine); }

void Component::StopAllCoroutines() { Engine::current().routines().StopAll(*this); }

}  // namespace ht
