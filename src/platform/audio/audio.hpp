#pragma once
// Sound: clips registered by resource path ("sounds/…"), sources that play them, and the back
// end that makes them heard. The null back end (headless runs, tests) only records what was
// asked of it; the window's OpenAL back end plugs in through AudioSystem::SetBackend.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace ht {

struct AudioClip {
  std::string name;
  float length = 0;  ///< seconds
  /// Optional PCM data, interleaved, signed 16 bit; empty for clips a back end loads itself.
  std::vector<int16_t> samples;
  int channels = 0;
  int frequency = 0;  ///< samples per second per channel

  /// A clip of PCM data; its length follows from the sample count.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<int16_t> samples,
                                                int channels, int frequency);
};

/// What actually makes sound. Sources are told apart by ids the AudioSystem hands out.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  /// Plays `clip` as the source's main sound, replacing the one it played.
  virtual void Play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop,
                    uint32_t source) = 0;
  /// Plays `clip` once over whatever the source plays.
  virtual void PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volume,
                           uint32_t source) = 0;
  /// Silences everything the source plays.
  virtual void Stop(uint32_t source) = 0;
};

/// Plays nothing and remembers the last requests, for headless runs and tests.
class NullAudioBackend : public AudioBackend {
 public:
  struct Request {
    std::string clip;
    float volume = 1;
    bool loop = false;
    bool oneShot = false;
    uint32_t source = 0;
  };
  /// Requests kept; older ones are dropped so a long headless run stays small.
  static constexpr size_t kKept = 256;

  void Play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop,
            uint32_t source) override;
  void PlayOneShot(const std::shared_ptr<const AudioClip>& clip, float volume,
                   uint32_t source) override;
  void Stop(uint32_t source) override;

  const std::deque<Request>& played() const { return played_; }
  const std::deque<uint32_t>& stopped() const { return stopped_; }
  /// Every play request since the start, dropped ones included.
  uint64_t play_count() const { return play_count_; }

 private:
  std::deque<Request> played_;
  std::deque<uint32_t> stopped_;
  uint64_t play_count_ = 0;
};

/// The engine's clip registry and back end.
class AudioSystem : public EngineService {
 public:
  explicit AudioSystem(Engine& engine);

  /// Makes `clip` loadable at `path` (content does this for "sounds/…"); replaces an earlier one.
  void Register(std::string path, std::shared_ptr<const AudioClip> clip);
  /// The clip at `path`, or null with one warning per missing path.
  std::shared_ptr<const AudioClip> Find(std::string_view path);
  bool Has(std::string_view path) const { return clips_.count(path) > 0; }
  /// Through the current engine: AudioSystem::Load("sounds/hit").
  static std::shared_ptr<const AudioClip> Load(std::string_view path);
  static AudioSystem& Get();

  AudioBackend& backend() { return *backend_; }
  /// Installs a back end (the front end's OpenAL one, or a test's) and returns it.
  template <class B>
  B& SetBackend(std::unique_ptr<B> backend) {
    B& ref = *backend;
    backend_ = std::move(backend);
    return ref;
  }

  uint32_t NewSourceId() { return ++last_source_; }

 private:
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
  std::set<std::string, std::less<>> missing_;
  std::unique_ptr<AudioBackend> backend_;
  uint32_t last_source_ = 0;
};

/// Plays clips on an object. A sound lasts its clip's length of game time unless it loops;
/// a new Play cuts off the sound still playing.
class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1;  ///< 0..1
  bool loop = false;
  /// Play `clip` whenever the source is switched on (when it has one).
  bool playOnAwake = true;

  /// Plays `clip` from its start. Without a clip, or on a switched-off source, warns and plays
  /// nothing.
  void Play();
  /// Plays `oneShot` once at volume × volumeScale over the main sound; `clip` is unchanged.
  void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
  /// Silences the main sound and every one-shot.
  void Stop();
  /// A main sound or a one-shot is still playing (game time).
  bool isPlaying() const;

  uint32_t source_id() const { return id_; }

  void OnEnable() override;
  /// Switching a source off stops it.
  void OnDisable() override;

 private:
  bool CanPlay(const AudioClip* c, const char* what);
  uint32_t Id();

  uint32_t id_ = 0;
  bool playing_ = false;
  bool playing_loop_ = false;  // `loop` as it was when the main sound started
  double main_end_ = 0;        // game seconds
  double one_shot_end_ = 0;    // game seconds; the latest one-shot's end
};

}  // namespace ht
