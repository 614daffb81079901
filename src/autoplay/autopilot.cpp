#include "autoplay/autopilot.hpp"

#include <cstdio>
#include <utility>

#include "arena/game_manager.hpp"
#include "autoplay/arena_bot.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

namespace {

/// A round lasts TimeRound seconds at most; past this margin the timer is taken as stuck.
constexpr double kStuckMargin = 5.0;

}  // namespace

Autopilot::Autopilot(AutopilotOptions o) : o_(std::move(o)), report_(o_.json, o_.seed) {}

void Autopilot::Install(Engine& engine) {
  engine.AddSceneHook([this](const std::string& scene) {
    if (scene == "arena")
      OnArenaBuilt();
    else
      state_ = State::Title;
  });
}

void Autopilot::OnArenaBuilt() {
  // The bot steers only through the joystick, as a player would.
  GameObject::Create("ArenaBot")->AddComponent<ArenaBot>(o_.bot, o_.seed);
  report_.Attach();
  state_ = State::Fresh;
}

void Autopilot::Fail(const std::string& line) {
  std::fprintf(stderr, "hordetown: %s\n", line.c_str());
  exit_code_ = 1;
  done_ = true;
}

void Autopilot::AtMenu(GameManager& gm) {
  // Rewards are granted from the menu, as the reward controls do; they apply a frame later.
  for (const std::string& zone : o_.rewards) gm.SetAdsActions(zone);
  wait_ = o_.menu_frames;
  state_ = State::Menu;
}

void Autopilot::AfterFrame(Engine& engine) {
  if (done_ || engine.clock().time_scale() == 0) return;  // a player paused the window
  UISystem& ui = UISystem::Get();
  if (state_ == State::Title) {
    if (engine.active_scene() == "title") ui.Click("ButtonArena");
    return;
  }
  GameManager* gm = GameManager::instance.get();
  if (!gm) return Fail("the arena scene has no match controller");
  const int round = rounds_played_ + 1;
  switch (state_) {
    case State::Title:
      break;
    case State::Fresh:
      // The first frame has run: the profile is loaded and the HUD shows it.
      if (!config_shown_ && o_.report) report_.Config(*gm);
      config_shown_ = true;
      if (!wall_start_) wall_start_ = std::chrono::steady_clock::now();
      AtMenu(*gm);
      break;
    case State::Menu:
      if (--wait_ > 0) break;
      if (!ui.Click("ButtonPlay"))
        return Fail("round " + std::to_string(round) + ": the play control could not be pressed");
      report_.RoundStarted(*gm);
      round_started_at_ = engine.clock().now();
      state_ = State::Round;
      break;
    case State::Round:
      report_.Sample(*gm);
      if (report_.round_ended()) {
        wait_ = o_.result_frames;
        state_ = State::Result;
      } else if (engine.clock().now() - round_started_at_ > gm->TimeRound + kStuckMargin) {
        return Fail("round " + std::to_string(round) + " did not end");
      }
      break;
    case State::Result:
      if (wait_ == o_.result_frames && o_.report)
        report_.RoundEnd(*gm, round, report_.ended_at() - round_started_at_);
      if (--wait_ > 0) break;
      if (const char* control =
              report_.fin() ? (o_.x2 ? "ButtonCollectX2" : "ButtonCollect") : "ButtonLoseContinue";
          !ui.Click(control))
        Log::Warning("The result screen's control {} could not be pressed", control);
      // The doubled payout goes through the reward hand-off: a frame to apply it.
      wait_ = 2;
      state_ = State::Leaving;
      break;
    case State::Leaving:
      if (--wait_ > 0) break;
      AfterRound(engine, *gm);
      break;
  }
}

void Autopilot::AfterRound(Engine& engine, GameManager& gm) {
  if (o_.report) report_.Payout(gm, rounds_played_ + 1);
  ++rounds_played_;
  if (o_.rounds > 0 && rounds_played_ >= o_.rounds) {
    const double wall =
        wall_start_
            ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *wall_start_).count()
            : 0;
    if (o_.report) report_.Summary(engine, rounds_played_, wall);
    done_ = true;
    return;
  }
  if (!o_.reload) return AtMenu(gm);
  // Back to the title: the scene loads at once, between frames; the next frame picks the arena.
  if (!UISystem::Get().Click("ButtonTitle")) return Fail("the title control could not be pressed");
}

}  // namespace ht
