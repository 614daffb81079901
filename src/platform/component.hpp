#pragma once
// Components: behaviour attached to a GameObject, called by the engine at fixed moments.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/ref.hpp"
#include "platform/routine.hpp"

namespace ht {

class GameObject;
class Transform;
class Collider;
class World;

/// Hooks that the scene walks every frame or step; a component is listed only for the hooks its
/// class overrides, so a frame costs what the scene actually does.
enum Hook : uint32_t {
  kHookStart = 1u << 0,
  kHookUpdate = 1u << 1,
  kHookFixedUpdate = 1u << 2,
  kHookLateUpdate = 1u << 3,
  kHookOnGUI = 1u << 4,
  kHookTriggerEnter = 1u << 5,
  kHookTriggerStay = 1u << 6,
};

/// Walked hook lists, in the order World keeps them.
enum class HookList { Update, FixedUpdate, LateUpdate, OnGUI, Count };

/// The timed routines a component owns, as slots in the routine scheduler. Most components
/// own none, and a crowd creature has nine of them: one pointer until a routine starts.
class RoutineSlots {
 public:
  RoutineSlots() = default;
  ~RoutineSlots();
  RoutineSlots(const RoutineSlots&) = delete;
  RoutineSlots& operator=(const RoutineSlots&) = delete;

  uint32_t* begin() const { return d_ ? d_ + kHeader : nullptr; }
  uint32_t* end() const { return d_ ? d_ + kHeader + d_[0] : nullptr; }
  size_t size() const { return d_ ? d_[0] : 0; }
  bool empty() const { return size() == 0; }
  void push_back(uint32_t slot);
  /// Removes [first, last) (both from begin() .. end()).
  void erase(uint32_t* first, uint32_t* last);
  /// A copy, to walk while routines end.
  operator std::vector<uint32_t>() const { return std::vector<uint32_t>(begin(), end()); }

 private:
  static constexpr uint32_t kHeader = 2;  // d_[0]: count, d_[1]: room, then the slots
  uint32_t* d_ = nullptr;                 // from the object heap
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;

  bool enabled() const { return enabled_; }
  /// Switching a component off calls OnDisable and removes it from the walked hooks until it is
  /// switched on again (OnEnable).
  void set_enabled(bool on);
  /// Enabled, and its object is active in the hierarchy.
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  /// Starts a timed routine owned by this component: it runs at once up to its first wait and
  /// ends when it returns, when stopped, or when this component is removed.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(Coroutine routine);
  void StopAllCoroutines();

  // Lifecycle hooks. Override them as public members: the scene reads which ones a class
  // overrides when the component is added.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  /// Asked of every component on the FixedUpdate list right before the walk, several at once
  /// on the worker pool, so it may only read. True promises that FixedUpdate, called at this
  /// component's turn, would do nothing: the walk then passes it by. Only for what no
  /// FixedUpdate before it in the walk can change, unless that one calls
  /// World::ForgetLookAhead() (or World::LookAheadAgain(), to have the rest asked anew).
  virtual bool IdleInFixedUpdate() const { return false; }
  /// Called a few components ahead of this one's FixedUpdate, on a component that may not be
  /// called yet: asks the memory for what FixedUpdate will read elsewhere. A hint: changes
  /// nothing.
  virtual void PrefetchForFixedUpdate() const {}
  virtual void LateUpdate() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  /// The scene is about to gain `count` more components of this class (a town filling up):
  /// a system that keeps a record per component makes room for them now, so that filling up
  /// copies no array and leaves none with twice the room it needs.
  virtual void ExpectMore(size_t count) { (void)count; }

  uint32_t hook_mask() const { return hook_mask_; }

 private:
  friend class World;
  friend class GameObject;
  friend class RoutineScheduler;

  // Packed into the four bytes after Object's id: a component is 64 bytes before its own.
  // The flags change on the main thread only, so sharing a byte races with nothing.
  uint8_t hook_mask_ = 0;
  bool enabled_ : 1 = true;
  bool awoken_ : 1 = false;
  bool started_ : 1 = false;
  bool enable_called_ : 1 = false;  // OnEnable ran and OnDisable has not yet
  bool removing_ : 1 = false;
  bool start_pending_ : 1 = false;
  uint16_t type_id_ = 0;  // the class it was added as (ComponentTypeId)
  GameObject* owner_ = nullptr;
  uint32_t list_index_[static_cast<int>(HookList::Count)] = {};
  uint32_t type_index_ = 0;  // its place in World's list of that class
  RoutineSlots routines_;
};

namespace detail {
uint32_t NextComponentTypeId();
}  // namespace detail

/// A small number per component class, the same for the whole program; numbers are handed out
/// as classes are first used, from 0 up.
template <class T>
uint32_t ComponentTypeId() {
  static const uint32_t id = detail::NextComponentTypeId();
  return id;
}

/// Which hooks T overrides, found from the type of &T::Hook: a member inherited unchanged
/// from Component has Component's member-pointer type.
template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t m = 0;
  using V = void (Component::*)();
  using C = void (Component::*)(Collider&);
  if constexpr (!std::is_same_v<decltype(&T::Start), V>) m |= kHookStart;
  if constexpr (!std::is_same_v<decltype(&T::Update), V>) m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), V>) m |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), V>) m |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnGUI), V>) m |= kHookOnGUI;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), C>) m |= kHookTriggerEnter;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), C>) m |= kHookTriggerStay;
  return m;
}

}  // namespace ht
