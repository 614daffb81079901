#include "platform/animation/animation_system.hpp"

namespace ht {

AnimationSystem::AnimationSystem(Engine& engine)
    : engine_(engine), animators_(&Animator::live_slot_), players_(&Animation::live_slot_) {
  engine_.AddSystem(Phase::Animation,
                    [this] { Advance(static_cast<float>(engine_.clock().delta())); });
}

AnimationSystem& AnimationSystem::Get() { return Engine::current().Service<AnimationSystem>(); }

void AnimationSystem::Advance(float seconds) {
  if (seconds <= 0) return;
  animators_.Walk([seconds](Animator& a) { a.Advance(seconds); });
  players_.Walk([seconds](Animation& p) { p.Advance(seconds); });
}

bool AnimationSystem::FirstTime(std::string_view key) {
  if (warned_.count(key)) return false;
  warned_.emplace(key);
  return true;
}

}  // namespace ht
