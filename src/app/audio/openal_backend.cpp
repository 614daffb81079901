#include "app/audio/openal_backend.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
// The browser's OpenAL (Web Audio) has no extensions: no loopback device, no ALSA to quieten.
using LPALCRENDERSAMPLESSOFT = void (*)(ALCdevice*, ALCvoid*, ALCsizei);
#else
#include <AL/alext.h>
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/log.hpp"

namespace ht {

struct OpenALBackend::State {
  struct Upload {
    std::shared_ptr<const AudioClip> clip;  // held so the key's address is never reused
    ALuint buffer = 0;                      // 0: the clip has no PCM this back end can play
  };
  struct Voice {
    ALuint id = 0;
    uint32_t owner = 0;    // AudioSource id; 0 = free
    uint64_t started = 0;  // play order, to find the oldest
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;  // loopback only
  std::unordered_map<const AudioClip*, Upload> uploads;
  std::vector<Voice> pool;
  std::unordered_map<uint32_t, Voice> mains;
  uint64_t plays = 0;
  bool warned_voices = false;

  State(ALCdevice* d, ALCcontext* c) : device(d), context(c) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    if (context) {
      MakeCurrent();
      for (Voice& v : pool) Release(v.id);
      for (auto& [id, v] : mains) Release(v.id);
      for (auto& [clip, u] : uploads)
        if (u.buffer) alDeleteBuffers(1, &u.buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  // Several back ends may live at once (a test's loopback beside the game's device).
  void MakeCurrent() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  static void Release(ALuint id) {
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
  }

  /// A new listener-relative voice at the origin; 0 when OpenAL has none left.
  ALuint NewVoice() {
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR) {
      if (!warned_voices) {
        warned_voices = true;
        Log::Warning("OpenAL: out of voices; some sounds are dropped");
      }
      return 0;
    }
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(id, AL_POSITION, 0, 0, 0);
    return id;
  }

  static bool Sounding(ALuint id) {
    ALint state = AL_STOPPED;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  /// The clip's buffer, uploaded on first use; 0 (warned once) for a clip without 16-bit PCM.
  ALuint BufferOf(const std::shared_ptr<const AudioClip>& clip) {
    auto it = uploads.find(clip.get());
    if (it != uploads.end()) return it->second.buffer;
    Upload u{clip, 0};
    const AudioClip& c = *clip;
    const ALenum format = c.channels == 1   ? AL_FORMAT_MONO16
                          : c.channels == 2 ? AL_FORMAT_STEREO16
                                            : 0;
    if (format == 0 || c.frequency <= 0 || c.samples.empty()) {
      Log::Warning("OpenAL: clip \"{}\" has no playable samples ({} channels, {} Hz, {} samples)",
                   c.name, c.channels, c.frequency, c.samples.size());
    } else {
      alGetError();
      alGenBuffers(1, &u.buffer);
      alBufferData(u.buffer, format, c.samples.data(),
                   static_cast<ALsizei>(c.samples.size() * sizeof(int16_t)), c.frequency);
      if (alGetError() != AL_NO_ERROR) {
        Log::Warning("OpenAL: could not upload clip \"{}\"", c.name);
        if (u.buffer) alDeleteBuffers(1, &u.buffer);
        u.buffer = 0;
      }
    }
    return uploads.emplace(clip.get(), std::move(u)).first->second.buffer;
  }

  /// The voice of `owner`'s main sound: its own, a new one, or a silent one taken from
  /// another source once kMainVoices exist.
  Voice* MainVoice(uint32_t owner) {
    auto it = mains.find(owner);
    if (it != mains.end()) return &it->second;
    ALuint id = 0;
    if (static_cast<int>(mains.size()) < kMainVoices) {
      id = NewVoice();
    } else {
      for (auto m = mains.begin(); m != mains.end(); ++m) {
        if (Sounding(m->second.id)) continue;
        id = m->second.id;
        mains.erase(m);
        break;
      }
      if (id == 0 && !warned_voices) {
        warned_voices = true;
        Log::Warning("OpenAL: every main-sound voice is busy; some sounds are dropped");
      }
    }
    if (id == 0) return nullptr;
    return &mains.emplace(owner, Voice{id, owner, 0}).first->second;
  }

  /// A free one-shot voice, or the one that started longest ago.
  Voice* OneShotVoice() {
    Voice* oldest = nullptr;
    for (Voice& v : pool) {
      if (!Sounding(v.id)) return &v;
      if (!oldest || v.started < oldest->started) oldest = &v;
    }
    return oldest;
  }

  void Start(Voice& v, ALuint buffer, float volume, bool loop, uint32_t owner) {
    alSourceStop(v.id);
    alSourcei(v.id, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(v.id, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
    alSourcei(v.id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    v.owner = owner;
    v.started = ++plays;
    alSourcePlay(v.id);
  }
};

OpenALBackend::OpenALBackend(std::unique_ptr<State> state) : state_(std::move(state)) {
  state_->MakeCurrent();
  state_->pool.reserve(kOneShotVoices);
  for (int i = 0; i < kOneShotVoices; ++i) {
    const ALuint id = state_->NewVoice();
    if (id == 0) break;
    state_->pool.push_back({id, 0, 0});
  }
}

OpenALBackend::~OpenALBackend() = default;

void OpenALBackend::Play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop,
                         uint32_t source) {
  Start(clip, volume, loop, source, false);
}

void OpenALBackend::PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volume,
                                uint32_t source) {
  Start(clip, volume, false, source, true);
}

void OpenALBackend::Start(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop,
                          uint32_t source, bool oneShot) {
  if (!clip) return;
  State& s = *state_;
  s.MakeCurrent();
  const ALuint buffer = s.BufferOf(clip);
  if (buffer == 0) return;
  // A source's own voice, or one of the shared voices that overlapping shots take in turn.
  if (State::Voice* v = oneShot ? s.OneShotVoice() : s.MainVoice(source))
    s.Start(*v, buffer, volume, loop, source);
}

void OpenALBackend::Stop(uint32_t source) {
  State& s = *state_;
  s.MakeCurrent();
  if (auto it = s.mains.find(source); it != s.mains.end()) alSourceStop(it->second.id);
  for (State::Voice& v : s.pool) {
    if (v.owner != source) continue;
    alSourceStop(v.id);
    v.owner = 0;
  }
}

int OpenALBackend::playing_voices() const {
  state_->MakeCurrent();
  int n = 0;
  for (const State::Voice& v : state_->pool) n += State::Sounding(v.id) ? 1 : 0;
  for (const auto& [id, v] : state_->mains) n += State::Sounding(v.id) ? 1 : 0;
  return n;
}

int OpenALBackend::uploaded_clips() const {
  int n = 0;
  for (const auto& [clip, u] : state_->uploads) n += u.buffer != 0 ? 1 : 0;
  return n;
}

OpenALLoopbackBackend::OpenALLoopbackBackend(std::unique_ptr<State> state, int frequency)
    : OpenALBackend(std::move(state)), frequency_(frequency) {}

OpenALLoopbackBackend::~OpenALLoopbackBackend() = default;

void OpenALLoopbackBackend::RenderSamples(float* out, int frames) {
  if (frames <= 0) return;
  state_->render(state_->device, out, frames);
}

namespace {

#ifndef __EMSCRIPTEN__
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

/// Opening the default device on a machine without one makes ALSA and OpenAL Soft print a dozen
/// lines of their own; the one line below says all a player needs. ALSA's messages go through
/// a handler of the library that OpenAL loads, so it is set on that same library.
void QuietenSoundDrivers() {
#ifndef __EMSCRIPTEN__
  // OpenAL Soft reads its log level from the environment; a user's own setting wins.
  ::setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) alsa = ::dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaError);
    // Kept open: OpenAL may load it again, and the handler must stay in place.
#endif
}

}  // namespace

std::unique_ptr<AudioBackend> CreateOpenALBackend() {
  QuietenSoundDrivers();
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
  if (!context) {
    if (device) alcCloseDevice(device);
    std::fputs("hordetown: no sound device; playing silently\n", stderr);
    return std::make_unique<NullAudioBackend>();
  }
  auto state = std::make_unique<OpenALBackend::State>(device, context);
  return std::unique_ptr<AudioBackend>(new OpenALBackend(std::move(state)));
}

namespace {

// alcGetProcAddress hands functions back as object pointers.
template <class Fn>
Fn Proc(ALCdevice* device, const char* name) {
  return reinterpret_cast<Fn>(alcGetProcAddress(device, name));
}

}  // namespace

std::unique_ptr<OpenALLoopbackBackend> CreateOpenALLoopbackBackend(int frequency) {
#ifdef __EMSCRIPTEN__
  static_cast<void>(frequency);
  Log::Warning("OpenAL: no ALC_SOFT_loopback");
  return nullptr;
#else
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    Log::Warning("OpenAL: no ALC_SOFT_loopback");
    return nullptr;
  }
  const auto open = Proc<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
  const auto supported =
      Proc<LPALCISRENDERFORMATSUPPORTEDSOFT>(nullptr, "alcIsRenderFormatSupportedSOFT");
  const auto render = Proc<LPALCRENDERSAMPLESSOFT>(nullptr, "alcRenderSamplesSOFT");
  if (!open || !supported || !render) {
    Log::Warning("OpenAL: ALC_SOFT_loopback functions are missing");
    return nullptr;
  }
  ALCdevice* device = open(nullptr);
  if (!device) {
    Log::Warning("OpenAL: could not open the loopback device");
    return nullptr;
  }
  if (supported(device, frequency, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
    Log::Warning("OpenAL: loopback refuses stereo float at {} Hz", frequency);
    alcCloseDevice(device);
    return nullptr;
  }
  const ALCint attributes[] = {
      ALC_FREQUENCY,  frequency, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
      ALC_FLOAT_SOFT, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context) {
    Log::Warning("OpenAL: could not create a loopback context");
    alcCloseDevice(device);
    return nullptr;
  }
  auto state = std::make_unique<OpenALBackend::State>(device, context);
  state->render = render;
  return std::unique_ptr<OpenALLoopbackBackend>(
      new OpenALLoopbackBackend(std::move(state), frequency));
#endif
}

}  // namespace ht
