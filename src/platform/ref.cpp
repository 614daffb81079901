#include "platform/ref.hpp"

namespace ht {

namespace {

uint32_t NextSerial() {
  static uint32_t last = 0;  // main thread only
  last = last + 1 == 0 ? 1 : last + 1;
  return last;
}

}  // namespace

RefRegistry::RefRegistry() : serial_(NextSerial()), previous_(current_) { current_ = this; }

RefRegistry::~RefRegistry() {
  if (current_ == this) current_ = previous_;
}

RefRegistry& RefRegistry::current() {
  // The process's own table: never freed, since objects may outlive static destructors.
  if (!current_) new RefRegistry;
  return *current_;
}

RefId RefRegistry::AcquireHere() {
  if (!free_.empty()) {
    const uint32_t slot = free_.back();
    free_.pop_back();
    return {slot, generations_[slot], serial_};
  }
  generations_.push_back(1);
  return {static_cast<uint32_t>(generations_.size() - 1), 1, serial_};
}

void RefRegistry::ReleaseHere(RefId id) {
  if (id.table != serial_ || id.slot >= generations_.size() ||
      generations_[id.slot] != id.generation)
    return;
  uint32_t& g = generations_[id.slot];
  g = g + 1 == 0 ? 1 : g + 1;  // skip 0 on wrap-around: it must never be live
  free_.push_back(id.slot);
}

}  // namespace ht
