// The campaign's menu, driven through its own controls as a player would: the first start, the
// prices and purchases, the top level, the lock notice, paging, and the developer keys.

#include <gtest/gtest.h>

#include <string>

#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "content/campaign_menu.hpp"
#include "content/scenes.hpp"
#include "menu/main_manage.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

namespace keys = campaign::keys;
using menu::mainManage;

// Drives the campaign menu by clicking its named controls, then compares three views of the
// result: the fields of mainManage, the texts and sliders on screen, and the stored preferences. A
// test fills the store first and then calls Open, because the menu takes its state from the store
// when its scene loads. Tables such as price factors and unlock levels are changed after Open, on
// the live menu, and need a refresh or a page turn to show. The pointer `m` belongs to the scene
// that Open loaded and must be looked up again after another load.
constexpr double kStep = 0.02;

class MenuTest : public ::testing::Test {
 protected:
  /// Opens the menu scene on the store as the test has set it.
  void Open() {
    // MenuPurchase opens the menu twice on one engine, so registering the scenes again has to be
    // harmless.
    RegisterScenes(engine);
    engine.LoadScene(campaign_content::kMenuScene);
    Frame();
    GameObject* o = GameObject::Find("mainManage");
    ASSERT_NE(o, nullptr);
    m = o->GetComponent<mainManage>();
    ASSERT_NE(m, nullptr);
  }
  void Frame() { engine.Frame(kStep); }
  bool Click(const char* name) { return UISystem::Get().Click(name); }
  // True only if the object exists and its parents are active too, so a control inside a hidden
  // panel counts as not shown.
  static bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  // At the top level the menu hides the group around a price, not the text alone, so the parent is
  // what gets looked at.
  static bool GroupShown(const Ref<Text>& price) {
    return price && price->transform().parent()->gameObject().activeInHierarchy();
  }
  // Down and up fall in separate frames, and the key is left released for the next press.
  void PressKey(Key k) {
    engine.input().ReportKey(k, true);
    Frame();
    engine.input().ReportKey(k, false);
    Frame();
  }
  /// Kinds of the zombies standing in the scene (the one on the stand, normally).
  std::vector<int> StandingKinds() {
    std::vector<int> out;
    engine.world().ForEachWithTag("zombie", [&](GameObject* o) {
      // A zombie being replaced may still be in the scene while it waits to be destroyed, and must
      // not be counted beside its successor.
      if (!o->destroying())
        if (auto* z = o->GetComponent<campaign::zombie>()) out.push_back(z->zombieNum);
    });
    return out;
  }

  Engine engine;
  // Declared after the engine, so what the engine logs while being constructed is not in the
  // counts.
  LogCapture log;
  mainManage* m = nullptr;
};

TEST_F(MenuTest, FirstStartOnAnEmptyStore) {
  Open();
  // The first start writes these two keys itself, both as 1.
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::zombie0), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::coin));  // read, not written
  EXPECT_EQ(m->level, 1);
  EXPECT_EQ(m->coinText->text, "0");
  EXPECT_EQ(m->zombieLifeLevel, 0);
  EXPECT_EQ(m->zombieAtkLevel, 0);
  EXPECT_EQ(m->speedLevel, 0);
  for (const Slider* s : {m->lifeSlider.get(), m->atkSlider.get(), m->speedSlider.get()})
    EXPECT_EQ(s->value(), 0);
  // The price lists are the menu's own, whatever the scene held.
  EXPECT_EQ(m->pieceCountLife[0], 10);
  // The lists are indexed by the current level: entry 0 is the price of going from 0 to 1, and
  // entry 9 that of the last step, from 9 to 10.
  EXPECT_EQ(m->pieceCountAtk[9], 100);
  EXPECT_EQ(m->pieceCountSpeed[9], 500);
  // Prices: 10 × the kind's factor, and 50 for speed.
  EXPECT_EQ(m->pieceTextLife->text, std::to_string(static_cast<int>(10 * m->zombieXS[0])));
  EXPECT_EQ(m->pieceTextAtk->text, std::to_string(static_cast<int>(10 * m->zombieXS[0])));
  EXPECT_EQ(m->pieceTextSpeed->text, "50");
  // The first kind is on the stand with its birth effect, its skill text shown, unlocked.
  EXPECT_EQ(StandingKinds(), std::vector<int>{m->zombieNum});
  ASSERT_TRUE(m->zombieTemp);
  EXPECT_NE(m->zombieTemp->transform().Find("Birth_fx"), nullptr);
  EXPECT_EQ(m->skillText->text, m->skillStr[static_cast<size_t>(m->zombieNum)]);
  EXPECT_TRUE(Shown(m->propertyUI));
  EXPECT_FALSE(Shown(m->lockText));
  EXPECT_FALSE(Shown(m->noMoneyUI));
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// One attempt to buy the first level, whose base price is 10. `factor` multiplies that price, and
// `coinsAfter` equals `coins` when the purchase is refused.
struct Purchase {
  const char* name;
  int coins;
  float factor;
  bool bought;
  int coinsAfter;
};

