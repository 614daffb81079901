// GameManager: the payout, the saved profile, the skin selector and the reward hand-off.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "arena/game_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/text.hpp"
#include "platform/utf8.hpp"

namespace ht {

namespace {
void Show(const Ref<GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}
UIManager* Hud() { return UIManager::instance.get(); }

/// Longest team name, in characters: what the arena's name field takes. At most 4 bytes per
/// character, so a stored name stays within 64 bytes.
constexpr size_t kTeamNameMaxChars = 16;
/// A stored capture radius may be up to this many times the scene's own: beyond that one
/// creature would reach across the town.
constexpr float kMaxRadiusFactor = 10;

// Values no writer of ours stores, standing in for a field that the file does not have.
constexpr int kMissingInt = INT_MIN;
constexpr std::uint32_t kMissingFloatBits = 0x7FC0DEADu;  // a quiet NaN with its own payload
float MissingFloat() {
  float f = 0;
  std::memcpy(&f, &kMissingFloatBits, sizeof f);
  return f;
}
bool IsMissing(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits == kMissingFloatBits;
}
const char* const kMissingName = "\xFF";  // a byte that never occurs in UTF-8

/// A team record as stored: the fields of TeamSettingSaveData, each defaulting to "missing".
struct StoredTeam {
  std::string Name = kMissingName;
  int ZombieIndex = kMissingInt;
  int BeginCreaturesCount = kMissingInt;
  float DistanceTransformation = MissingFloat();
  float SpeedMove = MissingFloat();
  int BestScore = kMissingInt;
  int Rank = kMissingInt;
  float Money = MissingFloat();
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &StoredTeam::Name), Field("ZombieIndex", &StoredTeam::ZombieIndex),
      Field("BeginCreaturesCount", &StoredTeam::BeginCreaturesCount),
      Field("DistanceTransformation", &StoredTeam::DistanceTransformation),
      Field("SpeedMove", &StoredTeam::SpeedMove), Field("BestScore", &StoredTeam::BestScore),
      Field("Rank", &StoredTeam::Rank), Field("Money", &StoredTeam::Money));
};

/// A team name as the game shows it: one line of valid UTF-8 within the bound. `fallback`
/// stands in for a name that had nothing printable left.
std::string CleanName(const std::string& name, const std::string& fallback, bool& changed) {
  std::string clean = PrintableLine(name, kTeamNameMaxChars);
  changed = clean != name;
  if (changed && clean.empty()) clean = fallback;
  return clean;
}

/// Letter case aside (ASCII letters; other characters compare as they are).
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// A stored profile may give two teams one name (typed before names were checked, or edited):
/// the later team gets a number, so every team keeps a row of its own. The player's team, first,
/// keeps its name.
void MakeTeamNamesUnique(std::vector<GameManager::TeamSetting>& teams) {
  for (size_t i = 1; i < teams.size(); ++i) {
    const auto taken = [&](const std::string& name) {
      for (size_t j = 0; j < i; ++j)
        if (SameNameIgnoringCase(teams[j].Name, name)) return true;
      return false;
    };
    if (!taken(teams[i].Name)) continue;
    const std::string old = teams[i].Name;
    for (int k = 2;; ++k) {
      const std::string suffix = " " + std::to_string(k);
      // Cut the base so the number fits the length bound.
      std::string name = PrintableLine(old, kTeamNameMaxChars - suffix.size()) + suffix;
      if (!taken(name)) {
        teams[i].Name = name;
        break;
      }
    }
    Log::Warning("Team {} had the name '{}' of an earlier team; it is now '{}'", i, old,
                 teams[i].Name);
  }
}

// Checks every field that Load uses against the scene's tables; a field that is missing or
// out of range costs one warning naming the file and the field. `team` holds the scene's values.
class TeamCheck {
 public:
  TeamCheck(const GameManager& gm, const GameManager::TeamSetting& team, std::string file)
      : gm_(gm), team_(team), file_(std::move(file)) {}

