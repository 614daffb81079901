#include "app/simulate.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/game_manager.hpp"
#include "arena_ui/score_manager.hpp"
#include "autoplay/arena_bot.hpp"
#include "content/arena_scene.hpp"
#include "platform/data_folder.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

namespace {

using Json = nlohmann::json;

/// Headless frames are one physics step long: the fastest way through a round that still runs
/// every frame phase.
constexpr double kFrameSeconds = Clock::kFixedStep;

void Emit(const SimulateOptions& o, const Json& j) {
  // A name read from a file may hold malformed UTF-8: it is written with U+FFFD, never thrown.
  if (o.json) std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

/// What a team looked like at the moment its round ended, before the end cleared anything.
struct TeamAtEnd {
  int crowd = 0;
  int kill = 0;
  bool wiped_out = false;
};

class ArenaRun {
 public:
  explicit ArenaRun(const SimulateOptions& o) : o_(o) {}

  int Run() {
    EngineOptions eo;
    eo.seed = o_.seed;
    if (!o_.data_dir.empty()) eo.data_folder = ResolveDataFolder(o_.data_dir);
    Engine engine(eo);
    // Subscribed before the scene exists, so it runs before the round end resets the teams.
    const Subscription end_sub = GameManager::FinishRoundEvent.Subscribe([this](bool fin) {
      OnRoundEnd(fin);
    });
    const int code = Play(engine);
    GameManager::FinishRoundEvent.Unsubscribe(end_sub);
    return code;
  }

 private:
  int Play(Engine& engine) {
    RegisterArenaScene(engine);
    engine.LoadScene("arena");
    GameManager* gm = GameManager::instance.get();
    if (!gm) {
      std::fprintf(stderr, "hordetown: the arena scene has no match controller\n");
      return 1;
    }
    if (o_.teams && (*o_.teams < 1 || *o_.teams > static_cast<int>(gm->TeamSettings.size()))) {
      std::fprintf(stderr, "hordetown: --teams: %d is not between 1 and %zu\n", *o_.teams,
                   gm->TeamSettings.size());
      return 2;
    }
    if (o_.teams) gm->TeamCount = *o_.teams;
    if (o_.max_civilians) gm->PeopleSettings.MaxPeopleObject = *o_.max_civilians;
    if (o_.round_seconds) gm->TimeRound = static_cast<float>(*o_.round_seconds);

    // The bot steers only through the joystick, as a player would.
    GameObject::Create("ArenaBot")->AddComponent<ArenaBot>(o_.bot, o_.seed);

    engine.Frame(kFrameSeconds);  // first frame: the profile loads, the HUD shows it
    EmitConfig(*gm);
    const auto wall_start = std::chrono::steady_clock::now();
    for (int k = 1; k <= o_.rounds; ++k) {
      if (!PlayRound(engine, k)) return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    Emit(o_, {{"event", "summary"},
              {"rounds", o_.rounds},
              {"game_seconds", engine.clock().now()},
              {"wall_seconds", wall},
              {"physics_steps", engine.clock().step_count()},
              {"peak_creatures", peak_creatures_}});
    if (!o_.json)
      fmt::print("{} round(s), {:.0f} s of game time in {:.2f} s of wall time, {} physics steps, "
                 "at most {} creatures\n",
                 o_.rounds, engine.clock().now(), wall, engine.clock().step_count(), peak_creatures_);
    return 0;
  }

  void EmitConfig(const GameManager& gm) {
    Json ranks = Json::array();
    for (const auto& r : gm.RankSettings) ranks.push_back(r.NeedMoney);
    Emit(o_, {{"event", "config"},
              {"mode", "arena"},
              {"seed", o_.seed},
              {"time_round", gm.TimeRound},
              {"team_count", gm.TeamCount},
              {"top_place_score", gm.TopPlacecScore},
              {"rank_need_money", ranks},
              {"max_people", gm.PeopleSettings.MaxPeopleObject}});
  }

  bool PlayRound(Engine& engine, int k) {
    GameManager* gm = GameManager::instance.get();
    UISystem& ui = UISystem::Get();
    // Rewards are granted from the menu, as the reward controls do; they apply a frame later.
    for (const std::string& zone : o_.rewards) gm->SetAdsActions(zone);
    engine.Frame(kFrameSeconds);
    engine.Frame(kFrameSeconds);

    if (!ui.Click("ButtonPlay")) {
      std::fprintf(stderr, "hordetown: round %d: the play control could not be pressed\n", k);
      return false;
    }
    start_crowd_.clear();
    for (int i = 0; i < gm->TeamCount; ++i)
      start_crowd_.push_back(static_cast<int>(gm->TeamSettings[static_cast<size_t>(i)].ZombieList.size()));
    round_started_at_ = engine.clock().now();
    ended_ = false;
    // A round lasts TimeRound seconds at most; the margin only guards against a stuck timer.
    const double limit = gm->TimeRound + 5.0;
    while (!ended_ && engine.clock().now() - round_started_at_ < limit) {
      engine.Frame(kFrameSeconds);
      if (AgentManager* am = AgentManager::instance.get())
        peak_creatures_ = std::max(peak_creatures_, static_cast<int>(am->agents.size()) + gm->TeamCount);
    }
    if (!ended_) {
      std::fprintf(stderr, "hordetown: round %d did not end\n", k);
      return false;
    }
    engine.Frame(kFrameSeconds);  // the result screen is up
    EmitRoundEnd(*gm, k, engine.clock().now() - round_started_at_);
    LeaveResultScreen(engine, *gm);
    EmitPayout(*gm, k);
    return true;
  }

  void OnRoundEnd(bool fin) {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    ended_ = true;
    fin_ = fin;
    at_end_.clear();
    for (int i = 0; i < gm->TeamCount; ++i) {
      const auto& t = gm->TeamSettings[static_cast<size_t>(i)];
      at_end_.push_back({static_cast<int>(t.ZombieList.size()), t.Kill, t.finishRound});
    }
  }

  void EmitRoundEnd(const GameManager& gm, int k, double seconds) {
    Json teams = Json::array();
    for (int i = 0; i < gm.TeamCount && i < static_cast<int>(at_end_.size()); ++i) {
      const auto& t = gm.TeamSettings[static_cast<size_t>(i)];
      const TeamAtEnd& e = at_end_[static_cast<size_t>(i)];
      teams.push_back({{"team", i},
                       {"name", t.Name},
                       {"crowd", e.crowd},
                       {"start_crowd", i < static_cast<int>(start_crowd_.size()) ? start_crowd_[static_cast<size_t>(i)] : 0},
                       {"place", t.Place},
                       {"best_score", t.BestScore},
                       {"kill", e.kill},
                       {"wiped_out", e.wiped_out}});
    }
    Emit(o_, {{"event", "round_end"}, {"round", k}, {"fin", fin_}, {"game_seconds", seconds}, {"teams", teams}});
    if (!o_.json) {
      fmt::print("Round {}: {} after {:.0f} s\n", k, fin_ ? "time up" : "the player's team was wiped out", seconds);
      fmt::print("  {:>4}  {:<16} {:>6} {:>6} {:>6} {:>5} {:>5}  {}\n", "team", "name", "start",
                 "crowd", "place", "best", "kills", "");
      for (const auto& t : teams)
        fmt::print("  {:>4}  {:<16} {:>6} {:>6} {:>6} {:>5} {:>5}  {}\n", t["team"].get<int>(),
                   t["name"].get<std::string>(), t["start_crowd"].get<int>(), t["crowd"].get<int>(),
                   fin_ ? fmt::format("#{}", t["place"].get<int>() + 1) : std::string("-"),
                   t["best_score"].get<int>(), t["kill"].get<int>(),
                   t["wiped_out"].get<bool>() ? "wiped out" : "");
    }
  }

  /// Leaves the result screen through its own control: the winner table's collect control
  /// (or the doubled payout with --x2), or the lose screen's.
  void LeaveResultScreen(Engine& engine, GameManager&) {
    UISystem& ui = UISystem::Get();
    const char* control = fin_ ? (o_.x2 ? "ButtonCollectX2" : "ButtonCollect") : "ButtonLoseContinue";
    if (!ui.Click(control)) Log::Warning("The result screen's control {} could not be pressed", control);
    // The doubled payout goes through the reward hand-off: a frame to apply it.
    engine.Frame(kFrameSeconds);
    engine.Frame(kFrameSeconds);
  }

  void EmitPayout(const GameManager& gm, int k) {
    Json teams = Json::array();
    for (int i = 0; i < gm.TeamCount; ++i) {
      const auto& t = gm.TeamSettings[static_cast<size_t>(i)];
      teams.push_back({{"team", i}, {"rank", t.Rank}, {"money", t.Money}, {"best_score", t.BestScore}});
    }
    Json unlocked = Json::array();
    for (size_t s = 0; s < gm.ZombieSettings.size(); ++s)
      if (!gm.ZombieSettings[s].Lock) unlocked.push_back(s);
    Emit(o_, {{"event", "payout"}, {"round", k}, {"teams", teams}, {"unlocked_skins", unlocked}});
    if (!o_.json)
      fmt::print("  after the payout: rank {}, money {}, best {}\n", gm.TeamSettings[0].Rank,
                 gm.TeamSettings[0].Money, gm.TeamSettings[0].BestScore);
  }

  const SimulateOptions& o_;
  std::vector<int> start_crowd_;
  std::vector<TeamAtEnd> at_end_;
  double round_started_at_ = 0;
  bool ended_ = false;
  bool fin_ = false;
  int peak_creatures_ = 0;
};

}  // namespace

int RunSimulation(const SimulateOptions& options) {
  if (options.echo_log) Log::SetStderrLevel(LogLevel::Info);
  return ArenaRun(options).Run();
}

}  // namespace ht
