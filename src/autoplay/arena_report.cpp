/*
 * Gathers figures about each round while it is played and prints them as a table or as one JSON
 * object per line. RoundStarted sizes and clears the per-team vectors, Sample adds to them frame
 * by frame, and the handlers set up by Attach count captures and freeze the final crowds the
 * moment the round ends. RoundEnd joins that snapshot with values still read live from the
 * GameManager, so it has to run after the end event. `ended_` stops the counting between an end
 * and the next start, while the creature peak runs on across rounds.
 */
#include "autoplay/arena_report.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/game_manager.hpp"
#include "platform/engine.hpp"

namespace ht {

namespace {

using Json = nlohmann::json;

/// Game time adds up frame lengths, so 120 s reads as 119.99999999999; a millisecond is plenty.
double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// An indent of -1 keeps each object on one line, which a script reading line by line depends on.
void Print(const Json& j) {
  // Team names are player text: a byte that is not UTF-8 must not stop the report.
  std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

}  // namespace

// Both handlers hold a bare `this`, so the report must stay at its address for as long as these
// events can fire.
void ArenaReport::Attach() {
  ended_ = false;
  GameManager::FinishRoundEvent.Subscribe([this](bool fin) { OnRoundEnd(fin); });
  // Takes between teams only: a civilian joining a crowd is not taken from anyone.
  AgentController::CaptureEvent.Subscribe([this](AgentController& c, int from) {
    if (ended_ || from < 0 || from == c.Team || c.Team < 0) return;
    const auto team = static_cast<size_t>(c.Team);
    // `captured_` is empty before the first RoundStarted, so the size check drops a capture that
    // comes that early. After it, a creature going from team 2 to team 0 adds one to
    // `captured_[0]`.
    if (team < captured_.size()) ++captured_[team];
  });
}

void ArenaReport::Config(const GameManager& gm) {
  if (!json_) return;
  Json ranks = Json::array();
  for (const auto& r : gm.RankSettings) ranks.push_back(r.NeedMoney);
  Print({{"event", "config"},
         {"mode", "arena"},
         {"seed", seed_},
         {"time_round", gm.TimeRound},
         {"team_count", gm.TeamCount},
         {"top_place_score", gm.TopPlacecScore},
         {"rank_need_money", ranks},
         {"max_people", gm.PeopleSettings.MaxPeopleObject}});
}

// TeamSettings is indexed up to TeamCount without a check, so it needs at least that many entries.
void ArenaReport::RoundStarted(const GameManager& gm) {
  ended_ = false;
  const auto teams = static_cast<size_t>(gm.TeamCount);
  start_crowd_.clear();
  walked_.assign(teams, 0);
  last_at_.assign(teams, Vector3::zero());
  captured_.assign(teams, 0);
  in_play_.assign(teams, 0);
  round_start_ = Engine::current().clock().now();
  for (size_t i = 0; i < teams; ++i) {
    const auto& t = gm.TeamSettings[i];
    start_crowd_.push_back(static_cast<int>(t.ZombieList.size()));
    // Starting from the leader's real position keeps the first Sample from counting the way from
    // the world origin as walked.
    if (t.TargetSpawn) last_at_[i] = t.TargetSpawn->transform().position();
  }
}

void ArenaReport::Sample(const GameManager& gm) {
  if (ended_) return;  // the end puts the leaders back: no walk
  for (size_t i = 0; i < walked_.size() && i < gm.TeamSettings.size(); ++i) {
    const AgentController* leader = gm.TeamSettings[i].TargetSpawn.get();
    if (!leader) continue;
    const Vector3 at = leader->transform().position();
    Vector3 step = at - last_at_[i];
    // Height does not count: a step of (3, 2, 4) adds 5 units.
    step.y = 0;
    walked_[i] += step.magnitude();
    last_at_[i] = at;
    // Overwritten, not summed, so the value stops at the last frame the team was in play: a start
    // at 10 s and a last such frame at 42.5 s leave 32.5.
    if (leader->gameObject().activeInHierarchy() && !gm.TeamSettings[i].finishRound)
      in_play_[i] = Engine::current().clock().now() - round_start_;
  }
  // Each team adds one on top of the agents: 90 agents and 6 teams make 96.
  if (const AgentManager* am = AgentManager::instance.get())
    peak_creatures_ = std::max(peak_creatures_, static_cast<int>(am->agents.size()) + gm.TeamCount);
}

// Crowd, kills and wipe-out are copied here because RoundEnd is called only later. Without a
// GameManager nothing is recorded and round_ended() keeps its value.
void ArenaReport::OnRoundEnd(bool fin) {
  const GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  ended_ = true;
  fin_ = fin;
  ended_at_ = Engine::current().clock().now();
  at_end_.clear();
  for (int i = 0; i < gm->TeamCount; ++i) {
    const auto& t = gm->TeamSettings[static_cast<size_t>(i)];
    at_end_.push_back({static_cast<int>(t.ZombieList.size()), t.Kill, t.finishRound});
  }
}

void ArenaReport::RoundEnd(const GameManager& gm, int round, double seconds) {
  Json teams = Json::array();
  for (int i = 0; i < gm.TeamCount && i < static_cast<int>(at_end_.size()); ++i) {
    const auto& t = gm.TeamSettings[static_cast<size_t>(i)];
    const TeamAtEnd& e = at_end_[static_cast<size_t>(i)];
    const size_t k = static_cast<size_t>(i);
    // Name, place and best score are the live team's; the rest was recorded during the round, with
    // 0 where a team has no record. Distance is rounded to a tenth, so 12.34 becomes 12.3.
    teams.push_back(
        {{"team", i},
         {"name", t.Name},
         {"crowd", e.crowd},
         {"start_crowd", k < start_crowd_.size() ? start_crowd_[k] : 0},
         {"place", t.Place},
         {"best_score", t.BestScore},
         {"kill", e.kill},
         {"wiped_out", e.wiped_out},
         {"walked",
          k < walked_.size() ? std::round(static_cast<double>(walked_[k]) * 10) / 10 : 0.0},
         {"captured", k < captured_.size() ? captured_[k] : 0},
         {"in_play", k < in_play_.size() ? Milliseconds(in_play_[k]) : 0.0}});
  }
  if (json_) {
    Print({{"event", "round_end"},
           {"round", round},
           {"fin", fin_},
           {"game_seconds", Milliseconds(seconds)},
           {"teams", teams}});
    return;
  }
  fmt::print("Round {}: {} after {:.0f} s\n", round,
             fin_ ? "time up" : "the player's team was wiped out", seconds);
  fmt::print("  {:>4}  {:<16} {:>6} {:>6} {:>6} {:>5} {:>5}  {}\n", "team", "name", "start",
             "crowd", "place", "best", "kills", "");
  // The rows reuse the JSON objects built above. Place counts from 0, so 0 prints as #1; a round
  // lost by wipe-out shows a dash instead.
  for (const auto& t : teams)
    fmt::print("  {:>4}  {:<16} {:>6} {:>6} {:>6} {:>5} {:>5}  {}\n", t["team"].get<int>(),
               t["name"].get<std::string>(), t["start_crowd"].get<int>(), t["crowd"].get<int>(),
               fin_ ? fmt::format("#{}", t["place"].get<int>() + 1) : std::string("-"),
               t["best_score"].get<int>(), t["kill"].get<int>(),
               t["wiped_out"].get<bool>() ? "wiped out" : "");
}

// The text form covers team 0 only, the JSON form every team.
void ArenaReport::Payout(const GameManager& gm, int round) {
  if (!json_) {
    fmt::print("  after the payout: rank {}, money {}, best {}\n", gm.TeamSettings[0].Rank,
               gm.TeamSettings[0].Money, gm.TeamSettings[0].BestScore);
    return;
  }
  Json teams = Json::array();
  for (int i = 0; i < gm.TeamCount; ++i) {
    const auto& t = gm.TeamSettings[static_cast<size_t>(i)];
    teams.push_back(
        {{"team", i}, {"rank", t.Rank}, {"money", t.Money}, {"best_score", t.BestScore}});
  }
  Json unlocked = Json::array();
  // Skins are reported by index: if only the second of three is locked, the list is [0, 2].
  for (size_t s = 0; s < gm.ZombieSettings.size(); ++s)
    if (!gm.ZombieSettings[s].Lock) unlocked.push_back(s);
  Print({{"event", "payout"}, {"round", round}, {"teams", teams}, {"unlocked_skins", unlocked}});
}

void ArenaReport::Summary(Engine& engine, int rounds, double wall_seconds) {
  const StepTimer& steps = engine.step_times();
  // To the microsecond: the bins are 1 % wide anyway.
  auto ms = [&steps](double q) { return std::round(steps.QuantileMs(q) * 1000) / 1000; };
  const double median = ms(0.5), p99 = ms(0.99);
  if (json_) {
    // The game time is the engine clock's full reading, so frames spent outside rounds are in it
    // too.
    Print({{"event", "summary"},
           {"rounds", rounds},
           {"game_seconds", Milliseconds(engine.clock().now())},
           {"wall_seconds", wall_seconds},
           {"physics_steps", engine.clock().step_count()},
           {"peak_creatures", peak_creatures_},
           {"step_ms_median", median},
           {"step_ms_p99", p99}});
    return;
  }
  fmt::print(
      "{} round(s), {:.0f} s of game time in {:.2f} s of wall time, {} physics steps "
      "(median {:.3f} ms, 99th percentile {:.3f} ms), at most {} creatures\n",
      rounds, engine.clock().now(), wall_seconds, engine.clock().step_count(), median, p99,
      peak_creatures_);
}

}  // namespace ht
