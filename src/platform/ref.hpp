#pragma once
// Weak handles to scene objects. Every object and component holds a slot in one process-wide
// table; removing it bumps the slot's generation, so every handle to it reads as none afterwards.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ht {

struct RefId {
  uint32_t slot = 0;
  uint32_t generation = 0;
  constexpr bool operator==(const RefId&) const = default;
};

/// Main thread only. Generation 0 is never live, so a default RefId is always dead.
class RefRegistry {
 public:
  static RefId Acquire();
  static void Release(RefId id);
  static bool Alive(RefId id) {
    return id.slot < generations_.size() && generations_[id.slot] == id.generation;
  }

 private:
  static inline std::vector<uint32_t> generations_;
  static inline std::vector<uint32_t> free_;
};

/// Base of everything a Ref can point at.
class Object {
 public:
  Object() : ref_id_(RefRegistry::Acquire()) {}
  virtual ~Object() { RefRegistry::Release(ref_id_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  RefId ref_id() const { return ref_id_; }

 private:
  RefId ref_id_;
};

/// A reference that reads as none once its target has been removed from the scene.
/// T is GameObject, a Component type, or Transform (which lives and dies with its GameObject).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), id_(p ? RefIdOf(*p) : RefId{}) {}
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.get()) {}

  T* get() const { return RefRegistry::Alive(id_) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { *this = Ref(); }

 private:
  T* ptr_ = nullptr;
  RefId id_;
};

inline RefId RefIdOf(const Object& o) { return o.ref_id(); }

}  // namespace ht
