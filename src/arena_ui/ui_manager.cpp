/*
 * Switches the arena's screens as a round starts, ends and repeats, and copies GameManager's
 * values into the labels. Start and finish arrive as events subscribed in Awake; the other updates
 * are direct calls. Scene references are tested before use, so a scene may leave widgets out. Team
 * 0 is the player, whose best score, money and rank are the ones shown.
 */
#include "arena_ui/ui_manager.hpp"

#include <string>

#include "arena/disable_object_timer.hpp"
#include "arena/game_manager.hpp"
#include "arena_ui/general_number.hpp"
#include "arena_ui/player_score_list.hpp"
#include "arena_ui/time_formatting.hpp"
#include "platform/game_object.hpp"
#include "platform/singleton.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"

namespace ht {

namespace {
void Show(const Ref<GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}
}  // namespace

void UIManager::Awake() {
  ClaimSingleton(instance, this);
  // The callbacks capture this, so the ids are kept for OnDestroy to unsubscribe; a callback left
  // behind would run on a destroyed object.
  start_sub_ = GameManager::StartRoundEvent.Subscribe(*this, [this] { OnStartRound(); });
  finish_sub_ =
      GameManager::FinishRoundEvent.Subscribe(*this, [this](bool fin) { OnFinishGame(fin); });
}

void UIManager::OnDestroy() {
  GameManager::StartRoundEvent.Unsubscribe(start_sub_);
  GameManager::FinishRoundEvent.Unsubscribe(finish_sub_);
}

std::string UIManager::FloatToTime(float toConvert, const std::string& format) const {
  return ht::FloatToTime(toConvert, format);
}

void UIManager::OnStartRound() {
  Show(JoyStick, true);
  Show(GameUI, true);
  Show(MainMenuUI, false);
  Show(ZombieList, false);
  // Puts the kill count back to 0; team -1 means nobody died, so no pop-up appears.
  OnChangeKill(0, -1);
}

void UIManager::OnChangeKill(int k, int TeamDie) {
  GameManager* gm = GameManager::instance.get();
  // The index check also covers teams outside the list: they get no pop-up, but the count below is
  // still written.
  if (TeamDie != -1 && gm && TeamDie >= 0 && TeamDie < static_cast<int>(gm->TeamSettings.size())) {
    if (KilledObj) KilledObj->ShowObject();
    if (Text* t = KilledText.get()) {
      t->text = gm->TeamSettings[static_cast<size_t>(TeamDie)].Name;
      t->color = gm->TeamSettings[static_cast<size_t>(TeamDie)].ColorTeam;
    }
  }
  if (Kills) Kills->text = std::to_string(k);
}

void UIManager::OnChangeZombie(int k) {
  if (Zombie) Zombie->text = std::to_string(k);
}

void UIManager::SetTimer() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  const float t = gm->CurrentTimeRound;
  // The reactions below reuse this text, so it is written first; 60 seconds gives "01:00".
  if (Timer) Timer->text = FloatToTime(t, "#00:00");
  // Exact comparisons: the round counts down in whole seconds from a whole-second start.
  if (t == 60 && TimerReaction.Second60) TimerReaction.Second60->ShowObject();
  if (t == 10 && TimerReaction.Second10) TimerReaction.Second10->ShowObject();
  if (t == 5 && TimerReaction.Second5) TimerReaction.Second5->ShowObject();
  // From the second the pop-up appears: at 5 it would still show the last round's "00:00".
  if (t <= 5 && TimerReaction.TSecond5 && Timer) TimerReaction.TSecond5->text = Timer->text;
}

void UIManager::SetBestScore() {
  GameManager* gm = GameManager::instance.get();
  if (gm && BestScore && !gm->TeamSettings.empty())
    BestScore->text = std::to_string(gm->TeamSettings[0].BestScore);
}

void UIManager::ShowNameTaken(const std::string& kept) {
  if (InputField* field = NameField.get()) field->SetText(kept);
  if (Text* t = NameTeam.get()) t->text = kept;
  if (DisableObjectTimer* notice = NameTakenNotice.get()) notice->ShowObject();
}

void UIManager::SetRank() {
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->TeamSettings.empty()) return;
  // Clears the icons first so that the previous rank's icon does not stay lit beside the new one.
  for (auto& icon : RankIcon) Show(icon, false);
  const GameManager::TeamSetting& player = gm->TeamSettings[0];
  const int r = player.Rank;
  const int n = static_cast<int>(gm->RankSettings.size());
  // The last rank has nothing further to earn, so the bar is full and the text reads "MAX". With
  // five ranks that is r = 4.
  if (r == n - 1) {
    if (RankScore) RankScore->text = "MAX";
    if (ProgresBarScore) ProgresBarScore->set_fillAmount(1);
    if (!RankIcon.empty()) Show(RankIcon.back(), true);
  } else if (r >= 0 && r < n) {
    const float need = gm->RankSettings[static_cast<size_t>(r)].NeedMoney;
    if (RankScore) RankScore->text = GeneralNumber(player.Money) + "/" + GeneralNumber(need);
    // A need of 200 with 50 in hand fills a quarter of the bar. A need of zero counts as full,
    // which avoids dividing by it.
    if (ProgresBarScore) ProgresBarScore->set_fillAmount(need > 0 ? player.Money / need : 1);
    if (r < static_cast<int>(RankIcon.size())) Show(RankIcon[static_cast<size_t>(r)], true);
  }
  if (RankPlayer) RankPlayer->text = std::to_string(r);
}

void UIManager::OnFinishGame(bool fin) {
  Show(JoyStick, false);
  Show(GameUI, false);
  Show(MainMenuUI, false);
  // A lost round ends here: the winner table is not filled, so no final places are written to
  // GameManager.
  if (!fin) {
    Show(LoseScene, true);
    return;
  }
  if (PlayerScoreList* table = Winnertable.get()) {
    // Filled before it is switched on, so the table appears with this round's results and not the
    // last one's.
    table->SetWinnerResult();
    table->gameObject().SetActive(true);
  }
}

void UIManager::RepeatGame(bool rewarded) {
  // Comes before the labels are refreshed, so that whatever it changes in GameManager shows in the
  // best score and rank. Without a reward the menu simply rereads the current values.
  if (rewarded && GameManager::instance) GameManager::instance->GetRewarded();
  SetBestScore();
  SetRank();
  Show(JoyStick, false);
  Show(GameUI, false);
  Show(LoseScene, false);
  Show(WinScene, false);
  Show(MainMenuUI, true);
  Show(ZombieList, true);
  Show(ButtonAdd10, true);
  Show(ButtonSpeed, true);
}

}  // namespace ht
