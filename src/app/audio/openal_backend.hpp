#pragma once
// The OpenAL Soft back end of AudioSource. Sounds are not placed in the world: every source is
// listener-relative at the origin, so a mono clip plays centred. Each clip's PCM is uploaded once;
// one-shots share a fixed pool of voices, and each AudioSource that plays a main sound gets a
// voice of its own.
//
// No sound device is not an error: CreateOpenALBackend says so once on stderr and hands back the
// null back end, and the game goes on silent.

#include <memory>

#include "platform/audio/audio.hpp"

namespace ht {

class OpenALLoopbackBackend;

class OpenALBackend : public AudioBackend {
 public:
  /// Voices shared by every one-shot; the oldest is cut off when all are busy.
  static constexpr int kOneShotVoices = 32;
  /// Voices for main sounds; past this a stopped one is handed to the next source.
  static constexpr int kMainVoices = 64;

  ~OpenALBackend() override;
  OpenALBackend(const OpenALBackend&) = delete;
  OpenALBackend& operator=(const OpenALBackend&) = delete;

  void Play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop,
            uint32_t source) override;
  void PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volume,
                   uint32_t source) override;
  void Stop(uint32_t source) override;

  /// Voices sounding now (main and one-shot).
  int playing_voices() const;
  /// Clips uploaded so far.
  int uploaded_clips() const;

 protected:
  struct State;
  explicit OpenALBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;

  void Start(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop, uint32_t source,
             bool oneShot);

  friend std::unique_ptr<AudioBackend> CreateOpenALBackend();
  friend std::unique_ptr<OpenALLoopbackBackend> CreateOpenALLoopbackBackend(int frequency);
};

/// A back end on the ALC_SOFT_loopback device: nothing reaches a speaker; the mix is pulled
/// with RenderSamples (tests, offline capture).
class OpenALLoopbackBackend : public OpenALBackend {
 public:
  static constexpr int kChannels = 2;

  /// Mixes the next `frames` frames into `out`: interleaved stereo float, so frames × 2 values.
  void RenderSamples(float* out, int frames);
  int frequency() const { return frequency_; }

  ~OpenALLoopbackBackend() override;

 private:
  OpenALLoopbackBackend(std::unique_ptr<State> state, int frequency);
  int frequency_;

  friend std::unique_ptr<OpenALLoopbackBackend> CreateOpenALLoopbackBackend(int frequency);
};

/// The default output device's back end, or the null back end (after one stderr line) when no
/// device or context can be had.
std::unique_ptr<AudioBackend> CreateOpenALBackend();

/// A loopback back end mixing stereo float at `frequency` samples per second; null (with a
/// warning in the log) when the OpenAL library has no ALC_SOFT_loopback or refuses the format.
std::unique_ptr<OpenALLoopbackBackend> CreateOpenALLoopbackBackend(int frequency);

}  // namespace ht