  bool skin_lost = false;  ///< ZombieIndex was missing or not a skin: the caller picks one

  GameManager::TeamSettingSaveData Check(const StoredTeam& s) {
    GameManager::TeamSettingSaveData out;
    out.Name = CheckName(s.Name);
    out.ZombieIndex = CheckSkin(s.ZombieIndex);
    out.BeginCreaturesCount =
        s.BeginCreaturesCount == kMissingInt ? out.BeginCreaturesCount : s.BeginCreaturesCount;
    out.DistanceTransformation = CheckRadius(s.DistanceTransformation);
    out.SpeedMove = IsMissing(s.SpeedMove) ? out.SpeedMove : s.SpeedMove;
    out.BestScore = CheckBestScore(s.BestScore);
    out.Rank = CheckRank(s.Rank);
    out.Money = CheckMoney(s.Money);
    return out;
  }

 private:
  template <class... A>
  void Warn(const char* field, fmt::format_string<A...> what, A&&... a) {
    Log::Warning("save file '{}': {} {}", file_, field, fmt::format(what, std::forward<A>(a)...));
  }

  std::string CheckName(const std::string& stored) {
    if (stored == kMissingName) {
      Warn("Name", "is missing; keeping '{}'", team_.Name);
      return team_.Name;
    }
    bool changed = false;
    std::string name = CleanName(stored, team_.Name, changed);
    if (changed)
      Warn("Name", "is not one line of valid UTF-8 of at most {} characters; using '{}'",
           kTeamNameMaxChars, name);
    return name;
  }

  int CheckSkin(int stored) {
    const int skins = static_cast<int>(gm_.ZombieSettings.size());
    // The player's team gets the first free skin once the locks are read (Load).
    const char* instead = &team_ == &gm_.TeamSettings[0] ? "the first free skin" : "the scene's";
    if (stored == kMissingInt) {
      Warn("ZombieIndex", "is missing; using {}", instead);
    } else if (stored < 1 || stored > skins) {  // no skin table: nothing stored fits
      Warn("ZombieIndex", "{} is not a skin (1 to {}); using {}", stored, skins, instead);
    } else {
      return stored;
    }
    skin_lost = true;
    return team_.ZombieIndex;
  }

  float CheckRadius(float stored) {
    const float max = team_.DistanceTransformation * kMaxRadiusFactor;
    if (IsMissing(stored)) {
      Warn("DistanceTransformation", "is missing; keeping {}", team_.DistanceTransformation);
    } else if (!(stored > 0 && stored <= max)) {  // also false for NaN
      Warn("DistanceTransformation", "{} is not above 0 and at most {}; using {}", stored, max,
           team_.DistanceTransformation);
    } else {
      return stored;
    }
    return team_.DistanceTransformation;
  }

  int CheckBestScore(int stored) {
    if (stored == kMissingInt) {
      Warn("BestScore", "is missing; keeping {}", team_.BestScore);
      return team_.BestScore;
    }
    if (stored < 0) {
      Warn("BestScore", "{} is negative; using 0", stored);
      return 0;
    }
    return stored;
  }

  // Ranks count from 1 and index RankSettings; the last entry is the top rank.
  int CheckRank(int stored) {
    const int top = std::max(1, static_cast<int>(gm_.RankSettings.size()) - 1);
    if (stored == kMissingInt) {
      const int keep = std::clamp(team_.Rank, 1, top);
      Warn("Rank", "is missing; keeping {}", keep);
      return keep;
    }
    if (stored > top) {
      Warn("Rank", "{} is above the top rank {}; using {}", stored, top, top);
      return top;
    }
    if (stored < 1) {
      Warn("Rank", "{} is below the first rank 1; using 1", stored);
      return 1;
    }
    return stored;
  }

  float CheckMoney(float stored) {
    if (IsMissing(stored)) {
      Warn("Money", "is missing; keeping {}", team_.Money);
      return team_.Money;
    }
    if (!std::isfinite(stored) || stored < 0) {
      Warn("Money", "{} is not an amount of 0 or more; using 0", stored);
      return 0;
    }
    return stored;
  }