class MenuPurchase : public MenuTest, public ::testing::WithParamInterface<Purchase> {};

// The purse is compared with the exact price, while the charge and the text drop the fraction.
// With a factor of 1.25 the price is 12.5 and the text says 12: 12 coins are refused, and 13 are
// enough but only 12 are taken, leaving 1.
TEST_P(MenuPurchase, LifeAndAttackAreMeasuredUnroundedAndChargedRoundedDown) {
  const Purchase& p = GetParam();
  for (const char* control : {"ButtonUpgradeLife", "ButtonUpgradeAtk"}) {
    SCOPED_TRACE(control);
    const bool life = std::string(control) == "ButtonUpgradeLife";
    // Clears the level bought in the pass before, so the attack control also starts from level 0
    // with the same purse.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(keys::coin, p.coins);
    Open();
    // The price texts were already written with the scene's own factor when the menu opened, so
    // check() has to run again after this change.
    m->zombieXS[static_cast<size_t>(m->zombieNum)] = p.factor;
    m->check();
    const std::string key =
        life ? keys::zombieLifeLevel(m->zombieNum) : keys::zombieAtkLevel(m->zombieNum);
    EXPECT_EQ((life ? m->pieceTextLife : m->pieceTextAtk)->text,
              std::to_string(static_cast<int>(10 * p.factor)));
    ASSERT_TRUE(Click(control));
    EXPECT_EQ(m->coinCount, p.coinsAfter);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), p.coinsAfter);
    EXPECT_EQ(m->coinText->text, std::to_string(p.coinsAfter));
    EXPECT_EQ(PlayerPrefs::GetInt(key), p.bought ? 1 : 0);
    EXPECT_EQ(Shown(m->noMoneyUI), !p.bought);
    EXPECT_EQ(Shown(&m->succesText->gameObject()), p.bought);
    if (p.bought) {
      EXPECT_EQ(m->succesText->text, "Upgrade Success\xEF\xBC\x81");
      // The slider shows the level as a part of ten, so level 1 stands at 0.1.
      EXPECT_FLOAT_EQ((life ? m->lifeSlider : m->atkSlider)->value(), 0.1f);
      // Made anew with its birth effect, and showing the next price.
      Frame();
      EXPECT_EQ(StandingKinds().size(), 1u);
      EXPECT_NE(m->zombieTemp->transform().Find("Birth_fx"), nullptr);
      // The second base price is 20: the text reads 20 with a factor of 1.0 and 25 with 1.25.
      EXPECT_EQ((life ? m->pieceTextLife : m->pieceTextAtk)->text,
                std::to_string(static_cast<int>(20 * p.factor)));
    } else {
      // The notice stays till its own control hides it; nothing else moved.
      engine.RunFor(3, kStep);
      EXPECT_TRUE(Shown(m->noMoneyUI));
      EXPECT_FALSE(Click("ButtonMenuPlay"));  // its shade takes the clicks
      ASSERT_TRUE(Click("ButtonNoMoneyOk"));
      EXPECT_FALSE(Shown(m->noMoneyUI));
    }
  }
}

