#pragma once
// Scene objects: a name, a tag, a physics layer, an active flag, a Transform and components.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class GameObject;

/// An object's name or tag. A town holds thousands of objects under a few hundred names (every
/// crowd creature is a "Creature" with a "TextAddOne" and an "FXDie"), so each distinct text is
/// kept once for the program and an object holds a pointer to it.
class SharedName {
 public:
  SharedName(std::string_view text = {}) : text_(&Intern(text)) {}
  SharedName& operator=(std::string_view text) {
    text_ = &Intern(text);
    return *this;
  }
  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }
  friend bool operator==(const SharedName& a, std::string_view b) { return *a.text_ == b; }

 private:
  static const std::string& Intern(std::string_view text);
  const std::string* text_;
};

/// Position, rotation and scale relative to the parent; lives and dies with its GameObject.
/// The world pose is kept once worked out, until this transform or one above it changes: most
/// objects are read far more often than they move.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  Vector3 localPosition() const { return local_position_; }
  void SetLocalPosition(Vector3 p) {
    local_position_ = p;
    Moved(kPositionKept);
  }
  Quaternion localRotation() const { return local_rotation_; }
  void SetLocalRotation(Quaternion q) {
    local_rotation_ = q;
    Moved(kRotationKept);
  }
  Vector3 localScale() const { return local_scale_; }
  void SetLocalScale(Vector3 s) {
    local_scale_ = s;
    Moved(kScaleKept);
  }

  /// World-space values, composed through the parents.
  Vector3 position() const;
  void SetPosition(Vector3 p);
  Quaternion rotation() const;
  void SetRotation(Quaternion q);
  /// World scale, assuming parents are not rotated and scaled unevenly at once.
  Vector3 lossyScale() const;
  /// position() and lossyScale() worked out from the local values through the parents, bit for
  /// bit, without reading or filling the kept values: several threads may ask at once, while
  /// nothing moves.
  Vector3 ComposedPosition() const;
  Vector3 ComposedLossyScale() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void LookAt(Vector3 worldPoint, Vector3 worldUp = Vector3::up());
  void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  Transform* parent() const { return parent_; }
  /// Re-parents this transform; with worldPositionStays the world pose is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_[static_cast<size_t>(i)]; }
  using ChildList = std::vector<Transform*, ObjectHeapAllocator<Transform*>>;
  const ChildList& children() const { return children_; }
  /// Direct child with this name, or a path such as "Canvas/Timer"; nullptr when none.
  Transform* Find(std::string_view name) const;
  Transform& root();
  bool IsChildOf(const Transform& other) const;

 private:
  friend class World;
  // Which world values are kept. A move only counts itself in `moves_`; a transform below
  // sees that its parent's count is not the one it last saw and forgets then, so a move never
  // walks the children (a crowd creature moves every step and has a dozen of them).
  enum : uint8_t { kPositionKept = 1, kRotationKept = 2, kScaleKept = 4 };
  // Of its own world values, a changed local value changes only its own kind (a world position
  // is the parents' pose applied to the local position, whatever this rotation and scale are);
  // those below forget everything.
  void Moved(uint8_t changed = kPositionKept | kRotationKept | kScaleKept) {
    kept_ &= static_cast<uint8_t>(~changed);
    ++moves_;
  }
  /// A root whose pose is exactly the identity: composing through it changes no plain value.
  bool PlacesAsIs() const {
    return !parent_ && local_position_.x == 0 && local_position_.y == 0 && local_position_.z == 0 &&
           local_rotation_.x == 0 && local_rotation_.y == 0 && local_rotation_.z == 0 &&
           local_rotation_.w == 1 && local_scale_.x == 1 && local_scale_.y == 1 &&
           local_scale_.z == 1;
  }
  /// Whether world values set on this transform come back bit for bit as its local ones.
  bool ParentPlacesAsIs() const { return !parent_ || parent_->PlacesAsIs(); }
  /// Forgets the kept values when a transform above moved since they were worked out.
  void Refresh() const {
    if (!parent_) return;
    parent_->Refresh();
    if (parent_->moves_ != parent_moves_seen_) {
      parent_moves_seen_ = parent_->moves_;
      kept_ = 0;
      ++moves_;
    }
  }

  // What a move or a read of the pose touches comes first, side by side: a crowd moves and
  // reads thousands of these a step, each a cache miss, and the flags alone took a line.
  Transform* parent_ = nullptr;
  mutable uint32_t moves_ = 0;  // world pose changes seen; wraps harmlessly
  mutable uint32_t parent_moves_seen_ = 0;
  mutable uint8_t kept_ = 0;
  mutable Vector3 world_position_;
  mutable Quaternion world_rotation_;
  Vector3 local_position_;
  Quaternion local_rotation_;
  mutable Vector3 world_scale_;
  Vector3 local_scale_ = Vector3::one();
  GameObject* owner_;
  ChildList children_;
};