  const GameManager& gm_;
  const GameManager::TeamSetting& team_;
  std::string file_;
};

enum class LockState { kMissing, kLocked, kUnlocked, kDamaged };

// The stored lock of a skin. The file is read here rather than through SaveLoad::Load<bool>,
// which gives "unlocked" for a file it cannot read: a damaged lock must keep its skin locked.
LockState ReadLock(SaveLoad& saves, const std::string& id, std::string& why) {
  if (!saves.Exists(id)) return LockState::kMissing;
  if (saves.folder().empty())
    return saves.Load<bool>(id) ? LockState::kLocked : LockState::kUnlocked;
  const std::filesystem::path file = saves.folder() / id;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return LockState::kDamaged;
  }
  struct stat st {};
  unsigned char bytes[3] = {};
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  // A stored lock is a present bool: exactly 01 00 or 01 01.
  if (n == 2 && bytes[0] == 1 && bytes[1] <= 1)
    return bytes[1] == 1 ? LockState::kLocked : LockState::kUnlocked;
  why = n < 0 ? "not a readable file" : fmt::format("{} byte(s) that are not a stored bool", n);
  return LockState::kDamaged;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Payout

void GameManager::PayPlace(TeamSetting& team, bool player) {
  const auto place = static_cast<size_t>(team.Place);
  if (place < TopPlacecScore.size()) {
    team.Money += TopPlacecScore[place];
    PayoutEvent.Invoke(static_cast<int>(&team - TeamSettings.data()), TopPlacecScore[place]);
  }
  const int last_rank = static_cast<int>(RankSettings.size()) - 1;
  if (team.Rank >= 0 && team.Rank < last_rank &&
      team.Money >= RankSettings[static_cast<size_t>(team.Rank)].NeedMoney) {
    team.Money -= RankSettings[static_cast<size_t>(team.Rank)].NeedMoney;
    team.Rank += 1;
    if (player) NewRank = true;
  }
}

void GameManager::GetRewarded() {
  for (int i = 0; i < TeamCount; ++i) {
    TeamSetting& t = TeamSettings[static_cast<size_t>(i)];
    PayPlace(t, i == 0);
    if (x2Rewarded) PayPlace(t, i == 0);
  }
  if (NewRank) {
    const int rank = TeamSettings[0].Rank;
    for (size_t k = 0; k < ZombieSettings.size(); ++k) {
      ZombieSetting& z = ZombieSettings[k];
      if (rank >= z.NeedRank && z.Lock && z.LockType == 2) {
        z.Lock = false;
        ZombieIndexList = static_cast<int>(k) - 1;
        ZombieView(1);
        if (Hud()) Show(Hud()->NewSkinVFX, true);
        Save();
      }
    }
    if (rank >= 0 && rank < static_cast<int>(RankSettings.size()))
      Show(RankSettings[static_cast<size_t>(rank)].RankVFXBig, true);
    NewRank = false;
  }
  x2Rewarded = false;
  Save();
}

// ---------------------------------------------------------------------------------------------
// The saved profile

void GameManager::Save() {
  // One batch: a team record never lands without the locks saved with it, so a crash or a full
  // disk can neither mix two saves nor leave a skin unlocked that the save still had locked.
  SaveBatch batch = Engine::current().saves().Begin();
  for (size_t i = 0; i < TeamSettings.size(); ++i) {
    const TeamSetting& t = TeamSettings[i];
    TeamSettingSaveDatas = {t.Name,
                            t.ZombieIndex,
                            t.BeginCreaturesCount,
                            t.DistanceTransformation,
                            t.SpeedMove,
                            t.BestScore,
                            t.Rank,
                            t.Money};
    batch.Save(identifier + std::to_string(i), TeamSettingSaveDatas);
  }
  for (size_t k = 0; k < ZombieSettings.size(); ++k)
    batch.Save("ZombieLock" + std::to_string(k), ZombieSettings[k].Lock);
  if (batch.Commit()) Log::Info("Data Saved");
}

