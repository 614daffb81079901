#pragma once
// The campaign's menu: the coins, the zombie kinds paged through with the chosen one standing on
// a stand, its skill text and lock notice, and the upgrades sold for coins (life and attack per
// kind, one speed level for all). Everything it shows is read from the key-value store, and
// every purchase is written there at once. Play loads the level scene "game".

#include <array>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/template.hpp"

namespace ht {
class Slider;
class Text;
}  // namespace ht

namespace ht::menu {

class mainManage : public Component {
 public:
  /// The upgrade levels the price lists cover; level 10 is the last one sold.
  static constexpr int kPriceLevels = 10;

  // Set by the scene.
  Ref<Text> coinText;
  /// Price of the next upgrade; the parent of each is that upgrade's price group.
  Ref<Text> pieceTextLife, pieceTextAtk, pieceTextSpeed;
  Ref<Text> succesText;
  Ref<Text> skillText;
  std::vector<std::string> skillStr;  ///< per kind
  Ref<Text> unlockText;
  Ref<Slider> lifeSlider, atkSlider, speedSlider;
  std::vector<Template<GameObject>> zombieObj;  ///< one template per kind; index = kind
  Ref<GameObject> propertyUI;                   ///< the upgrade panel of an unlocked kind
  Ref<GameObject> lockText;                     ///< the lock notice of a locked kind
  Ref<GameObject> noMoneyUI;
  Ref<GameObject> createPoint;         ///< the stand
  Ref<GameObject> target;              ///< the shown zombie's leader
  std::vector<int> zombieUnlockLevel;  ///< per kind: the campaign level that unlocks it
  std::vector<float> zombieXS;         ///< per kind: price factor of life and attack

  // Working state.
  int zombieNum = 0;  ///< the kind on show
  int coinCount = 0;
  int level = 0;
  Ref<GameObject> zombieTemp;
  int zombieLifeLevel = 0, zombieAtkLevel = 0, speedLevel = 0;
  std::array<int, kPriceLevels> pieceCountLife{}, pieceCountAtk{}, pieceCountSpeed{};

  void Start() override;
  void Update() override;

  void btnPrevious();
  void btnNext();
  void btnUpgradeLife();
  void btnUpgradeAtk();
  void btnUpgradeSpeed();
  void btnPlay();

  void countCheck();
  void check();
  void checkSpeed();

  /// Prices of the kind on show as charged: life and attack rounded down (-1 at the top level).
  int LifePrice() const;
  int AtkPrice() const;
  int SpeedPrice() const;
  /// The same before rounding: what the coins are measured against.
  float LifePriceExact() const;
  float AtkPriceExact() const;
  /// The kind on show is still locked at the stored campaign level.
  bool Locked() const;

 private:
  float Factor() const;
  void Paid(int price);
};

}  // namespace ht::menu
