#pragma once
// Multicast events: handlers run in subscription order. A handler added while the event is being
// raised waits for the next raise; one removed during a raise is not called after its removal.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ref.hpp"

namespace ht {

using Subscription = uint64_t;

template <class... Args>
class Event {
 public:
  Subscription Subscribe(std::function<void(Args...)> fn) { return Add(std::move(fn), {}, false); }
  /// The handler is dropped by itself once `owner` has been removed from the scene.
  Subscription Subscribe(const Object& owner, std::function<void(Args...)> fn) {
    return Add(std::move(fn), owner.ref_id(), true);
  }
  void Unsubscribe(Subscription id) {
    for (Handler& h : handlers_)
      if (h.id == id) Drop(h);
    Compact();
  }
  void Clear() {
    for (Handler& h : handlers_) Drop(h);
    Compact();
  }

  void Invoke(Args... args) {
    ++raising_;
    const size_t n = handlers_.size();
    for (size_t i = 0; i < n; ++i) {
      Handler& h = handlers_[i];
      if (h.id == 0) continue;
      if (h.owned && !RefRegistry::Alive(h.owner)) {
        Drop(h);
        continue;
      }
      // Copy: the handler may unsubscribe itself (or grow the list) while it runs.
      auto fn = h.fn;
      fn(args...);
    }
    --raising_;
    Compact();
  }
  void operator()(Args... args) { Invoke(args...); }

  size_t size() const {
    size_t n = 0;
    for (const Handler& h : handlers_)
      if (h.id != 0 && (!h.owned || RefRegistry::Alive(h.owner))) ++n;
    return n;
  }

 private:
  struct Handler {
    Subscription id;
    std::function<void(Args...)> fn;
    RefId owner;
    bool owned;
  };
  Subscription Add(std::function<void(Args...)> fn, RefId owner, bool owned) {
    const Subscription id = ++next_id_;
    handlers_.push_back({id, std::move(fn), owner, owned});
    return id;
  }
  void Drop(Handler& h) {
    h.id = 0;
    dirty_ = true;
  }
  void Compact() {
    if (raising_ > 0 || !dirty_) return;
    std::erase_if(handlers_, [](const Handler& h) { return h.id == 0; });
    dirty_ = false;
  }

  std::vector<Handler> handlers_;
  Subscription next_id_ = 0;
  int raising_ = 0;
  bool dirty_ = false;
};

}  // namespace ht