void GameManager::Load() {
  if (TeamSettings.empty()) return;
  SaveLoad& saves = Engine::current().saves();
  KeyValueStore& prefs = Engine::current().prefs();
  bool changed = false;
  TeamSettings[0].Name = CleanName(prefs.GetString("NameTeam", "Player"), "Player", changed);
  if (changed)
    Log::Warning(
        "key-value store '{}': NameTeam is not one line of valid UTF-8 of at most {} "
        "characters; using '{}'",
        prefs.file().string(), kTeamNameMaxChars, TeamSettings[0].Name);
  if (Hud() && Hud()->NameTeam) Hud()->NameTeam->text = TeamSettings[0].Name;
  // A first start has no profile file at all. One file moved aside (unreadable) does not make
  // a first start: the others are still the player's, and the next save must not replace them.
  bool any_file = false;
  for (size_t q = 0; q < TeamSettings.size() && !any_file; ++q)
    any_file = saves.Exists(identifier + std::to_string(q));
  for (size_t k = 0; k < ZombieSettings.size() && !any_file; ++k)
    any_file = saves.Exists("ZombieLock" + std::to_string(k));
  if (!any_file) {
    MakeTeamNamesUnique(TeamSettings);
    ZombieIndexList = TeamSettings[0].ZombieIndex - 2;
    ZombieView(1);
    return;
  }
  bool player_skin_lost = false;
  for (size_t q = 0; q < TeamSettings.size(); ++q) {
    const std::string id = identifier + std::to_string(q);
    const auto stored = saves.LoadRecord<StoredTeam>(id);
    if (!stored) continue;  // this team keeps its scene values
    TeamSetting& t = TeamSettings[q];
    TeamCheck check(*this, t, id);
    TeamSettingSaveDatas = check.Check(*stored);
    if (q == 0) player_skin_lost = check.skin_lost;
    const TeamSettingSaveData& d = TeamSettingSaveDatas;
    t.Name = d.Name;
    t.ZombieIndex = d.ZombieIndex;
    t.DistanceTransformation = d.DistanceTransformation;
    t.BestScore = d.BestScore;
    t.Rank = d.Rank;
    t.Money = d.Money;
    // The starting crowd grows with the rank; the speed stays the scene's.
    t.BeginCreaturesCount = d.Rank + 1;
  }
  for (size_t k = 0; k < ZombieSettings.size(); ++k) {
    const std::string id = "ZombieLock" + std::to_string(k);
    std::string why;
    switch (ReadLock(saves, id, why)) {
      case LockState::kMissing:  // a skin added after the save
      case LockState::kUnlocked:
        ZombieSettings[k].Lock = false;
        break;
      case LockState::kLocked:
        ZombieSettings[k].Lock = true;
        break;
      case LockState::kDamaged:
        ZombieSettings[k].Lock = true;
        Log::Warning("save file '{}': Lock cannot be read ({}); the skin stays locked", id, why);
        break;
    }
  }
  // A player whose stored skin is gone wears the first skin they may choose.
  if (player_skin_lost) {
    const auto free = std::find_if(ZombieSettings.begin(), ZombieSettings.end(),
                                   [](const ZombieSetting& z) { return !z.Lock; });
    if (free != ZombieSettings.end())
      TeamSettings[0].ZombieIndex = static_cast<int>(free - ZombieSettings.begin()) + 1;
  }
  MakeTeamNamesUnique(TeamSettings);
  ZombieIndexList = TeamSettings[0].ZombieIndex - 2;
  ZombieView(1);
  Log::Info("Data Loaded");
}

void GameManager::SaveName() {
  UIManager* hud = Hud();
  if (TeamSettings.empty() || !hud || !hud->NameTeam) return;
  bool changed = false;
  const std::string name = CleanName(hud->NameTeam->text, "Player", changed);
  if (NameTakenByAnotherTeam(name, 0)) {
    Log::Info("The team name '{}' is taken by another team; keeping '{}'", name,
              TeamSettings[0].Name);
    hud->ShowNameTaken(TeamSettings[0].Name);
    return;
  }
  TeamSettings[0].Name = name;
  Engine::current().prefs().SetString("NameTeam", TeamSettings[0].Name);
}

