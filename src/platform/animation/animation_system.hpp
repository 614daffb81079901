#pragma once
// The engine service that advances animators and clip players once per frame, after due
// routines resumed (Phase::Animation). Components enter its lists when switched on and leave
// them when switched off; an animator with nothing to decide leaves the walked list until
// something changes or a timed wake-up is due, so a frame costs only the animators that move.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

  /// Animators switched on.
  size_t animator_count() const { return live_animators_; }
  /// Animators evaluated in the next frame.
  size_t awake_animator_count() const { return animators_.size(); }
  size_t clip_player_count() const { return players_.size(); }
  /// Seconds of game time animators have advanced by since the engine started.
  double clock() const { return clock_; }

  /// The service of the current engine.
  static AnimationSystem& Get();

 private:
  friend class Animator;
  friend class Animation;

  void Add(Animator& a) { animators_.Add(a); }
  void Remove(Animator& a) { animators_.Remove(a); }
  /// Puts `a` back in the walked list in the first frame whose clock reaches `due`.
  void WakeAt(Animator& a, double due);
  void Add(Animation& p) { players_.Add(p); }
  void Remove(Animation& p) { players_.Remove(p); }
  /// True the first time `key` is seen: content faults warn once, not once per frame.
  bool FirstTime(std::string_view key);

  struct Wake {
    double due;
    uint64_t seq;  // equal times wake in the order asked
    Animator* animator;
    RefId id;
    uint32_t ticket;  // the animator's ticket when asked; a later one cancels this
    bool operator>(const Wake& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };

  Engine& engine_;
  double clock_ = 0;
  size_t live_animators_ = 0;
  LiveList<Animator> animators_;  // awake
  LiveList<Animation> players_;
  std::vector<Wake> wakes_;  // a heap, soonest first
  uint64_t wake_seq_ = 0;
  std::set<std::string, std::less<>> warned_;
};

}  // namespace ht
