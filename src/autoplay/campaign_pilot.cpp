/*
 * Plays the campaign by pressing its named controls, a small step after each frame. The scene hook
 * sets the state when a scene loads; AfterFrame then carries a level through Fresh, Select, Level
 * and Result, until a press on the panel loads another scene and the hook starts the cycle again.
 * The report is fed along the way, and its LevelOver decides when Level gives way to Result. Menu,
 * Select and Result share the one countdown wait_, so it is set anew on the way into each of them.
 */
#include "autoplay/campaign_pilot.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "autoplay/campaign_bot.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/progress.hpp"
#include "menu/main_manage.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

namespace {

/// A level lasts TimeRound seconds and its panel 2 s more; past this margin it is stuck.
constexpr double kStuckMargin = 10.0;

}  // namespace

CampaignPilot::CampaignPilot(CampaignPilotOptions o) : o_(std::move(o)), report_(o_.json, o_.seed) {
  seen_effects_.reserve(64);
}

void CampaignPilot::Install(Engine& engine) {
  // The hook captures this, so the pilot must outlive the engine's use of it. Presses that load a
  // scene leave state_ alone because the hook sets it.
  engine.AddSceneHook([this](const std::string& scene) {
    if (scene == "game") {
      // The bot steers only through the joystick, as a player would.
      bot_ = GameObject::Create("CampaignBot")->AddComponent<CampaignBot>(o_.bot, o_.seed);
      state_ = State::Fresh;
    } else if (scene == "menu") {
      state_ = State::Menu;
      wait_ = o_.menu_frames;
    } else {
      // Covers every scene but the two above, which is why AfterFrame checks for "title" before it
      // presses.
      state_ = State::Title;
    }
  });
}

// Final: with done_ set, AfterFrame returns at once on later frames and the exit code stays 1.
void CampaignPilot::Fail(const std::string& line) {
  std::fprintf(stderr, "hordetown: %s\n", line.c_str());
  exit_code_ = 1;
  done_ = true;
}

void CampaignPilot::CountCoinEffects(Engine& engine) {
  // Refs to destroyed effects read as null; dropping them keeps the list, searched once per effect
  // and frame, down to the live ones.
  seen_effects_.erase(std::remove_if(seen_effects_.begin(), seen_effects_.end(),
                                     [](const Ref<GameObject>& r) { return !r; }),
                      seen_effects_.end());
  // An effect that stays for 30 frames is found 30 times but counted at the first, since its ref
  // is remembered from then on.
  engine.world().ForEachWithTag(kCoinEffectTag, [this](GameObject* o) {
    if (std::find(seen_effects_.begin(), seen_effects_.end(), o) != seen_effects_.end()) return;
    seen_effects_.emplace_back(o);
    ++coin_effects_;
  });
}

void CampaignPilot::UseSkills(campaign::gameManage& gm) {
  CampaignBot* bot = bot_.get();
  if (!bot) return;
  UISystem& ui = UISystem::Get();
  // The controller's flag and the bot's wish must both hold. A press that does not land is no
  // failure here; the next frame of the round asks again.
  if (gm.btnAddZombieDO && bot->WantsAddZombie()) ui.Click("ButtonAddZombie");
  if (gm.btnRecoverDO && bot->WantsHeal()) ui.Click("ButtonRecover");
}

bool CampaignPilot::Shop() {
  GameObject* o = GameObject::Find("mainManage");
  menu::mainManage* m = o ? o->GetComponent<menu::mainManage>() : nullptr;
  if (!m) {
    Fail("the menu has no menu controller");
    return true;
  }
  UISystem& ui = UISystem::Get();
  // The kind the level will give the bot to lead.
  const int kind = PlayerPrefs::GetInt(campaign::keys::SelectZombie);
  // One page per frame, then a fresh look at zombieNum. A stored kind outside zombieObj could
  // never be reached by paging, so the kind on show is kept. After a good press done_ is still
  // false, which tells AfterFrame to come back.
  if (m->zombieNum != kind && kind >= 0 && kind < static_cast<int>(m->zombieObj.size())) {
    if (!ui.Click("ButtonKindNext")) Fail("the menu's next-kind control could not be pressed");
    return done_;
  }
  struct Offer {
    const char* what;
    const char* control;
    bool open;    // below the top level
    float price;  // before rounding, as the menu measures the coins
  };
  // A negative price marks an upgrade with no further level. The speed price has no exact variant,
  // so the whole number stands in for it.
  const Offer offers[] = {
      {"life", "ButtonUpgradeLife", m->LifePrice() >= 0, m->LifePriceExact()},
      {"atk", "ButtonUpgradeAtk", m->AtkPrice() >= 0, m->AtkPriceExact()},
      {"speed", "ButtonUpgradeSpeed", m->SpeedPrice() >= 0, static_cast<float>(m->SpeedPrice())}};
  const Offer* best = nullptr;
  // With 100 coins and prices of 120, 80 and 90, life is too dear and atk wins at 80. On equal
  // prices the earlier offer stays, as the comparison is strict.
  for (const Offer& offer : offers)
    if (offer.open && offer.price <= static_cast<float>(m->coinCount) &&
        (!best || offer.price < best->price))
      best = &offer;
  if (!best) return true;
  const int before = m->coinCount;
  if (!ui.Click(best->control)) {
    Fail(std::string("the menu's control ") + best->control + " could not be pressed");
    return true;
  }
  // An unchanged purse is how a refused sale shows, since Click reports just the press.
  if (m->coinCount == before) {
    // The menu would not sell it: put its notice away and stop asking.
    ui.Click("ButtonNoMoneyOk");
    return true;
  }
  const std::string what = best->what;
  // Read after the press, so this is the level just bought. The price reported below is likewise
  // what really left the purse: 500 before and 380 after gives 120.
  const int level = what == "life"  ? m->zombieLifeLevel
                    : what == "atk" ? m->zombieAtkLevel
                                    : m->speedLevel;
  if (o_.report)
    report_.Upgrade(m->zombieNum, best->what, level, before - m->coinCount, m->coinCount);
  return false;
}