// ExactPrice pins the edge, where coins equal to the price are enough; Short is one coin below it.
INSTANTIATE_TEST_SUITE_P(Prices, MenuPurchase,
                         ::testing::Values(Purchase{"ExactPrice", 10, 1.0f, true, 0},
                                           Purchase{"TwelveOfTwelveAndAHalf", 12, 1.25f, false, 12},
                                           Purchase{"ThirteenOfTwelveAndAHalf", 13, 1.25f, true, 1},
                                           Purchase{"Short", 9, 1.0f, false, 9}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuTest, SpeedIsOneLevelForEveryKindAndLifeAndAttackAreEachKinds) {
  PlayerPrefs::SetInt(keys::coin, 1000);
  Open();
  ASSERT_TRUE(Click("ButtonUpgradeSpeed"));
  EXPECT_EQ(m->coinCount, 950);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::speedLevel), 1);
  EXPECT_EQ(m->pieceTextSpeed->text, "100");
  ASSERT_TRUE(Click("ButtonUpgradeLife"));
  const int kind = m->zombieNum;
  ASSERT_TRUE(Click("ButtonKindNext"));
  // The life level just bought belongs to the kind before this one, so paging must load the new
  // kind's own 0, while the speed level stays at 1.
  EXPECT_EQ(m->zombieLifeLevel, 0);
  EXPECT_EQ(m->speedLevel, 1);
  EXPECT_FLOAT_EQ(m->speedSlider->value(), 0.1f);
  ASSERT_TRUE(Click("ButtonKindPrevious"));
  EXPECT_EQ(m->zombieNum, kind);
  EXPECT_EQ(m->zombieLifeLevel, 1);
  EXPECT_FLOAT_EQ(m->lifeSlider->value(), 0.1f);
}

TEST_F(MenuTest, APurchaseIsHeardAndARefusalIsNot) {
  // Installed before Open, so requests made while the menu loads are in the log as well.
  NullAudioBackend& heard = AudioSystem::Get().SetBackend(std::make_unique<NullAudioBackend>());
  PlayerPrefs::SetInt(keys::coin, 60);
  Open();
  auto coins = [&] {
    int n = 0;
    for (const NullAudioBackend::Request& r : heard.played()) n += r.clip == "sounds/coin";
    return n;
  };
  ASSERT_TRUE(Click("ButtonUpgradeSpeed"));  // 50 of 60
  EXPECT_EQ(coins(), 1);
  ASSERT_TRUE(Click("ButtonUpgradeSpeed"));  // 100: short
  // The notice covers the menu and takes its clicks, so it has to be closed before the next
  // purchase can go through.
  ASSERT_TRUE(Click("ButtonNoMoneyOk"));
  EXPECT_EQ(coins(), 1);
  // 10 coins are left of the 60, and the first life level costs 10 times the kind's factor. This
  // purchase works only while the first kind's factor is not above 1.
  ASSERT_TRUE(Click("ButtonUpgradeLife"));
  EXPECT_EQ(coins(), 2);
}

TEST_F(MenuTest, LevelNineToTenFillsTheSliderHidesThePriceAndThenNothingChanges) {
  // Enough for all three last steps: 500 for speed leaves 1500 for life and attack together, which
  // holds for factors up to 7.5.
  PlayerPrefs::SetInt(keys::coin, 2000);
  PlayerPrefs::SetInt(keys::zombieLifeLevel(0), 9);
  PlayerPrefs::SetInt(keys::zombieAtkLevel(0), 9);
  PlayerPrefs::SetInt(keys::speedLevel, 9);
  Open();
  ASSERT_EQ(m->zombieNum, 0);
  const int lifePrice = static_cast<int>(100 * m->zombieXS[0]);
  struct Row {
    const char* control;
    Ref<Text> price;
    Ref<Slider> slider;
    std::string key;
    int charged;
  };
  const Row rows[] = {
      {"ButtonUpgradeLife", m->pieceTextLife, m->lifeSlider, keys::zombieLifeLevel(0), lifePrice},
      {"ButtonUpgradeAtk", m->pieceTextAtk, m->atkSlider, keys::zombieAtkLevel(0), lifePrice},
      {"ButtonUpgradeSpeed", m->pieceTextSpeed, m->speedSlider, keys::speedLevel, 500}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.control);
    EXPECT_TRUE(GroupShown(r.price));
    // The rows draw on one purse, so the starting amount is read afresh for each.
    const int before = m->coinCount;
    ASSERT_TRUE(Click(r.control));
    EXPECT_EQ(m->coinCount, before - r.charged);
    EXPECT_EQ(PlayerPrefs::GetInt(r.key), 10);
    // Level 10 of 10 fills the slider, and from there no price is left to show.
    EXPECT_FLOAT_EQ(r.slider->value(), 1.0f);
    EXPECT_FALSE(GroupShown(r.price));
    // A further press: no coins taken, no level, no notice.
    Click(r.control);
    EXPECT_EQ(m->coinCount, before - r.charged);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), before - r.charged);
    EXPECT_EQ(PlayerPrefs::GetInt(r.key), 10);
    EXPECT_FALSE(Shown(m->noMoneyUI));
  }
}

