#pragma once
// The campaign's menu scene: the coins, the kind browser with its live model on a stand, the
// skill text and lock notice, the life / attack / speed upgrades with their prices and levels,
// the short-of-coins notice, play (the level scene "game") and the way back to the title. It
// belongs to the campaign mode, and the level's menu controls come back to it.

#include <array>

#include "content/campaign_level_tables.hpp"
#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Engine;
class RectTransform;
class Text;

namespace menu {
class mainManage;
}

/// Registers the scene "menu" (mode "campaign").
void RegisterCampaignMenuScene(Engine& engine);

namespace campaign_content {

/// The menu scene's name; the title's Campaign control and the level's menu controls load it.
inline constexpr char kMenuScene[] = "menu";

/// Per kind (kKinds order): the campaign level from which its upgrades are sold, and the factor
/// on its life and attack prices. One new kind every level or two over the first seven levels,
/// as the rivals' crowds grow, so a player always has something new to try; a kind that comes
/// later has the stronger skill and its upgrades cost more (the spitter's 1.25 makes the first
/// life upgrade cost 12.5, charged 12).
inline constexpr std::array<int, kZombieKinds> kUnlockLevel = {1, 2, 3, 5, 7};
inline constexpr std::array<float, kZombieKinds> kPriceFactor = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

/// The speed upgrade: each level makes the player's leader and its crowd this share faster in a
/// level (level 10: 40 % faster, the leader at 9.8 m/s against the rivals' 5.5).
inline constexpr float kSpeedPerLevel = 0.04f;
/// The pace of the player's crowd at the stored speed level.
float PlayerPace();

/// Seconds the purchase confirmation stays up.
inline constexpr float kSuccessSeconds = 1.5f;

/// Builds the menu into the current engine and returns its controller.
menu::mainManage* BuildMenu();

/// Aims the menu's camera so the model on the stand fills the middle of `area` (a screen widget)
/// whatever the window's shape: in a portrait window the stand would otherwise fall off the side.
class StandView : public Component {
 public:
  Ref<RectTransform> area;
  Vector3 stand;             ///< the stand's position, world units
  float modelHeight = 2.4f;  ///< world units kept in view above the stand
  void LateUpdate() override;
};

/// Shows the name of the kind on the stand.
class KindTitle : public Component {
 public:
  void Bind(menu::mainManage* m, Text* t);
  void LateUpdate() override;

 private:
  Ref<menu::mainManage> menu_;
  Ref<Text> text_;
  int shown_ = -1;
};

}  // namespace campaign_content
}  // namespace ht