void CampaignPilot::AfterFrame(Engine& engine) {
  if (done_ || engine.clock().time_scale() == 0) return;  // a player paused the window
  UISystem& ui = UISystem::Get();
  if (state_ == State::Title) {
    if (engine.active_scene() == "title" && !ui.Click("ButtonCampaign"))
      Fail("the title's Campaign control could not be pressed");
    return;
  }
  if (state_ == State::Menu) {
    // Shopping comes first: the countdown to play does not move while Shop still returns false.
    // Shop also returns true after most failures, hence the test of done_ next.
    if (o_.upgrades && !Shop()) return;
    if (done_ || --wait_ > 0) return;
    if (!ui.Click("ButtonMenuPlay")) Fail("the menu's play control could not be pressed");
    return;
  }
  campaign::gameManage* gm = campaign::gameManage::instance.get();
  if (!gm) return Fail("the level scene has no level controller");
  // Runs before the switch so that the counts handed to LevelStarted and LevelEnd include this
  // frame's effects.
  CountCoinEffects(engine);
  const int level = levels_played_ + 1;
  switch (state_) {
    case State::Title:
    case State::Menu:
      break;
    case State::Fresh:
      if (!config_shown_ && o_.report) report_.Config(*gm, o_.bot, o_.levels);
      config_shown_ = true;
      // Set once, at the first level, so the title and any menu before it are left out of the wall
      // time. Result can't be reached without passing here, which makes the dereference there
      // valid.
      if (!wall_start_) wall_start_ = std::chrono::steady_clock::now();
      wait_ = o_.menu_frames;
      state_ = State::Select;
      break;
    case State::Select:
      if (--wait_ > 0) break;
      if (!ui.Click("ButtonPlay"))
        return Fail("level " + std::to_string(level) + ": the play control could not be pressed");
      // Needed even with reporting off, when it prints nothing: it clears the outcome that Sample
      // would otherwise find already decided.
      report_.LevelStarted(*gm, coin_effects_);
      level_started_at_ = engine.clock().now();
      state_ = State::Level;
      break;
    case State::Level:
      // Sampled before the test for the panel, so an outcome decided in the very frame the panel
      // appears is still recorded.
      report_.Sample(*gm);
      if (CampaignReport::LevelOver(*gm)) {
        wait_ = o_.result_frames;
        state_ = State::Result;
        break;
      }
      // Measured on the engine's clock, not in wall time: with a TimeRound of 60 the run fails
      // once more than 70 s have passed.
      if (engine.clock().now() - level_started_at_ > gm->TimeRound + kStuckMargin)
        return Fail("level " + std::to_string(level) + " did not end");
      if (gm->StartRound) UseSkills(*gm);
      break;
    case State::Result: {
      // wait_ still has its starting value on the first Result frame alone, so the level is
      // reported once however long the panel stays.
      if (wait_ == o_.result_frames && o_.report) report_.LevelEnd(*gm, coin_effects_);
      if (--wait_ > 0) break;
      ++levels_played_;
      // With levels at 0 this never holds and play goes on without end.
      if (o_.levels > 0 && levels_played_ >= o_.levels) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *wall_start_).count();
        if (o_.report) report_.Summary(engine, wall);
        done_ = true;
        return;
      }
      // The panel's own control; the scene loads at once, between frames, and starts over.
      const bool won = gm->gameWinUI && gm->gameWinUI->activeSelf();
      const char* control = o_.upgrades ? (won ? "ButtonWinMenu" : "ButtonLoseMenu")
                            : won       ? "ButtonNext"
                                        : "ButtonRestart";
      if (!ui.Click(control))
        return Fail(std::string("the panel's control ") + control + " could not be pressed");
      break;
    }
  }
}

}  // namespace ht
