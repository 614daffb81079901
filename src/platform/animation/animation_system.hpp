#pragma once
// The engine service that advances animators and clip players once per frame, after due
// routines resumed (Phase::Animation). Components enter its lists when switched on and leave
// them when switched off, so a frame costs the live animators only.

#include <set>
#include <string>
#include <string_view>

#include "platform/animation/animation_clip_player.hpp"
#include "platform/animation/animator.hpp"
#include "platform/animation/live_list.hpp"
#include "platform/engine.hpp"

namespace ht {

class AnimationSystem : public EngineService {
 public:
  explicit AnimationSystem(Engine& engine);

  /// Advances every live animator, then every live clip player, by `seconds` of game time.
  /// A paused game (0 seconds) holds them all: no state changes and no state-enter calls.
  void Advance(float seconds);

  size_t animator_count() const { return animators_.size(); }
  size_t clip_player_count() const { return players_.size(); }

  /// The service of the current engine.
  static AnimationSystem& Get();

 private:
  friend class Animator;
  friend class Animation;

  void Add(Animator& a) { animators_.Add(a); }
  void Remove(Animator& a) { animators_.Remove(a); }
  void Add(Animation& p) { players_.Add(p); }
  void Remove(Animation& p) { players_.Remove(p); }
  /// True the first time `key` is seen: content faults warn once, not once per frame.
  bool FirstTime(std::string_view key);

  Engine& engine_;
  LiveList<Animator> animators_;
  LiveList<Animation> players_;
  std::set<std::string, std::less<>> warned_;
};

}  // namespace ht
