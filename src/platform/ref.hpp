#pragma once
// Weak handles to scene objects. Every object and component holds a slot in its engine's table;
// removing it bumps the slot's generation, so every handle to it reads as none afterwards. A
// handle also names its table, so one left over from an engine that is gone reads as none in
// the next, even where the same slot and generation are live there.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/object_heap.hpp"

namespace ht {

struct RefId {
  uint32_t slot = 0;
  uint32_t generation = 0;
  uint32_t table = 0;  ///< the serial of the table that issued it; 0 is never live
  constexpr bool operator==(const RefId&) const = default;
};

/// One table of live objects. The engine owns one and makes it current while it lives; objects
/// made while no engine runs take a slot in a table of the process's own. Main thread only.
class RefRegistry {
 public:
  RefRegistry();
  ~RefRegistry();
  RefRegistry(const RefRegistry&) = delete;
  RefRegistry& operator=(const RefRegistry&) = delete;

  /// The table new objects join: the running engine's, else the process's own.
  static RefRegistry& current();
  static RefId Acquire() { return current().AcquireHere(); }
  static void Release(RefId id) { current().ReleaseHere(id); }
  /// Room for `more` objects past the slots there are.
  static void Reserve(size_t more) { current().ReserveHere(more); }
  static bool Alive(RefId id) {
    const RefRegistry* r = current_;
    return r && id.table == r->serial_ && id.slot < r->generations_.size() &&
           r->generations_[id.slot] == id.generation;
  }

 private:
  RefId AcquireHere();
  void ReleaseHere(RefId id);
  void ReserveHere(size_t more) { generations_.reserve(generations_.size() + more); }

  uint32_t serial_;
  std::vector<uint32_t> generations_;
  std::vector<uint32_t> free_;
  RefRegistry* previous_;
  static inline RefRegistry* current_ = nullptr;
};

/// Base of everything a Ref can point at.
class Object {
 public:
  Object() : ref_id_(RefRegistry::Acquire()) {}
  virtual ~Object() { RefRegistry::Release(ref_id_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  RefId ref_id() const { return ref_id_; }

  // Objects and components come from the object heap (object_heap.hpp); the destructor is
  // virtual, so `delete` passes the size of the whole object.
  static void* operator new(std::size_t bytes) { return object_heap::Allocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { object_heap::Free(p, bytes); }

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
  Ref(T* p) : id_(p ? RefIdOf(*p) : RefId{}) { std::memcpy(ptr_, &p, sizeof p); }
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.get()) {}

  T* get() const {
    if (!RefRegistry::Alive(id_)) return nullptr;
    T* p;
    std::memcpy(&p, ptr_, sizeof p);
    return p;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  /// The same as == p for a live p, but the address is compared before the table is read: a
  /// search through many references reads only them.
  bool Names(const T* p) const {
    T* q;
    std::memcpy(&q, ptr_, sizeof q);
    return q == p && RefRegistry::Alive(id_);
  }
  void reset() { *this = Ref(); }

 private:
  // The pointer in 4-byte words, so a reference packs to 20 bytes instead of 24: a crowd
  // creature's components hold a dozen of them.
  uint32_t ptr_[sizeof(T*) / sizeof(uint32_t)] = {};
  RefId id_;
};

inline RefId RefIdOf(const Object& o) { return o.ref_id(); }

}  // namespace ht
