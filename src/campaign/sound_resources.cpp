/*
 * Loads a clip by name and plays it through one audio source, reused from call to call.
 */
#include "campaign/sound_resources.hpp"

#include "platform/audio/audio.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht::campaign {

void soundResources::play(const std::string& str) {
  clip = AudioSystem::Load("sounds/" + str);
  PlayAudioClip();
}

void soundResources::PlayAudioClip() {
  // With no clip the source is left alone and keeps what it was playing.
  if (!clip) {
    Log::Error("1");
    return;
  }
  AudioSource* source = GetComponent<AudioSource>();
  if (!source) source = gameObject().AddComponent<AudioSource>();
  source->clip = clip;
  source->Play();
}

}  // namespace ht::campaign