// The unlock level given to kind 1, the campaign level in the store, and whether that kind should
// then be locked.
struct LockCase {
  int unlockLevel;
  int campaignLevel;
  bool locked;
};

class MenuLock : public MenuTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(MenuLock, LockedOnlyWhileTheUnlockLevelIsAboveTheCampaignLevel) {
  const LockCase& c = GetParam();
  PlayerPrefs::SetInt(keys::level, c.campaignLevel);
  Open();
  // Set before the page turn, because turning to kind 1 is what works out its lock.
  m->zombieUnlockLevel[1] = c.unlockLevel;
  ASSERT_TRUE(Click("ButtonKindNext"));
  ASSERT_EQ(m->zombieNum, 1);
  EXPECT_EQ(Shown(m->lockText), c.locked);
  EXPECT_EQ(Shown(m->propertyUI), !c.locked);
  if (c.locked) {
    EXPECT_EQ(m->unlockText->text, "Unlock at the third level " + std::to_string(c.unlockLevel));
  }
}

// Unlock level 3 is tried from below, at and above, and equality unlocks. The last case puts a
// two-digit number in the notice.
INSTANTIATE_TEST_SUITE_P(Levels, MenuLock,
                         ::testing::Values(LockCase{3, 2, true}, LockCase{3, 3, false},
                                           LockCase{3, 4, false}, LockCase{12, 1, true}));

TEST_F(MenuTest, TheShippedKindsUnlockOverTheFirstLevels) {
  using campaign_content::kUnlockLevel;
  EXPECT_EQ(kUnlockLevel[0], 1);  // something to upgrade from the first start
  for (size_t k = 1; k < kUnlockLevel.size(); ++k) {
    // Strictly rising in steps of one or two: 1, 2, 4 would pass, while 1, 1 or 1, 4 would fail.
    EXPECT_GT(kUnlockLevel[k], kUnlockLevel[k - 1]);
    EXPECT_LE(kUnlockLevel[k] - kUnlockLevel[k - 1], 2);  // a new kind every level or two
  }
}

TEST_F(MenuTest, PagingWrapsBothWaysAndShowsEachKindOnTheStand) {
  Open();
  const int kinds = static_cast<int>(m->zombieObj.size());
  // With two kinds, the previous and the next of kind 0 would be the same one, and a control
  // paging the wrong way would go unnoticed.
  ASSERT_GE(kinds, 3);
  ASSERT_EQ(m->zombieNum, 0);
  ASSERT_TRUE(Click("ButtonKindPrevious"));
  EXPECT_EQ(m->zombieNum, kinds - 1);
  Frame();
  EXPECT_EQ(StandingKinds(), std::vector<int>{kinds - 1});
  EXPECT_EQ(m->skillText->text, m->skillStr.back());
  ASSERT_TRUE(Click("ButtonKindNext"));
  EXPECT_EQ(m->zombieNum, 0);
  // One full turn: with three kinds the presses show 1, 2 and then 0 again.
  for (int k = 1; k <= kinds; ++k) {
    ASSERT_TRUE(Click("ButtonKindNext"));
    Frame();
    EXPECT_EQ(StandingKinds(), std::vector<int>{k % kinds});
  }
  EXPECT_EQ(m->zombieNum, 0);
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::SelectZombie));  // the selection is not stored
}

TEST_F(MenuTest, DeleteErasesTheStoreAndTheCoinTextKeepsItsValueInsertAddsAThousand) {
  PlayerPrefs::SetInt(keys::coin, 120);
  PlayerPrefs::SetInt(keys::level, 4);
  Open();
  // 1000 is added to the 120 in the store, and the field, the store and the text must all agree on
  // the sum.
  PressKey(Key::Insert);
  EXPECT_EQ(m->coinCount, 1120);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 1120);
  EXPECT_EQ(m->coinText->text, "1120");
  PressKey(Key::Delete);
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::coin));
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::level));
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::zombie0));
  // Erasing the store does not touch what the open menu holds, so the old amount stays on screen
  // until the scene is loaded again.
  EXPECT_EQ(m->coinText->text, "1120");
  // Loaded again, the menu starts as on the first launch.
  engine.LoadScene(campaign_content::kMenuScene);
  Frame();
  // The load built a new menu, so the old pointer must not be used any more.
  m = GameObject::Find("mainManage")->GetComponent<mainManage>();
  EXPECT_EQ(m->coinText->text, "0");
  EXPECT_EQ(m->level, 1);
}

}  // namespace
}  // namespace ht
