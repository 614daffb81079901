/*
 * Sets up a game from its options and steps it until a stop condition sets the exit code. Open
 * must succeed before any frame, because the frame methods use the engine it makes. Step wraps
 * Frame with the stop checks and the time measurement, and Run only repeats Step.
 */
#include "app/game_runner.hpp"

#include <utility>

#include "autoplay/autopilot.hpp"
#include "autoplay/campaign_pilot.hpp"
#include "content/scenes.hpp"
#include "platform/data_folder.hpp"
#include "platform/engine.hpp"

namespace ht {

GameRunner::GameRunner(GameOptions options, FrontEnd& front)
    : o_(std::move(options)), front_(front) {}

// The front end lets go of its resources while the engine still exists, and the pilot goes before
// the engine it was installed in.
GameRunner::~GameRunner() {
  front_.Close();
  pilot_.reset();
  engine_.reset();
}

int GameRunner::Open() {
  EngineOptions eo;
  eo.seed = o_.seed;
  eo.threads = o_.threads;
  if (!o_.data_dir.empty() || front_.UsesDefaultDataFolder())
    eo.data_folder = ResolveDataFolder(o_.data_dir);
  eo.nav_mesh_cache = !o_.no_nav_cache;
  engine_ = std::make_unique<Engine>(eo);
  // A front end that fails ends Open here, with no scene registered and no pilot made.
  if (const int code = front_.Open(*engine_); code != 0) return code;
  RegisterScenes(*engine_, o_.scenes);
  if (o_.autoplay && o_.mode == "campaign") {
    CampaignPilotOptions p;
    p.bot = o_.bot;
    p.seed = o_.seed;
    p.levels = o_.levels;
    p.report = o_.report;
    p.json = o_.json;
    p.upgrades = o_.upgrades;
    p.result_frames = o_.result_frames;
    pilot_ = std::make_unique<CampaignPilot>(std::move(p));
    pilot_->Install(*engine_);
  } else if (o_.autoplay) {
    AutopilotOptions p;
    p.bot = o_.bot;
    p.seed = o_.seed;
    p.rounds = o_.rounds;
    p.reload = o_.reload;
    p.x2 = o_.x2;
    p.rewards = o_.rewards;
    p.report = o_.report;
    p.json = o_.json;
    p.result_frames = o_.result_frames;
    pilot_ = std::make_unique<Autopilot>(std::move(p));
    pilot_->Install(*engine_);
  }
  // Comes after Install, so the bot is already in place when the first scene loads.
  engine_->LoadScene(o_.scene);
  return 0;
}

void GameRunner::Frame(double seconds) {
  front_.PollEvents();
  engine_->Frame(seconds);
  if (pilot_) pilot_->AfterFrame(*engine_);
  ++frames_played_;
  front_.Draw();
}

int GameRunner::Run() {
  while (Step()) {
  }
  return exit_code_;
}

bool GameRunner::Step() {
  if (finished_) return false;
  if (!started_) {
    started_ = true;
    dt_ = front_.FrameSeconds();
  }
  if (front_.ShouldClose() || engine_->quit_requested() || (pilot_ && pilot_->done())) {
    exit_code_ = pilot_ ? pilot_->exit_code() : 0;
    finished_ = true;
    return false;
  }
  Frame(o_.frames > 0 ? kFixedFrame : dt_);
  // The last fixed frame is drawn but not presented, so Finish can still read it. With frames = 3,
  // Step returns true twice, then false.
  if (o_.frames > 0 && frames_played_ >= o_.frames) {
    exit_code_ = front_.Finish();
    finished_ = true;
    return false;
  }
  front_.Present();
  dt_ = front_.FrameSeconds();
  return true;
}

}  // namespace ht
