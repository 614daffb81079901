#pragma once
// What the arena shows in answer to the game's events, on top of the HUD: a pop and a bounce on
// every creature that changes sides, the HORDE counter bumping as the crowd grows, a flash when
// a team is wiped out, a 3-2-1 over the round's first seconds, the first round's hint, the
// "1st place!" banner on the winner table and the lose screen's account. It only reads the
// game and writes looks and widgets: a round plays the same with it or without it.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/event.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Figure;
class Image;
class ShapeLook;
class Text;
class Transform;

namespace arena_content {

class ArenaFeedback : public Component {
 public:
  // Widgets and looks, filled by BuildArenaFeedback.
  Ref<Text> Counter;                 ///< the HORDE counter
  Ref<Text> Countdown;               ///< 3, 2, 1, GO!
  Ref<Image> CountdownBack;          ///< the disc it sits on; shown while the count runs
  Ref<GameObject> Hint;              ///< shown in the player's first round only
  Ref<Image> Flash;                  ///< a full-screen wash in a wiped-out team's colour
  Ref<GameObject> FirstPlace;        ///< the winner table's banner when the player won
  Ref<Text> LoseTakenBy;             ///< "Taken by <team>", in that team's colour
  Ref<Text> LosePlace;               ///< "You placed 5th of 6"
  std::vector<Ref<ShapeLook>> Pops;  ///< glows reused in turn, one per capture

  /// Store key set once the hint has been shown (the player has had a first round).
  static constexpr const char* kHintSeenKey = "ArenaHintSeen";

  // Timings in seconds of game time, so a paused round holds them too.
  static constexpr float kBounceSeconds = 0.4f;
  static constexpr float kPopSeconds = 0.3f;
  static constexpr float kBumpSeconds = 0.3f;
  static constexpr float kFlashSeconds = 0.7f;
  static constexpr float kHintSeconds = 6;
  static constexpr float kBannerSeconds = 0.5f;
  static constexpr float kBumpScale = 1.4f;  ///< the counter's size at the top of a bump
  static constexpr float kFlashAlpha = 0.4f;
  /// Creatures bouncing at once; a mass capture beyond this restarts the oldest bounces.
  static constexpr int kMaxBounces = 128;
  /// Round-timer ticks the count takes: 3, 2, 1, then GO! for one more.
  static constexpr int kCountdownTicks = 4;

  /// Size factor of a bounce `u` of the way through (0..1): up, a little under, back to 1.
  static float BounceScale(float u);
  /// "1st", "2nd", "3rd", "4th", ... for a 1-based place.
  static std::string Ordinal(int place);
  /// What the countdown shows `ticks` whole seconds into a round; empty once it is over.
  static std::string CountdownText(int ticks);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;

  /// Whether `f` is in the middle of a capture bounce.
  bool Bouncing(const Figure* f) const;

 private:
  struct Bounce {
    Ref<Figure> figure;
    float base = 1;   // its scale before the bounce
    float start = 0;  // game seconds
  };
  struct Pop {
    float start = -1e9f;
  };

  void OnCapture(GameObject& creature, int team);
  void OnWipedOut(int team, int by);
  /// The lose screen's account; `by` is the team that took the player's (−1: none known).
  void WriteLose(int by);
  void OnRoundStart();
  void OnRoundEnd(bool fin);
  void AnimateBounces(float now);
  void AnimatePops(float now);
  void AnimateCounter(float now);
  void AnimateCountdown(float now);
  void AnimateFlashAndBanners(float now);

  std::vector<Bounce> bounces_;
  std::vector<Pop> pops_;
  size_t next_pop_ = 0;
  int last_crowd_ = 0;
  float bump_start_ = -1e9f;
  Color counter_color_;
  int countdown_ticks_ = -1;
  float countdown_back_alpha_ = 0.45f;
  float countdown_start_ = -1e9f;
  float flash_start_ = -1e9f;
  Color flash_color_;
  float hint_start_ = -1e9f;
  bool hint_on_ = false;
  float banner_start_ = -1e9f;
  Subscription capture_sub_ = 0, wiped_sub_ = 0, start_sub_ = 0, finish_sub_ = 0;
};

/// Where the feedback's widgets go: the canvas and the screens BuildCanvas made.
struct FeedbackParents {
  Transform* canvas = nullptr;     ///< the root: the flash covers every screen
  Transform* roundHud = nullptr;   ///< GameUI
  Transform* lose = nullptr;       ///< LoseScene
  Transform* winner = nullptr;     ///< WinScene (the winner table)
  Transform* rankPanel = nullptr;  ///< the menu's rank panel, whose money gets a coin
  Vector2 rankMoneyAt;             ///< where the panel's money text begins (reference pixels)
  Vector2 winMoneyAt;              ///< left of the winner table's payout text
  Ref<Text> counter;               ///< the HORDE counter
};

/// Builds the feedback's widgets and looks and the component that drives them.
ArenaFeedback* BuildArenaFeedback(const FeedbackParents& p);

/// A gold coin (a disc with a darker rim), `size` reference pixels across, left-anchored.
GameObject* CoinIcon(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                     float size);

}  // namespace arena_content
}  // namespace ht
