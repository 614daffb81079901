/*
 * Holds named clips and one playback position, a clip index plus seconds, which Play sets, Advance
 * moves and Stop clears. OnEnable registers the component with AnimationSystem, whose walk calls
 * Advance; OnDisable stops the clip and unregisters it.
 */
#include "platform/animation/animation_clip_player.hpp"

#include "platform/animation/animation_system.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht {

void Animation::AddClip(std::string name, float length, bool loop) {
  // Must run before the next line, which moves the name away.
  if (clip.empty()) clip = name;
  AnimationClip c{std::move(name), length < 0 ? 0 : length, loop};
  if (const int i = Find(c.name); i >= 0) {
    // Replacing in place keeps every index, so playing_ still points at the same entry and time_
    // carries on.
    clips_[static_cast<size_t>(i)] = std::move(c);
  } else {
    clips_.push_back(std::move(c));
  }
}

int Animation::Find(std::string_view name) const {
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i].name == name) return static_cast<int>(i);
  return -1;
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
  const int i = Find(name);
  return i >= 0 ? &clips_[static_cast<size_t>(i)] : nullptr;
}

bool Animation::Play() {
  if (clip.empty()) {
    Log::Warning("Animation on \"{}\" has no default clip to play", gameObject().name());
    return false;
  }
  return Play(clip);
}

bool Animation::Play(std::string_view name) {
  const int i = Find(name);
  if (i < 0) {
    Log::Warning("Animation on \"{}\" has no clip \"{}\"", gameObject().name(), name);
    return false;
  }
  playing_ = i;
  time_ = 0;
  return true;
}

void Animation::Stop() {
  playing_ = -1;
  time_ = 0;
}

bool Animation::IsPlaying(std::string_view name) const {
  return playing_ >= 0 && clips_[static_cast<size_t>(playing_)].name == name;
}

std::string_view Animation::playingClip() const {
  return playing_ >= 0 ? std::string_view(clips_[static_cast<size_t>(playing_)].name) : "";
}

float Animation::normalizedTime() const {
  if (playing_ < 0) return 0;
  const float length = clips_[static_cast<size_t>(playing_)].length;
  // A zero-length clip reads as finished. Looping time is not wrapped: 2.5 s into a 2 s loop gives
  // 1.25.
  return length > 0 ? time_ / length : 1;
}

void Animation::OnEnable() {
  if (!registered_) {
    AnimationSystem::Get().Add(*this);
    registered_ = true;
  }
  // A clip started while switched off is kept, and a default name without a clip is passed over
  // without Play's warning.
  if (playAutomatically && !isPlaying() && !clip.empty() && Find(clip) >= 0) Play(clip);
}

void Animation::OnDisable() {
  Stop();
  if (registered_) {
    AnimationSystem::Get().Remove(*this);
    registered_ = false;
  }
}

void Animation::Advance(float seconds) {
  if (playing_ < 0) return;
  const AnimationClip& c = clips_[static_cast<size_t>(playing_)];
  time_ += seconds * speed;
  // A negative speed runs back to the start and holds there.
  if (time_ < 0) time_ = 0;
  if (!c.loop && time_ >= c.length) Stop();
}

}  // namespace ht
