#pragma once
// The simple clip player: named clips with a length, one playing at a time from its start,
// advanced by game time (a paused game holds it). The renderer reads the playing clip and its
// normalized time to move what the clip moves (the floating "+1" text, for instance).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"

namespace ht {

struct AnimationClip {
  std::string name;
  float length = 1;  ///< seconds
  bool loop = false;
};

class Animation : public Component {
 public:
  /// The default clip, played by Play(). The first clip added becomes it when it is empty.
  std::string clip;
  /// Play the default clip whenever the component is switched on and nothing plays.
  bool playAutomatically = true;
  /// Multiplies the game time the clip advances by.
  float speed = 1;

  /// Adds a clip, or replaces the one of the same name.
  void AddClip(std::string name, float length, bool loop = false);
  const AnimationClip* GetClip(std::string_view name) const;
  int GetClipCount() const { return static_cast<int>(clips_.size()); }

  /// Plays the default clip from its start. False (with a warning) when there is none.
  bool Play();
  /// Plays the named clip from its start, stopping any other. False (with a warning) when there
  /// is no such clip. Works on a switched-off object too: the clip runs once it is switched on.
  bool Play(std::string_view name);
  void Stop();

  bool isPlaying() const { return playing_ >= 0; }
  bool IsPlaying(std::string_view name) const;
  /// The playing clip (empty when stopped) and how far it is, 0..1 (cycles for a looping clip).
  std::string_view playingClip() const;
  float normalizedTime() const;

  void OnEnable() override;
  /// Switching off stops the clip.
  void OnDisable() override;

 private:
  friend class AnimationSystem;
  void Advance(float seconds);
  int Find(std::string_view name) const;

  std::vector<AnimationClip, ObjectHeapAllocator<AnimationClip>>
      clips_;         // pooled, as its object is
  int playing_ = -1;  // index into clips_
  float time_ = 0;    // seconds into the playing clip
  bool registered_ = false;
  uint32_t live_slot_ = 0;
};

}  // namespace ht
