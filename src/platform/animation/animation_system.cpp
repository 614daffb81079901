/*
 * Adds each frame's seconds to a running clock, returns animators with a due wake-up to the walked
 * list, then advances awake animators and after them the clip players. Animators get two clock
 * readings to work out their own time, clip players just the seconds.
 */
#include "platform/animation/animation_system.hpp"

#include <algorithm>
#include <functional>

namespace ht {

AnimationSystem::AnimationSystem(Engine& engine)
    : engine_(engine), animators_(&Animator::live_slot_), players_(&Animation::live_slot_) {
  engine_.AddSystem(Phase::Animation,
                    [this] { Advance(static_cast<float>(engine_.clock().delta())); });
}

AnimationSystem& AnimationSystem::Get() { return Engine::current().Service<AnimationSystem>(); }

void AnimationSystem::Advance(float seconds) {
  if (seconds <= 0) return;
  const double before = clock_;
  clock_ += seconds;
  // Woken animators join this frame's walk: their state ends in it.
  while (!wakes_.empty() && wakes_.front().due <= clock_) {
    std::pop_heap(wakes_.begin(), wakes_.end(), std::greater<Wake>());
    const Wake w = wakes_.back();
    wakes_.pop_back();
    // The id is checked before the pointer is used, as the animator may be gone. Cancelled
    // wake-ups stay in the heap until due and are dropped here.
    if (!RefRegistry::Alive(w.id)) continue;
    Animator& a = *w.animator;
    if (a.wake_ticket_ != w.ticket || !a.registered_ || a.awake_) continue;
    a.awake_ = true;
    animators_.Add(a);
  }
  animators_.Walk([before, now = clock_](Animator& a) { a.Advance(before, now); });
  players_.Walk([seconds](Animation& p) { p.Advance(seconds); });
}

void AnimationSystem::WakeAt(Animator& a, double due) {
  wakes_.push_back({due, wake_seq_++, &a, a.ref_id(), a.wake_ticket_});
  // With greater, the standard heap keeps the soonest wake-up in front.
  std::push_heap(wakes_.begin(), wakes_.end(), std::greater<Wake>());
}

bool AnimationSystem::FirstTime(std::string_view key) {
  if (warned_.count(key)) return false;
  warned_.emplace(key);
  return true;
}

}  // namespace ht
