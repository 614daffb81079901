#pragma once
// Class-wide state that belongs to the running engine, not to the process: a game class writes
// `static inline EngineLocal<T> x;` and every engine gets its own T, so two engines (two tests,
// or one engine before and after a mode is left) never see each other's value.
//
// The value is found through the engine once and then cached against the engine's serial, so a
// read in a hot loop costs one compare. Values are reset in place, so the cache stays valid.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/event.hpp"
#include "platform/ref.hpp"

namespace ht {

/// Type-erased holder of one class-wide value inside an engine.
class EngineLocalSlot {
 public:
  virtual ~EngineLocalSlot() = default;
  /// Back to a default-constructed value, in place (its address does not change).
  virtual void Reset() = 0;
};

/// The engine's table of class-wide values. Main thread only.
class EngineLocals {
 public:
  /// The current engine's table; its serial is unique per engine in the process.
  static EngineLocals& current();
  uint64_t serial() const { return serial_; }

  /// The slot under `key`, made by `make` on first use.
  EngineLocalSlot& Find(const void* key, std::unique_ptr<EngineLocalSlot> (*make)());
  /// Every value back to its default, in the reverse order of first use.
  void ResetAll();

  explicit EngineLocals(uint64_t serial) : serial_(serial) {}

 private:
  uint64_t serial_;
  std::vector<std::pair<const void*, std::unique_ptr<EngineLocalSlot>>> slots_;
};

template <class T>
class EngineLocal {
 public:
  T& get() const {
    EngineLocals& table = EngineLocals::current();
    if (table.serial() != serial_) {
      cached_ = &static_cast<Slot&>(table.Find(this, &Make)).value;
      serial_ = table.serial();
    }
    return *cached_;
  }
  T& operator*() const { return get(); }
  T* operator->() const { return &get(); }

 private:
  struct Slot final : EngineLocalSlot {
    T value{};
    void Reset() override { value = T{}; }
  };
  static std::unique_ptr<EngineLocalSlot> Make() { return std::make_unique<Slot>(); }

  mutable T* cached_ = nullptr;
  mutable uint64_t serial_ = 0;  // engine serials start at 1
};

/// A class-wide `instance` that lives in the engine: reads like a Ref<T>.
template <class T>
class SingletonRef {
 public:
  T* get() const { return ref_->get(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* p) const { return get() == p; }
  SingletonRef& operator=(T* p) {
    *ref_ = p;
    return *this;
  }
  void reset() { ref_->reset(); }

 private:
  EngineLocal<Ref<T>> ref_;
};

/// A class-wide event that lives in the engine: reads like an Event<Args...>.
template <class... Args>
class EngineEvent {
 public:
  Subscription Subscribe(std::function<void(Args...)> fn) {
    return event_->Subscribe(std::move(fn));
  }
  Subscription Subscribe(const Object& owner, std::function<void(Args...)> fn) {
    return event_->Subscribe(owner, std::move(fn));
  }
  void Unsubscribe(Subscription id) { event_->Unsubscribe(id); }
  void Clear() { event_->Clear(); }
  void Reserve(size_t more) { event_->Reserve(more); }
  void Invoke(Args... args) { event_->Invoke(args...); }
  void operator()(Args... args) { event_->Invoke(args...); }
  size_t size() const { return event_->size(); }

 private:
  EngineLocal<Event<Args...>> event_;
};

}  // namespace ht
