#pragma once
// The game's sounds, synthesised at start-up (no sound files) and played from the outside:
// GameSoundDirector watches a few cheap pieces of game state each frame and the two round events,
// and plays the matching clip through its own AudioSource. Game code knows nothing of it.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/component.hpp"
#include "platform/event.hpp"
#include "platform/ref.hpp"

namespace ht {

class AgentController;
class GameManager;
class Selectable;
class projectileActor;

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
};

/// Synthesises the clip at `path` (one of kGameSounds); null for any other path.
std::shared_ptr<AudioClip> MakeGameSound(std::string_view path);

/// Registers every clip of kGameSounds in `audio`.
void RegisterGameSounds(AudioSystem& audio);

/// Plays the game's sounds from what happens in the scene. Lives on an object that survives
/// scene loads; copes with a scene that has no GameManager (title screen: clicks only).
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
  /// After the UI pass of the frame, so a button released this frame clicks this frame.
  void LateUpdate() override;

  AudioSource* source() const { return source_.get(); }

 private:
  struct Clip {
    std::shared_ptr<const AudioClip> clip;
    double last = -1e9;  // unscaled seconds of its last play
  };
  struct Gun {
    Ref<projectileActor> actor;
    bool firing = false;
    float timer = 0;
  };

  void Play(Clip& c, double gap, float volume = 1);
  /// Takes the current state as the baseline, so nothing sounds for what was already there.
  void Resync(GameManager* gm);
  void WatchCrowd(GameManager& gm);
  void WatchMoney(GameManager& gm);
  void WatchGuns(GameManager& gm);
  void WatchClicks();

  Ref<AudioSource> source_;
  Clip pop_, coin_, hit_, shot_, start_, end_, click_;
  Subscription start_sub_ = 0, finish_sub_ = 0;

  Ref<GameManager> gm_;  // the one the baseline was taken from
  bool resync_ = true;
  int crowd_ = 0;
  float money_ = 0;
  std::vector<Ref<AgentController>> crowd_seen_;  // the player's crowd at the last look
  std::vector<Gun> guns_;
  size_t military_seen_ = 0;
  Ref<Selectable> pressed_;
};

/// Registers the clips and creates the director on an object kept across scene loads.
/// Returns the director.
GameSoundDirector* InstallGameSounds(Engine& engine);

}  // namespace ht
