// GameManager: the payout, the saved profile, the skin selector and the reward hand-off.

#include <string>

#include "arena/game_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/text.hpp"

namespace ht {

namespace {
void Show(const Ref<GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}
UIManager* Hud() { return UIManager::instance.get(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Payout

void GameManager::PayPlace(TeamSetting& team, bool player) {
  const auto place = static_cast<size_t>(team.Place);
  if (place < TopPlacecScore.size()) team.Money += TopPlacecScore[place];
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
    TeamSettingSaveDatas = {t.Name,     t.ZombieIndex, t.BeginCreaturesCount, t.DistanceTransformation,
                            t.SpeedMove, t.BestScore,  t.Rank,                t.Money};
    batch.Save(identifier + std::to_string(i), TeamSettingSaveDatas);
  }
  for (size_t k = 0; k < ZombieSettings.size(); ++k)
    batch.Save("ZombieLock" + std::to_string(k), ZombieSettings[k].Lock);
  if (batch.Commit()) Log::Info("Data Saved");
}

void GameManager::Load() {
  if (TeamSettings.empty()) return;
  SaveLoad& saves = Engine::current().saves();
  TeamSettings[0].Name = Engine::current().prefs().GetString("NameTeam", "Player");
  if (Hud() && Hud()->NameTeam) Hud()->NameTeam->text = TeamSettings[0].Name;
  if (!saves.Exists(identifier + "0")) {
    ZombieIndexList = TeamSettings[0].ZombieIndex - 2;
    ZombieView(1);
    return;
  }
  for (size_t q = 0; q < TeamSettings.size(); ++q) {
    const auto stored = saves.LoadRecord<TeamSettingSaveData>(identifier + std::to_string(q));
    if (!stored) continue;  // this team keeps its scene values
    TeamSettingSaveDatas = *stored;
    TeamSetting& t = TeamSettings[q];
    t.Name = stored->Name;
    t.ZombieIndex = stored->ZombieIndex;
    t.DistanceTransformation = stored->DistanceTransformation;
    t.BestScore = stored->BestScore;
    t.Rank = stored->Rank;
    t.Money = stored->Money;
    // The starting crowd grows with the rank; the speed stays the scene's.
    t.BeginCreaturesCount = stored->Rank + 1;
  }
  for (size_t k = 0; k < ZombieSettings.size(); ++k)
    ZombieSettings[k].Lock = saves.Load<bool>("ZombieLock" + std::to_string(k));
  ZombieIndexList = TeamSettings[0].ZombieIndex - 2;
  ZombieView(1);
  Log::Info("Data Loaded");
}

void GameManager::SaveName() {
  if (TeamSettings.empty() || !Hud() || !Hud()->NameTeam) return;
  TeamSettings[0].Name = Hud()->NameTeam->text;
  Engine::current().prefs().SetString("NameTeam", TeamSettings[0].Name);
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
  }
  Save();
}

// ---------------------------------------------------------------------------------------------
// Rewards: any thread hands the zone over; the main thread applies it whole.

void GameManager::SetAdsActions(const std::string& ZoneAds) {
  if (!dispatch_) return;
  Ref<GameManager> self = this;
  dispatch_->Enqueue([self, ZoneAds] {
    if (GameManager* gm = self.get()) gm->StartCoroutine(gm->ThisWillBeExecutedOnTheMainThread(ZoneAds));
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
