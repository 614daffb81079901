#include "platform/ref.hpp"

namespace ht {

RefId RefRegistry::Acquire() {
  if (!free_.empty()) {
    const uint32_t slot = free_.back();
    free_.pop_back();
    return {slot, generations_[slot]};
  }
  generations_.push_back(1);
  return {static_cast<uint32_t>(generations_.size() - 1), 1};
}

void RefRegistry::Release(RefId id) {
  if (!Alive(id)) return;
  uint32_t& g = generations_[id.slot];
  g = g + 1 == 0 ? 1 : g + 1;  // skip 0 on wrap-around: it must never be live
  free_.push_back(id.slot);
}

}  // namespace ht
