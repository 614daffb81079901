/*
 * Turns the state of the level controller into report lines, as text or as JSON. LevelStarted
 * stores the starting values, Sample fixes the first outcome and its time, and LevelEnd works out
 * the differences, prints them and adds them to the run's totals for Summary. They must be called
 * in that order for each level, since they share the fields of the level under way. Coins and
 * level appear twice in places: from the controller, and as PlayerPrefs holds them at the moment
 * of printing.
 */
#include "autoplay/campaign_report.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "platform/engine.hpp"
#include "platform/ui/text.hpp"

namespace ht {

namespace {

using Json = nlohmann::json;
using campaign::gameManage;

/// Game time adds up frame lengths; a millisecond is plenty.
double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// An indent of -1 keeps the object on one line, which scripts reading line by line rely on. With
// the replace handler, invalid UTF-8 in a name becomes a replacement character; the default
// handler would throw.
void Print(const Json& j) {
  std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

int StoredCoin() { return PlayerPrefs::GetInt(campaign::keys::coin); }
int StoredLevel() { return PlayerPrefs::GetInt(campaign::keys::level); }

}  // namespace

// The switch has no default, so a compiler can warn when an outcome is added without a name.
const char* CampaignReport::Name(Outcome o) {
  switch (o) {
    case Outcome::Won:
      return "won";
    case Outcome::Lost:
      return "lost";
    case Outcome::Timeout:
      return "timeout";
    case Outcome::None:
      break;
  }
  return "none";
}

// Without a '<' find gives npos, and substr then returns the whole string.
std::string CampaignReport::PlainName(const std::string& rich) {
  return rich.substr(0, rich.find('<'));
}

void CampaignReport::Config(gameManage& gm, const std::string& bot, int levels) {
  // The controller fills these when a level starts; filling them now changes nothing else.
  gm.countCheck();
  if (!json_) {
    fmt::print("Campaign: {} level(s) with the {} bot, seed {}; stored level {}, coins {}\n",
               levels, bot, seed_, StoredLevel(), StoredCoin());
    return;
  }
  Json rivals = Json::array();
  // The two tables may differ in length, so there is a row for each entry of the longer one.
  const int rows =
      static_cast<int>(std::max(gm.enemyCountLevel.size(), gm.zombieCountLevel.size()));
  for (int k = 0; k < rows; ++k) {
    // Past its end a table repeats its last entry, and an empty one gives 0. With rivals {3, 5}
    // and zombies {10, 20, 30}, row 2 reads 5 and 30.
    auto at = [k](const std::vector<int>& v) {
      return v.empty() ? 0
                       : v[static_cast<size_t>(std::min<int>(k, static_cast<int>(v.size()) - 1))];
    };
    rivals.push_back(
        {{"level", k}, {"rivals", at(gm.enemyCountLevel)}, {"zombies", at(gm.zombieCountLevel)}});
  }
  // nlohmann makes an object of a braced list when every element is a pair that starts with a
  // string; one element of another shape would turn the whole line into an array.
  Print({{"event", "config"},
         {"mode", "campaign"},
         {"seed", seed_},
         {"bot", bot},
         {"levels", levels},
         {"time_round", gm.TimeRound},
         {"reward_level", gm.rewardLevel},
         {"scene_name", gm.sceneName},
         {"enemy_name", gm.enemyName},
         {"enemy_count_level", gm.enemyCountLevel},
         {"zombie_count_level", gm.zombieCountLevel},
         {"rival_table", rivals},
         {"stored_coin", StoredCoin()},
         {"stored_level", StoredLevel()}});
}

// Must follow the press on play, which creates the rivals and sets the counts read here.
void CampaignReport::LevelStarted(const gameManage& gm, int coinEffectsSoFar) {
  level_ = gm.level;
  title_ = gm.levelText ? gm.levelText->text : std::string();
  // Kept because Sample watches enemyCountTemp reach 0, and the report still needs the number the
  // level began with.
  rivals_ = gm.enemyCountTemp;
  rival_names_.clear();
  // The rivals were made by the press that started the level, in the order of their slices.
  const auto span = Engine::current().world().ComponentsOfType<campaign::enemy>();
  for (size_t i = 0; i < span.size(); ++i)
    if (const campaign::enemy* e = span[i]) rival_names_.push_back(PlainName(e->nameText));
  coins_start_ = gm.coinCount;
  // The pilot's count runs on across levels, so the level's kills are a difference: 12 at the
  // start and 19 at the end make 7.
  coin_effects_start_ = coinEffectsSoFar;
  started_at_ = Engine::current().clock().now();
  outcome_ = Outcome::None;
}

// The first outcome sticks; later frames return at once, so what happens before the panel shows
// can't change it or its time.
void CampaignReport::Sample(const gameManage& gm) {
  if (outcome_ != Outcome::None) return;
  const campaign::player* p = gm.playerScript.get();
  // An empty crowd alone is not a loss: jiantou must also exist and be inactive. Without a player
  // script no loss is recorded.
  const bool crowdGone = p && p->zombieCountTemp <= 0 && p->jiantou && !p->jiantou->activeSelf();
  // The order settles ties: if the last rival falls in the frame the time runs out, the level is
  // won. The test of rivals_ keeps a level that began with no rivals from counting as won on its
  // first sample.
  if (gm.enemyCountTemp <= 0 && rivals_ > 0)
    outcome_ = Outcome::Won;
  else if (crowdGone)
    outcome_ = Outcome::Lost;
  else if (gm.CurrentTime <= 0)
    outcome_ = Outcome::Timeout;
  if (outcome_ != Outcome::None) decided_at_ = Engine::current().clock().now();
}

bool CampaignReport::LevelOver(const gameManage& gm) {
  // Either panel will do, but the round must have stopped as well. The pilot's Level state ends on
  // this.
  const bool panel = (gm.gameWinUI && gm.gameWinUI->activeSelf()) ||
                     (gm.gameLoseUI && gm.gameLoseUI->activeSelf());
  return panel && !gm.StartRound;
}

// Call it once per level, as it adds to the totals each time, in text mode too.
void CampaignReport::LevelEnd(const gameManage& gm, int coinEffectsNow) {
  const int kills = coinEffectsNow - coin_effects_start_;
  // Looked up in the table rather than measured from the purse. Levels beyond the table earn its
  // last entry: with {100, 200, 300}, level 5 gives 300. Any outcome but a win gives 0.
  const int reward = outcome_ == Outcome::Won && !gm.rewardLevel.empty()
                         ? gm.rewardLevel[static_cast<size_t>(
                               std::clamp(level_, 0, static_cast<int>(gm.rewardLevel.size()) - 1))]
                         : 0;
  // Runs to the moment of decision, so the wait for the panel is left out: started at 12 and
  // decided at 47.5 makes 35.5 s. An undecided level is timed up to now.
  const double seconds =
      (outcome_ != Outcome::None ? decided_at_ : Engine::current().clock().now()) - started_at_;
  ++levels_;
  kills_ += kills;
  level_seconds_ += seconds;
  // A level that ended undecided counts in levels_ but in none of these three, so they need not
  // add up to it.
  if (outcome_ == Outcome::Won) ++won_;
  if (outcome_ == Outcome::Lost) ++lost_;
  if (outcome_ == Outcome::Timeout) ++timeouts_;
  if (!json_) {
    fmt::print(
        "Level {} ({}): {} after {:.0f} s, {} rival(s), {} kill(s), coins {} -> {}, "
        "reward {}; stored level {}, coins {}\n",
        level_, title_, Name(outcome_), seconds, rivals_, kills, coins_start_, gm.coinCount, reward,
        StoredLevel(), StoredCoin());
    return;
  }
  Print({{"event", "level_end"},
         {"level", level_},
         {"outcome", Name(outcome_)},
         {"title", title_},
         {"rivals", rivals_},
         {"rival_names", rival_names_},
         {"kills", kills},
         {"coins_start", coins_start_},
         {"coins_end", gm.coinCount},
         {"reward", reward},
         {"stored_coin", StoredCoin()},
         {"stored_level", StoredLevel()},
         {"game_seconds", Milliseconds(seconds)}});
}

// Stands apart from the level fields, so it may be called between levels without disturbing them.
void CampaignReport::Upgrade(int kind, const char* what, int level, int price, int coinsAfter) {
  if (!json_) {
    fmt::print("Upgrade: kind {} {} to level {} for {}, coins left {}\n", kind, what, level, price,
               coinsAfter);
    return;
  }
  Print({{"event", "upgrade"},
         {"kind", kind},
         {"what", what},
         {"level", level},
         {"price", price},
         {"coins_after", coinsAfter}});
}

void CampaignReport::Summary(Engine& engine, double wall_seconds) {
  // The clock's whole reading, including time spent outside levels; level_seconds_ holds the
  // levels alone and appears just in the JSON.
  const double game = engine.clock().now();
  if (!json_) {
    fmt::print(
        "{} level(s): {} won, {} lost, {} timed out, {} kill(s); stored level {}, coins {}; "
        "{:.0f} s of game time in {:.2f} s of wall time\n",
        levels_, won_, lost_, timeouts_, kills_, StoredLevel(), StoredCoin(), game, wall_seconds);
    return;
  }
  Print({{"event", "summary"},
         {"levels", levels_},
         {"won", won_},
         {"lost", lost_},
         {"timeout", timeouts_},
         {"kills", kills_},
         {"stored_coin", StoredCoin()},
         {"stored_level", StoredLevel()},
         {"level_seconds", Milliseconds(level_seconds_)},
         {"game_seconds", Milliseconds(game)},
         {"wall_seconds", wall_seconds},
         {"physics_steps", engine.clock().step_count()}});
}

}  // namespace ht
