#pragma once
// Events of UI widgets (a button's click, a field's end of editing), and binding an operation of
// a component with fixed arguments to one:
//   play->onClick.AddListener(uiManager, &UIManager::RepeatGame, true);
//   recover->onClick.AddListener(gm, &gameManage::btnRecover, Ref<btnLock>(overlay));

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/event.hpp"
#include "platform/ref.hpp"

namespace ht {

namespace ui_detail {
template <class X>
const X& Unwrap(const X& x) {
  return x;
}
template <class U>
U* Unwrap(const Ref<U>& r) {
  return r.get();
}

template <class X>
bool Alive(const X&) {
  return true;
}
template <class U>
bool Alive(const Ref<U>& r) {
  return static_cast<bool>(r);
}
}  // namespace ui_detail

/// A listener that calls `op` on `target` with `args`. Component arguments are best passed as
/// Ref<T> (they arrive as T*): the call is skipped once the target or such an argument is gone.
template <class T, class R, class... P, class... A>
std::function<void()> BindOperation(T* target, R (T::*op)(P...), A... args) {
  return [ref = Ref<T>(target), op, bound = std::make_tuple(std::move(args)...)]() {
    T* t = ref.get();
    if (!t) return;
    std::apply(
        [&](const auto&... a) {
          if ((ui_detail::Alive(a) && ...)) (t->*op)(ui_detail::Unwrap(a)...);
        },
        bound);
  };
}

template <class... Args>
class UIEvent : public Event<Args...> {
 public:
  Subscription AddListener(std::function<void(Args...)> fn) {
    return this->Subscribe(std::move(fn));
  }
  /// Dropped by itself once `owner` has been removed.
  Subscription AddListener(const Object& owner, std::function<void(Args...)> fn) {
    return this->Subscribe(owner, std::move(fn));
  }
  /// An operation of a component with fixed arguments; the event's own arguments are not
  /// passed on. Dropped once `target` has been removed.
  template <class T, class R, class... P, class... A>
  Subscription AddListener(T* target, R (T::*op)(P...), A... args) {
    auto call = BindOperation(target, op, std::move(args)...);
    return this->Subscribe(*target, [call](Args...) { call(); });
  }
  void RemoveListener(Subscription id) { this->Unsubscribe(id); }
  void RemoveAllListeners() { this->Clear(); }
};

}  // namespace ht
