#pragma once
// The game's sounds, synthesised at start-up (no sound files), and the director that plays them
// through its own AudioSource in answer to the game's events: round start and end, a creature
// joining or dying in the player's crowd, a team wiped out, the player's payout, a gun's shot,
// a UI press. The front end only provides the audio back end.

#include <memory>
#include <string_view>

#include "platform/audio/audio.hpp"
#include "platform/component.hpp"
#include "platform/event.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

/// Sample rate of every generated clip (mono, signed 16 bit).
inline constexpr int kGameSoundRate = 44100;

struct GameSoundSpec {
  const char* path;  ///< resource path in AudioSystem
  float seconds;     ///< clip length
};

/// Every generated clip with its length.
inline constexpr GameSoundSpec kGameSounds[] = {
    {"sounds/pop", 0.09f},          // a creature joins the player's crowd
    {"sounds/coin", 0.30f},         // the player's money goes up
    {"sounds/hit", 0.14f},          // a creature of the player's team dies
    {"sounds/shot", 0.18f},         // a military post fires near the camera
    {"sounds/round_start", 0.64f},  // rising arpeggio
    {"sounds/round_end", 0.96f},    // falling arpeggio and a held chord
    {"sounds/click", 0.03f},        // a UI button is released
    {"sounds/wipeout", 0.80f},      // a team is wiped out: a low boom under a falling horn
};

/// Synthesises the clip at `path` (one of kGameSounds); null for any other path.
std::shared_ptr<AudioClip> MakeGameSound(std::string_view path);

/// Registers every clip of kGameSounds in `audio`.
void RegisterGameSounds(AudioSystem& audio);

/// Plays the game's sounds as the game's events come. One lives in every scene; in a scene
/// without a match (the title screen) only presses are heard.
class GameSoundDirector : public Component {
 public:
  /// Shortest gap between two plays of the same clip, seconds of unscaled time, so a mass
  /// conversion or a dozen guns do not turn into noise.
  static constexpr double kPopGap = 0.06;
  static constexpr double kHitGap = 0.06;
  static constexpr double kShotGap = 0.08;
  static constexpr double kCoinGap = 0.10;
  /// Guns further than this from the camera are not heard (world units).
  static constexpr float kShotHearing = 100;

  void Awake() override;
  void OnDestroy() override;
  /// The loudest of the frame's shots, once.
  void LateUpdate() override;

  AudioSource* source() const { return source_.get(); }

 private:
  struct Clip {
    std::shared_ptr<const AudioClip> clip;
    double last = -1e9;  // unscaled seconds of its last play
  };

  void Play(Clip& c, double gap, float volume = 1);
  /// How loud a shot at `at` is heard from the main camera, 0 out of earshot.
  static float ShotVolume(Vector3 at);

  Ref<AudioSource> source_;
  Clip pop_, coin_, hit_, shot_, start_, end_, click_, wipeout_;
  Subscription start_sub_ = 0, finish_sub_ = 0, capture_sub_ = 0, death_sub_ = 0, payout_sub_ = 0,
               shot_sub_ = 0, wipeout_sub_ = 0;
  float loudest_shot_ = 0;  // this frame's, 0 when none
};

/// Registers the clips and has every scene built from now on make its own director.
void InstallGameSounds(Engine& engine);

}  // namespace ht