bool GameManager::NameTakenByAnotherTeam(const std::string& name, size_t team) const {
  for (size_t i = 0; i < TeamSettings.size(); ++i)
    if (i != team && SameNameIgnoringCase(TeamSettings[i].Name, name)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Skin selector

void GameManager::ZombieView(int index) {
  UIManager* hud = Hud();
  if (hud) {
    Show(hud->ButtonPlay, false);
    Show(hud->ButtonSkinAds, false);
    Show(hud->ButtonRank, false);
  }
  for (auto& z : ZombieSettings) Show(z.Zombie, false);
  if (ZombieSettings.empty()) return;
  const int last = static_cast<int>(ZombieSettings.size()) - 1;
  // Wraps to the opposite end, not by a remainder.
  ZombieIndexList += index;
  if (ZombieIndexList > last) ZombieIndexList = 0;
  if (ZombieIndexList < 0) ZombieIndexList = last;
  const ZombieSetting& shown = ZombieSettings[static_cast<size_t>(ZombieIndexList)];
  Show(shown.Zombie, true);
  if (shown.Lock) {
    if (shown.LockType == 2 && hud) {
      Show(hud->ButtonRank, true);
      if (hud->TextButtonRank) hud->TextButtonRank->text = std::to_string(shown.NeedRank);
    } else if (shown.LockType == 0 && hud) {
      Show(hud->ButtonSkinAds, true);
    }
    return;
  }
  TeamSettings[0].ZombieIndex = ZombieIndexList + 1;
  if (hud) Show(hud->ButtonPlay, true);
}

void GameManager::UnlockSkin() {
  Log::Info("This is executed from the main thread");
  if (ZombieIndexList < 0 || ZombieIndexList >= static_cast<int>(ZombieSettings.size())) return;
  ZombieSetting& shown = ZombieSettings[static_cast<size_t>(ZombieIndexList)];
  shown.Lock = false;
  for (auto& z : ZombieSettings) Show(z.Zombie, false);
  Show(shown.Zombie, true);
  TeamSettings[0].ZombieIndex = ZombieIndexList + 1;
  if (UIManager* hud = Hud()) {
    Show(hud->ButtonPlay, true);
    Show(hud->NewSkinVFX, true);
    // The unlock control stands where play does: left on, it would take play's clicks and run
    // the reward again. The skin shown is free now, as if the selector had just come to it.
    Show(hud->ButtonSkinAds, false);
    Show(hud->ButtonRank, false);
  }
  Save();
}

// ---------------------------------------------------------------------------------------------
// Rewards: any thread hands the zone over; the main thread applies it whole.

void GameManager::SetAdsActions(const std::string& ZoneAds) {
  if (!dispatch_) return;
  Ref<GameManager> self = this;
  dispatch_->Enqueue([self, ZoneAds] {
    if (GameManager* gm = self.get())
      gm->StartCoroutine(gm->ThisWillBeExecutedOnTheMainThread(ZoneAds));
  });
}

Routine GameManager::ThisWillBeExecutedOnTheMainThread(std::string ZoneAds) {
  SetAdsActions_tred(ZoneAds);
  co_await NextFrame();
}

void GameManager::SetAdsActions_tred(const std::string& ZoneAds) {
  Log::Info("{}", ZoneAds);
  if (ZoneAds == "AdditionalZombie") {
    AdditionalZome = 10;
  } else if (ZoneAds == "Speed") {
    AdditionalSpeed = 2;
  } else if (ZoneAds == "SkinVideo") {
    UnlockSkin();
  } else {
    x2Rewarded = true;
    if (UIManager* hud = Hud()) hud->RepeatGame(true);
  }
}

}  // namespace ht
