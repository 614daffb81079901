/*
 * Sources check a request, clamp its volume and pass it to the installed back end under their own
 * id, while working out from the game clock when the sound will end. Whether a source is playing
 * is therefore answered from those end times, without asking the back end. Clips are shared by
 * pointer and looked up by path in the current engine's registry.
 */
#include "platform/audio/audio.hpp"

#include <algorithm>

#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht {

namespace {

double Now() { return Engine::current().clock().now(); }

template <class T>
void Keep(std::deque<T>& list, T item) {
  list.push_back(std::move(item));
  // Trimming after each push holds the list at kKept entries: the 257th pushes out the oldest.
  if (list.size() > NullAudioBackend::kKept) list.pop_front();
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<int16_t> samples,
                                                  int channels, int frequency) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->channels = channels;
  clip->frequency = frequency;
  // 44100 samples in 2 channels at 22050 per second last 1 second. A zero channel count or
  // frequency leaves the length 0 instead of dividing by it. The count must be read before the
  // samples are moved away below.
  if (channels > 0 && frequency > 0)
    clip->length = static_cast<float>(static_cast<double>(samples.size()) / channels / frequency);
  clip->samples = std::move(samples);
  return clip;
}

// --- null back end --------------------------------------------------------------------------

void NullAudioBackend::Play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop,
                            uint32_t source) {
  ++play_count_;
  Keep(played_, Request{clip ? clip->name : std::string(), volume, loop, false, source});
}

void NullAudioBackend::PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volume,
                                   uint32_t source) {
  ++play_count_;
  Keep(played_, Request{clip ? clip->name : std::string(), volume, false, true, source});
}

void NullAudioBackend::Stop(uint32_t source) { Keep(stopped_, source); }

// --- system ---------------------------------------------------------------------------------

AudioSystem::AudioSystem(Engine&) : backend_(std::make_unique<NullAudioBackend>()) {}

AudioSystem& AudioSystem::Get() { return Engine::current().Service<AudioSystem>(); }

void AudioSystem::Register(std::string path, std::shared_ptr<const AudioClip> clip) {
  // Erased before `path` is moved from; a path that still yields no clip later will warn again.
  missing_.erase(path);
  clips_.insert_or_assign(std::move(path), std::move(clip));
}

std::shared_ptr<const AudioClip> AudioSystem::Find(std::string_view path) {
  auto it = clips_.find(path);
  // A path registered with a null clip counts as missing here, although Has reports it.
  if (it != clips_.end() && it->second) return it->second;
  if (!missing_.count(path)) {
    missing_.emplace(path);
    Log::Warning("No audio clip at \"{}\"", path);
  }
  return nullptr;
}

std::shared_ptr<const AudioClip> AudioSystem::Load(std::string_view path) {
  return Get().Find(path);
}

// --- source ---------------------------------------------------------------------------------

uint32_t AudioSource::Id() {
  // Zero means no id yet; NewSourceId counts up from 1, so a source draws one at its first
  // accepted request.
  if (id_ == 0) id_ = AudioSystem::Get().NewSourceId();
  return id_;
}

bool AudioSource::CanPlay(const AudioClip* c, const char* what) {
  if (!c) {
    Log::Warning("AudioSource on \"{}\": {} without a clip", gameObject().name(), what);
    return false;
  }
  if (!isActiveAndEnabled()) {
    Log::Warning("AudioSource on \"{}\" is switched off; {} ignored", gameObject().name(), what);
    return false;
  }
  return true;
}

void AudioSource::Play() {
  if (!CanPlay(clip.get(), "Play")) return;
  const float v = std::clamp(volume, 0.0f, 1.0f);
  AudioSystem::Get().backend().Play(clip, v, loop, Id());
  playing_ = true;
  playing_loop_ = loop;
  main_end_ = Now() + clip->length;
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  if (!CanPlay(oneShot.get(), "PlayOneShot")) return;
  const float v = std::clamp(volume * volumeScale, 0.0f, 1.0f);
  AudioSystem::Get().backend().PlayOneShot(oneShot, v, Id());
  // Overlapping one-shots share one end time, the latest: 3 seconds begun at 10 and 1 second begun
  // at 11 leave it at 13.
  one_shot_end_ = std::max(one_shot_end_, Now() + oneShot->length);
}

void AudioSource::Stop() {
  // Must be read before the fields below are cleared, since isPlaying works from them.
  const bool was = isPlaying();
  playing_ = false;
  one_shot_end_ = 0;
  if (was) AudioSystem::Get().backend().Stop(Id());
}

bool AudioSource::isPlaying() const {
  if (!playing_ && one_shot_end_ <= 0) return false;
  const double now = Now();
  // playing_ stays set when a sound runs out, so main_end_ decides unless the sound loops.
  return (playing_ && (playing_loop_ || now < main_end_)) || now < one_shot_end_;
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace ht
