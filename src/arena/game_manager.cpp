/*
 * Runs a round from start to reset. StartRoundButton raises StartRoundEvent, whose handler
 * OnStartRound sets up leaders, then crowds, then a timer that ticks once a second. A round ends
 * through OnFinishRound, called by the timer at zero or by CheckTeamOnFinishGame when the player's
 * leader is caught with no crowd; it raises FinishRoundEvent, and OnFinishGame then clears the
 * crowds and puts the leaders back. These steps share TeamSettings, which has the player's team at
 * index 0 and needs at least TeamCount entries.
 */
#include "arena/game_manager.hpp"

#include <algorithm>

#include "ads/ad_network_manager.hpp"
#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "arena_ui/score_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "platform/ad_clients.hpp"
#include "platform/ad_settings.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/open_url.hpp"
#include "platform/physics/collider.hpp"
#include "platform/singleton.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/world_text.hpp"

namespace ht {

namespace {
/// A civilian never appears closer than this to any team's leader (world units).
constexpr float kSpawnDistanceFromLeaders = 20;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

void GameManager::Awake() {
  is_instance_ = ClaimSingleton(instance, this);
  dispatch_ = &Engine::current().dispatch();
  // A duplicate subscribes too, and takes its handlers back when it is removed.
  start_sub_ = StartRoundEvent.Subscribe(*this, [this] { OnStartRound(); });
  finish_sub_ = FinishRoundEvent.Subscribe(*this, [this](bool fin) { OnFinishGame(fin); });
}

void GameManager::OnDestroy() {
  StartRoundEvent.Unsubscribe(start_sub_);
  FinishRoundEvent.Unsubscribe(finish_sub_);
}

void GameManager::Start() {
  // The service's second configured game identifier, in test mode.
  VideoAdClient::Get().Initialize(AdSettingsService::Get().videoGameId2, true);
  // The save/load library's base path; a store kept in memory has none, and says so.
  const std::string base = Engine::current().saves().folder().string();
  Log::Info("{}", base.empty() ? std::string("(saves kept in memory)") : base);
  Load();
  SetTimerCreatePeople();
  if (UIManager::instance) {
    UIManager::instance->SetBestScore();
    UIManager::instance->SetRank();
  }
}

// With a maximum of 100, 99 listed civilians allow one more and 100 allow none; the expired timer
// then lets one appear as soon as the count drops.
void GameManager::Update() {
  // Civilians spawn behind the menu too, so the town is busy when a round starts.
  if (PeopleSettings.CurrentTimeCreatePeople < Time::time() &&
      static_cast<int>(PeopleSettings.PeopleListSum.size()) < PeopleSettings.MaxPeopleObject)
    CratePeople();
}

// ---------------------------------------------------------------------------------------------
// The round

void GameManager::StartRoundButton() {
  if (AdNetwork) AdNetwork->RequestBanner();
  StartRoundEvent.Invoke();
}

// CrateTeamParamOnStart must run before CrateTeamCreatureOnStart, which adds the bonuses to the
// player's settings. With SpeedMove 10 and AdditionalSpeed 2 the joystick gets 10 + 2 - 1.5 =
// 10.5; in the reverse order the bonus would count twice and give 12.5.
void GameManager::OnStartRound() {
  StartRound = true;
  CrateTeamParamOnStart();
  SetActiveCommand();
  CrateTeamCreatureOnStart();
  if (UIManager::instance) UIManager::instance->OnChangeZombie(CrowdSize(0));
  // Set before the coroutine starts, since the last round left the flag false and the loop would
  // end at once.
  continueRoundTimer = true;
  CurrentTimeRound = TimeRound;
  // A round started within a second of the last one would find that round's timer still
  // waiting; left alone it would tick beside the new one and halve the round.
  StopCoroutine(round_timer_);
  round_timer_ = StartCoroutine(onRoundTimer());
}

// Each pass takes off one second and then waits: from 2 the passes go to 1, then to 0, and the
// third ends the round, two waits after the start. TimeRound must be a whole number of seconds,
// because the end test is for exactly 0 and a fraction would step past it.
Routine GameManager::onRoundTimer() {
  while (continueRoundTimer) {
    if (CurrentTimeRound == 0) {
      OnFinishRound(true);
    } else {
      CurrentTimeRound = CurrentTimeRound - 1;
      if (UIManager::instance) UIManager::instance->SetTimer();
    }
    co_await WaitForSeconds(1);
  }
}

void GameManager::OnFinishRound(bool fin) {
  // Best scores are taken before the event, because OnFinishGame empties the crowds they are
  // counted from. A best of 30 survives a crowd of 25; a crowd of 34 replaces it.
  for (int i = 0; i < TeamCount; ++i) {
    TeamSetting& t = TeamSettings[static_cast<size_t>(i)];
    t.BestScore = std::max(t.BestScore, static_cast<int>(t.ZombieList.size()));
  }
  FinishRoundEvent.Invoke(fin);
}

void GameManager::OnFinishGame(bool) {
  StartRound = false;
  continueRoundTimer = false;
  ResetPeramFinishGame();
}

void GameManager::ResetPeramFinishGame() {
  for (auto& m : MilitaryObject)
    if (m) m->SetActive(false);
  for (int i = 0; i < TeamCount; ++i) {
    TeamSetting& t = TeamSettings[static_cast<size_t>(i)];
    if (!t.ZombieList.empty()) {
      t.ZombieList.clear();
      Log::Info("RemoveFromList {}", i);
    }
    t.Kill = 0;
    if (AgentController* leader = t.TargetSpawn.get()) {
      leader->transform().SetPosition(t.StartPosition);
      if (leader->agent) leader->agent->Warp(t.StartPosition);
      leader->gameObject().SetActive(false);
    }
    t.CurrentCreteZombie.reset();
    if (MetaDataTeam* meta = t.MetaInfos.get()) {
      // CrateTeamParamOnStart makes a new rank effect each round, so the old one goes here or
      // effects would pile up over the leader.
      if (meta->MetaInfos.RankVFX) Destroy(meta->MetaInfos.RankVFX.get());
      meta->MetaInfos.RankVFX.reset();
    }
  }
  if (AgentManager::instance) AgentManager::instance->agents.clear();
  // The bonuses last one round. With a start count of 1 and 10 extra, the round ran with 11 and
  // the count goes back to 1 here.
  AdditionalZome = 0;
  AdditionalSpeed = 0;
  // Relies on CrateTeamCreatureOnStart having run: until then tmpCount and tmpSpeed are 0 and
  // would overwrite the player's settings.
  TeamSettings[0].BeginCreaturesCount = tmpCount;
  TeamSettings[0].SpeedMove = tmpSpeed;
}

void GameManager::RateOpen() {
  OpenURL(storeAddress.empty() ? AdSettingsService::Get().storePage : storeAddress);
}

// ---------------------------------------------------------------------------------------------
// Team setup

void GameManager::CrateTeamParamOnStart() {
  // Rank 3 with five objects shows the first three. A negative rank is raised to 0 first, as the
  // cast to an unsigned type would turn it into a huge count.
  const size_t military =
      std::min(MilitaryObject.size(), static_cast<size_t>(std::max(TeamSettings[0].Rank, 0)));
  for (size_t i = 0; i < military; ++i)
    if (MilitaryObject[i]) MilitaryObject[i]->SetActive(true);

  if (ScoreManager* scores = ScoreManager::instance.get()) {
    scores->Init();
    scores->playerScores->Clear();
  }

  for (int i = 0; i < TeamCount; ++i) {
    TeamSetting& t = TeamSettings[static_cast<size_t>(i)];
    AgentController* leader = t.TargetSpawn.get();
    if (!leader) continue;
    t.Place = 0;
    leader->IndexCreature = t.ZombieIndex;
    leader->SetSkinAnimator(t.ZombieIndex);
    if (leader->agent) leader->agent->speed = t.SpeedMove;
    if (leader->TakePeople) leader->TakePeople->radius = t.DistanceTransformation;
    leader->gameObject().set_layer(t.layer);
    t.StartPosition = leader->transform().position();
    MetaDataTeam* meta = t.MetaInfos.get();
    // A negative rank becomes a huge index here and fails the size check below, so such a team
    // gets no effect.
    const auto rank = static_cast<size_t>(t.Rank);
    if (meta && meta->MetaInfos.RankVFXSpawn && rank < RankSettings.size() &&
        RankSettings[rank].RankVFXSmall) {
      Transform& spawn = meta->MetaInfos.RankVFXSpawn->transform();
      GameObject* vfx = Instantiate(RankSettings[rank].RankVFXSmall, spawn.position());
      if (vfx) {
        vfx->transform().SetParent(spawn.parent());
        vfx->SetActive(true);
        meta->MetaInfos.RankVFX = vfx;
      }
    }
  }
  if (joystick)
    joystick->MoveSpeed = TeamSettings[0].SpeedMove + static_cast<float>(AdditionalSpeed) - 1.5f;
}

void GameManager::SetActiveCommand() {
  for (int i = 0; i < TeamCount; ++i) {
    TeamSetting& t = TeamSettings[static_cast<size_t>(i)];
    if (t.TargetSpawn) t.TargetSpawn->gameObject().SetActive(true);
    t.finishRound = false;
  }
}

void GameManager::CrateTeamCreatureOnStart() {
  tmpCount = TeamSettings[0].BeginCreaturesCount;
  tmpSpeed = TeamSettings[0].SpeedMove;
  TeamSettings[0].BeginCreaturesCount += AdditionalZome;
  TeamSettings[0].SpeedMove += static_cast<float>(AdditionalSpeed);

  // Entry 0 of the civilian templates also makes the crowds; with an empty list no creature is
  // made, yet the scores and billboards below are still filled in.
  const Template<AgentController>* creature =
      PeopleSettings.PeopleList.empty() ? nullptr : &PeopleSettings.PeopleList[0];
  for (int i = 0; i < TeamCount; ++i) {
    TeamSetting& t = TeamSettings[static_cast<size_t>(i)];
    AgentController* leader = t.TargetSpawn.get();
    for (int n = 0; creature && leader && n < t.BeginCreaturesCount; ++n) {
      AgentController* c = Instantiate(*creature, leader->transform().position());
      if (!c) break;
      t.CurrentCreteZombie = c;
      c->Team = i;
      if (c->agent) c->agent->speed = t.SpeedMove;
      if (i == 0) c->WalkTarget = &leader->gameObject();
      c->IndexCreature = t.ZombieIndex;
      c->SetSkinAnimator(t.ZombieIndex);
      c->gameObject().SetActive(true);
      if (c->TakePeople) c->TakePeople->radius = t.DistanceTransformation;
      c->gameObject().set_layer(t.layer);
      t.ZombieList.push_back(c);
      if (AgentManager::instance) AgentManager::instance->agents.push_back(c);
    }
    if (ScoreManager* scores = ScoreManager::instance.get()) {
      // The "kills" score starts from the crowd size; captures of leaders are counted apart, in
      // Kill.
      scores->SetScore(t.Name, "kills", static_cast<int>(t.ZombieList.size()));
      scores->SetScore(t.Name, "Team", i);
    }
    if (MetaDataTeam* meta = t.MetaInfos.get()) {
      meta->ShowTeam(t.Name, t.ColorTeam, CrowdSize(i));
      // The edge marker too, from the first frame: it would show nothing in the first round
      // and the last round's count in the next until the crowd first changed.
      if (i >= 1) meta->SetIndicatorLabel(CrowdSize(i));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Capture of a crowd-less leader

void GameManager::CheckTeamOnFinishGame(int TeamCheck, int TeamAttack) {
  // A caught team outside the table is ignored, while an attacker outside it, such as −1, can
  // still wipe a team out but earns no kill.
  if (TeamCheck < 0 || TeamCheck >= static_cast<int>(TeamSettings.size())) return;
  TeamSetting& caught = TeamSettings[static_cast<size_t>(TeamCheck)];
  bool wipedOut = false;
  // finishRound lets a team be wiped out once a round: SetActiveCommand clears it at the next
  // start, and until then further calls raise no second event.
  if (caught.ZombieList.empty() && !caught.finishRound) {
    if (caught.TargetSpawn) caught.TargetSpawn->gameObject().SetActive(false);
    caught.finishRound = true;
    wipedOut = true;
  }
  if (TeamAttack >= 0 && TeamAttack < static_cast<int>(TeamSettings.size()))
    TeamSettings[static_cast<size_t>(TeamAttack)].Kill += 1;
  if (TeamAttack == 0 && UIManager::instance)
    UIManager::instance->OnChangeKill(TeamSettings[0].Kill, TeamCheck);
  // Told before the round ends, so the lose screen can still read who was left in play.
  if (wipedOut) TeamWipedOutEvent.Invoke(TeamCheck, TeamAttack);
  if (TeamCheck == 0 && caught.ZombieList.empty()) OnFinishRound(false);
}

// ---------------------------------------------------------------------------------------------
// Civilians

void GameManager::SetTimerCreatePeople() {
  PeopleSettings.CurrentTimeCreatePeople =
      Time::time() +
      Rng().Range(PeopleSettings.TimeCreatePeopleMin, PeopleSettings.TimeCreatePeopleMax);
}

// Each early return leaves the timer expired, so Update tries again on the next frame with another
// random point; a new delay is drawn only after a civilian was made. A point 15 units from a
// leader is refused, one at exactly 20 is accepted.
void GameManager::CratePeople() {
  PeopleSetting& p = PeopleSettings;
  if (p.PeopleSpawnPoint.empty() || p.PeopleList.empty()) return;
  GameObject* point = Rng().Pick(p.PeopleSpawnPoint).get();
  if (!point) return;
  RespPoint = point->transform().position();
  // Every leader counts, also those switched off between rounds.
  for (const TeamSetting& t : TeamSettings)
    if (t.TargetSpawn && Vector3::Distance(RespPoint, t.TargetSpawn->transform().position()) <
                             kSpawnDistanceFromLeaders)
      return;
  AgentController* c = Instantiate(Rng().Pick(p.PeopleList), RespPoint);
  if (!c) return;
  p.CurrentCretePeople = c;
  c->Team = -1;
  c->IndexCreature = 0;
  c->SetSkinAnimator(0);
  if (p.ParentPeople) c->transform().SetParent(&p.ParentPeople->transform());
  c->gameObject().SetActive(true);
  p.PeopleListSum.push_back(c);
  if (AgentManager::instance) AgentManager::instance->agents.push_back(c);
  SetTimerCreatePeople();
}

}  // namespace ht
