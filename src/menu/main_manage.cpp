/*
 * Runs an upgrade shop that shows one zombie at a time and sells life, attack and speed levels for
 * coins. Levels and coins are kept in PlayerPrefs; the fields are working copies that check() and
 * checkSpeed() reload and draw. A purchase tests the coins, pays, stores the raised level and then
 * runs the matching check, which brings the new level and price onto the screen. The price lists
 * must be filled before the first check reads them, so Start() does that first.
 */
#include "menu/main_manage.hpp"

#include <algorithm>
#include <string>

#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/input.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"

namespace ht::menu {

namespace keys = campaign::keys;
using campaign::kMaxUpgradeLevel;

namespace {

void SetText(const Ref<Text>& t, std::string s) {
  if (t) t->text = std::move(s);
}

// Each level moves the slider by a tenth: level 3 sets 0.3.
void SetSlider(const Ref<Slider>& s, int upgradeLevel) {
  if (s) s->set_value(static_cast<float>(upgradeLevel) * 0.1f);
}

/// Shows or hides the price group a price text sits in (its parent).
void ShowGroup(const Ref<Text>& price, bool shown) {
  if (!price) return;
  if (Transform* group = price->transform().parent()) group->gameObject().SetActive(shown);
}

/// A stored level used as an index into a price list: one set outside the menu (negative, or
/// above the top) must not read past the list.
size_t PriceIndex(int upgradeLevel) {
  return static_cast<size_t>(std::clamp(upgradeLevel, 0, mainManage::kPriceLevels - 1));
}

}  // namespace

void mainManage::Start() {
  countCheck();
  level = campaign::LevelToPlay();
  // Writes only over a 0, so any other stored value is kept.
  if (PlayerPrefs::GetInt(keys::zombie0) == 0) PlayerPrefs::SetInt(keys::zombie0, 1);
  coinCount = PlayerPrefs::GetInt(keys::coin);
  SetText(coinText, std::to_string(coinCount));
  check();
  checkSpeed();
}

void mainManage::Update() {
  // Developer keys: the front end lets them through only with --dev.
  if (Input::GetKeyDown(Key::Delete)) {
    campaign::DeleteAllProgress();  // the display keeps what it showed till the next load
    return;
  }
  if (Input::GetKeyDown(Key::Insert)) {
    coinCount += 1000;
    PlayerPrefs::SetInt(keys::coin, coinCount);
    SetText(coinText, std::to_string(coinCount));
  }
}

// Entry i is the price of going from level i to i + 1: life and attack cost 10, 20, 30 and so on
// before the zombie's factor, speed 50, 100, 150.
void mainManage::countCheck() {
  for (int i = 0; i < kPriceLevels; ++i) {
    pieceCountLife[static_cast<size_t>(i)] = 10 * (i + 1);
    pieceCountAtk[static_cast<size_t>(i)] = 10 * (i + 1);
    pieceCountSpeed[static_cast<size_t>(i)] = 50 * (i + 1);
  }
}

// A zombie without an entry pays the plain list price. A negative number becomes a huge size_t in
// the cast and fails the same test.
float mainManage::Factor() const {
  const auto k = static_cast<size_t>(zombieNum);
  return k < zombieXS.size() ? zombieXS[k] : 1.0f;
}

float mainManage::LifePriceExact() const {
  return static_cast<float>(pieceCountLife[PriceIndex(zombieLifeLevel)]) * Factor();
}

float mainManage::AtkPriceExact() const {
  return static_cast<float>(pieceCountAtk[PriceIndex(zombieAtkLevel)]) * Factor();
}

// -1 means there is no further level to buy. Otherwise the fraction is cut: a list price of 30
// with a factor of 1.25 is 37.5, shown and charged as 37.
int mainManage::LifePrice() const {
  return zombieLifeLevel >= kMaxUpgradeLevel ? -1 : static_cast<int>(LifePriceExact());
}

int mainManage::AtkPrice() const {
  return zombieAtkLevel >= kMaxUpgradeLevel ? -1 : static_cast<int>(AtkPriceExact());
}

// Speed has one level shared by all zombies, so no zombie's factor applies.
int mainManage::SpeedPrice() const {
  return speedLevel >= kMaxUpgradeLevel ? -1 : pieceCountSpeed[PriceIndex(speedLevel)];
}

// A zombie with unlock level 3 is locked at level 2 and open from 3 on; one without an entry
// counts as open.
bool mainManage::Locked() const {
  const auto k = static_cast<size_t>(zombieNum);
  return k < zombieUnlockLevel.size() && zombieUnlockLevel[k] > level;
}

void mainManage::check() {
  if (GameObject* old = zombieTemp.get()) Destroy(old);
  // Cleared at once, so the reference does not keep the destroyed preview when no new one is made
  // below.
  zombieTemp.reset();
  const auto k = static_cast<size_t>(zombieNum);
  if (GameObject* stand = createPoint.get(); stand && k < zombieObj.size()) {
    GameObject* shown =
        Instantiate(zombieObj[k], stand->transform().position(), stand->transform().rotation());
    if (shown) {
      zombieTemp = shown;
      if (auto* z = shown->GetComponent<campaign::zombie>()) z->target = target;
      // Life and attack purchases also end in check(), so the preview is replaced and this effect
      // made again then, not only on a change of zombie.
      Instantiate(Resources::Load("FX/Birth_fx"), shown->transform().position(),
                  Quaternion::identity(), &shown->transform());
    }
  }
  // An empty text replaces the previous zombie's when this one has none.
  SetText(skillText, k < skillStr.size() ? skillStr[k] : std::string());

  zombieLifeLevel = PlayerPrefs::GetInt(keys::zombieLifeLevel(zombieNum));
  zombieAtkLevel = PlayerPrefs::GetInt(keys::zombieAtkLevel(zombieNum));
  SetSlider(lifeSlider, zombieLifeLevel);
  ShowGroup(pieceTextLife, zombieLifeLevel < kMaxUpgradeLevel);
  // At the top level the price is -1, so the text is left alone and its group hidden.
  if (zombieLifeLevel < kMaxUpgradeLevel) SetText(pieceTextLife, std::to_string(LifePrice()));
  SetSlider(atkSlider, zombieAtkLevel);
  ShowGroup(pieceTextAtk, zombieAtkLevel < kMaxUpgradeLevel);
  if (zombieAtkLevel < kMaxUpgradeLevel) SetText(pieceTextAtk, std::to_string(AtkPrice()));

  const bool locked = Locked();
  if (GameObject* p = propertyUI.get()) p->SetActive(!locked);
  if (GameObject* l = lockText.get()) l->SetActive(locked);
  // Locked() is true only when k lies inside zombieUnlockLevel, which keeps the index below in
  // range.
  if (locked)
    SetText(unlockText, "Unlock at the third level " + std::to_string(zombieUnlockLevel[k]));
}

void mainManage::checkSpeed() {
  speedLevel = PlayerPrefs::GetInt(keys::speedLevel);
  SetSlider(speedSlider, speedLevel);
  ShowGroup(pieceTextSpeed, speedLevel < kMaxUpgradeLevel);
  if (speedLevel < kMaxUpgradeLevel) SetText(pieceTextSpeed, std::to_string(SpeedPrice()));
}

// Takes the price on trust: callers have already ruled out the top level, whose -1 would add a
// coin, and a shortage of coins.
void mainManage::Paid(int price) {
  coinCount -= price;
  PlayerPrefs::SetInt(keys::coin, coinCount);
  SetText(coinText, std::to_string(coinCount));
  SetText(succesText, "Upgrade Success\xEF\xBC\x81");  // U+FF01, the full-width mark
  if (Text* t = succesText.get()) {
    // Switching off first gives the object a fresh activation even if the last message is still
    // showing.
    t->gameObject().SetActive(false);
    t->gameObject().SetActive(true);
  }
}

void mainManage::btnUpgradeLife() {
  if (zombieLifeLevel >= kMaxUpgradeLevel) return;
  // Short against the exact price, charged the price rounded down: 12.5 needs 13, takes 12.
  if (static_cast<float>(coinCount) < LifePriceExact()) {
    if (GameObject* n = noMoneyUI.get()) n->SetActive(true);
    return;
  }
  // Paid before check() reloads the level, because LifePrice() works from the level in the field
  // and would otherwise give the next one's price.
  Paid(LifePrice());
  PlayerPrefs::SetInt(keys::zombieLifeLevel(zombieNum), zombieLifeLevel + 1);
  check();
}

void mainManage::btnUpgradeAtk() {
  if (zombieAtkLevel >= kMaxUpgradeLevel) return;
  if (static_cast<float>(coinCount) < AtkPriceExact()) {
    if (GameObject* n = noMoneyUI.get()) n->SetActive(true);
    return;
  }
  Paid(AtkPrice());
  PlayerPrefs::SetInt(keys::zombieAtkLevel(zombieNum), zombieAtkLevel + 1);
  check();
}

void mainManage::btnUpgradeSpeed() {
  if (speedLevel >= kMaxUpgradeLevel) return;
  // This price is a whole number, so the test and the charge use the same value.
  const int price = SpeedPrice();
  if (coinCount < price) {
    if (GameObject* n = noMoneyUI.get()) n->SetActive(true);
    return;
  }
  Paid(price);
  PlayerPrefs::SetInt(keys::speedLevel, speedLevel + 1);
  // Only the speed display changes, so the preview zombie is left standing.
  checkSpeed();
}

void mainManage::btnNext() {
  ++zombieNum;
  // Wraps past the last zombie to the first; with an empty list the number returns to 0.
  if (zombieNum >= static_cast<int>(zombieObj.size())) zombieNum = 0;
  check();
}

void mainManage::btnPrevious() {
  --zombieNum;
  // Wraps from the first to the last: of 4 zombies, 0 leads to 3. The max keeps an empty list at 0
  // instead of -1.
  if (zombieNum < 0) zombieNum = std::max(0, static_cast<int>(zombieObj.size()) - 1);
  check();
}

void mainManage::btnPlay() { SceneManager::LoadScene("game"); }

}  // namespace ht::menu