class GameObject : public Object {
 public:
  /// Creates an object in the current engine's scene (inactive objects do not Awake until
  /// switched on).
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

  ~GameObject() override;

  const std::string& name() const { return name_.str(); }
  void set_name(std::string name);
  const std::string& tag() const { return tag_.str(); }
  void set_tag(std::string tag);
  bool CompareTag(std::string_view t) const { return tag_.str() == t; }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  /// Adds a component; it Awakes at once (or, while a template or scene is being built, once the
  /// build ends, so the builder's field values are in place first).
  template <class T, class... A>
  T* AddComponent(A&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  using ComponentList =
      std::vector<std::unique_ptr<Component>, ObjectHeapAllocator<std::unique_ptr<Component>>>;
  const ComponentList& components() const { return components_; }
  /// Every hook any component added to it overrides (kHook* bits), removed ones included: a
  /// bit that is clear means no component of it listens there.
  uint8_t component_hooks() const { return component_hooks_; }

  /// Active objects with this tag, in creation order; costs the tag's size, not the scene's.
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
  static GameObject* FindWithTag(std::string_view tag);
  /// First active object with this name.
  static GameObject* Find(std::string_view name);

  bool destroying() const { return destroying_; }
  bool survives_scene_load() const;

 private:
  friend class World;
  friend class Component;
  friend class ObjectIndex;
  friend class Transform;
  GameObject(World& world, std::string name);
  Component* AddComponentImpl(std::unique_ptr<Component> c, uint32_t hook_mask, uint32_t type_id);

  int layer_ = 0;  // first: it fills the four bytes after Object's id
  World* world_;
  SharedName name_;
  SharedName tag_{"Untagged"};
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  // Two flags in one byte, so the hooks' byte fits beside them: an object is no bigger for it,
  // and a creature is a dozen objects.
  bool destroying_ : 1 = false;
  bool keep_on_load_ : 1 = false;
  uint8_t component_hooks_ = 0;
  uint32_t index_ = 0;  // in World::objects_
  uint32_t tag_index_ = 0;
  uint32_t name_index_ = 0;
  Transform transform_;
  ComponentList components_;
};

inline RefId RefIdOf(const Transform& t) { return t.gameObject().ref_id(); }

inline Transform& Component::transform() const { return owner_->transform(); }

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

template <class T, class... A>
T* GameObject::AddComponent(A&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from ht::Component");
  auto c = std::make_unique<T>(std::forward<A>(args)...);
  T* raw = c.get();
  AddComponentImpl(std::move(c), HookMaskOf<T>(), ComponentTypeId<T>());
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  if constexpr (std::is_same_v<T, Transform>) {
    return const_cast<Transform*>(&transform_);
  } else {
    for (const auto& c : components_)
      if (!c->removing_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !active_in_hierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_.children())
    if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    if (!includeInactive && !g->active_in_hierarchy_) continue;
    for (const auto& c : g->components_)
      if (!c->removing_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    const auto& ch = g->transform_.children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (T* c = t->gameObject().GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace ht
