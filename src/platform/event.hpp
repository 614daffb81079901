#pragma once
// Multicast events: handlers run in subscription order. A handler added while the event is being
// raised waits for the next raise; one removed during a raise is not called after its removal.
// Handlers stay in subscription order, so a removal finds its handler by halving (thousands of
// creatures each hold a subscription), and the list closes up once half of it is holes.

#include <algorithm>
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
    const auto it = std::lower_bound(handlers_.begin(), handlers_.end(), id,
                                     [](const Handler& h, Subscription s) { return h.id < s; });
    if (it != handlers_.end() && it->id == id && it->live) Drop(*it);
    Compact();
  }
  void Clear() {
    for (Handler& h : handlers_)
      if (h.live) Drop(h);
    Compact();
  }

  void Invoke(Args... args) {
    ++raising_;
    const size_t n = handlers_.size();
    for (size_t i = 0; i < n; ++i) {
      Handler& h = handlers_[i];
      if (!h.live) continue;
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
  /// Room for `more` subscriptions past the ones there are.
  void Reserve(size_t more) { handlers_.reserve(handlers_.size() + more); }

  size_t size() const {
    size_t n = 0;
    for (const Handler& h : handlers_)
      if (h.live && (!h.owned || RefRegistry::Alive(h.owner))) ++n;
    return n;
  }

 private:
  struct Handler {
    Subscription id;  // ascending through the list
    std::function<void(Args...)> fn;
    RefId owner;
    bool owned;
    bool live = true;
  };
  Subscription Add(std::function<void(Args...)> fn, RefId owner, bool owned) {
    const Subscription id = ++next_id_;
    handlers_.push_back({id, std::move(fn), owner, owned, true});
    return id;
  }
  void Drop(Handler& h) {
    h.live = false;
    h.fn = nullptr;  // what it holds goes now; a raise under way runs its own copy
    ++dropped_;
  }
  void Compact() {
    if (raising_ > 0 || dropped_ == 0 || 2 * dropped_ < handlers_.size()) return;
    std::erase_if(handlers_, [](const Handler& h) { return !h.live; });
    dropped_ = 0;
  }

  std::vector<Handler> handlers_;
  Subscription next_id_ = 0;
  int raising_ = 0;
  size_t dropped_ = 0;  // handlers not live, still in the list
};

}  // namespace ht
