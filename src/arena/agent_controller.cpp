#include "arena/agent_controller.hpp"

#include <algorithm>

#include "arena/face_camera.hpp"
#include "arena/game_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "arena/projectile_actor.hpp"
#include "arena_ui/score_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/navigation/nav_crowd.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/looks.hpp"

namespace ht {

namespace {

GameManager::TeamSetting* TeamOf(int team) {
  GameManager* gm = GameManager::instance.get();
  if (!gm || team < 0 || team >= static_cast<int>(gm->TeamSettings.size())) return nullptr;
  return &gm->TeamSettings[static_cast<size_t>(team)];
}

int CrowdOf(int team) {
  const GameManager::TeamSetting* t = TeamOf(team);
  return t ? static_cast<int>(t->ZombieList.size()) : 0;
}

void ChangeKills(int team, int amount) {
  const GameManager::TeamSetting* t = TeamOf(team);
  if (t && ScoreManager::instance) ScoreManager::instance->ChangeScore(t->Name, "kills", amount);
}

/// The displays of a team's crowd size: the screen-edge label of a computer team, the billboard
/// counter of every team, the HUD counter of the player's team.
void ShowCrowd(int team) {
  GameManager::TeamSetting* t = TeamOf(team);
  if (!t) return;
  const int crowd = static_cast<int>(t->ZombieList.size());
  if (MetaDataTeam* meta = t->MetaInfos.get()) {
    if (team >= 1) meta->SetIndicatorLabel(crowd);
    meta->SetCounter(crowd);
  }
  if (team == 0 && UIManager::instance) UIManager::instance->OnChangeZombie(crowd);
}

template <class T>
void EraseRef(std::vector<Ref<T>>& list, const T* item) {
  // A civilian's list holds every civilian of the town: read only the references.
  auto it = std::find_if(list.begin(), list.end(), [&](const Ref<T>& r) { return r.Names(item); });
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

void AgentController::Awake() {
  // The look ahead of the walk reads the game manager on worker threads: its engine-wide
  // handle is looked up here, on the main thread, before any walk.
  (void)GameManager::instance.get();
  finish_sub_ = GameManager::FinishRoundEvent.Subscribe(
      *this, [this](bool fin) { FinishRoundforAgent(fin); });
}

void AgentController::OnDestroy() { GameManager::FinishRoundEvent.Unsubscribe(finish_sub_); }

void AgentController::ExpectMore(size_t count) { GameManager::FinishRoundEvent.Reserve(count); }

void AgentController::Start() {
  if (PlayerControl) return;
  if (Team == -1 || ThisTargetForTeam) PickWanderTarget();
}

void AgentController::PickWanderTarget() {
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->PeopleSettings.PeopleMovePoint.empty()) return;
  WalkTarget = Rng().Pick(gm->PeopleSettings.PeopleMovePoint);
  if (WalkTarget) CurrenttargetPos = WalkTarget->transform().position();
}

void AgentController::FixedUpdate() {
  if (IsDead) return;
  if (Shoot) ShooAndCheckTarget();
  if (PlayerControl) return;
  NavMeshAgent* nav = agent.get();
  const bool follower = Team >= 0 && !ThisTargetForTeam;

  if (Team == 0) {
    // The player's followers walk to the leader itself, whenever it has moved.
    if (WalkTarget && LastTargetPos != WalkTarget->transform().position()) {
      CurrenttargetPos = LastTargetPos = WalkTarget->transform().position();
      StartAgents();
    }
  } else if (follower) {
    // The computer's followers head where their leader heads.
    const GameManager::TeamSetting* t = TeamOf(Team);
    if (t && t->TargetSpawn && LastTargetPos != t->TargetSpawn->CurrenttargetPos) {
      CurrenttargetPos = LastTargetPos = t->TargetSpawn->CurrenttargetPos;
      StartAgents();
    }
  }
  if (!nav || nav->pathPending() || follower) return;

  // Civilians and computer leaders wander: a new move point on arrival.
  if (Arrived(*nav)) {
    PickWanderTarget();
    // A computer leader's followers told ahead from its old move point.
    if (ThisTargetForTeam) Engine::current().world().LookAheadAgain();
    StartAgents();
  }
}

bool AgentController::Arrived(const NavMeshAgent& nav) {
  return nav.remainingDistance() <= nav.stoppingDistance &&
         (!nav.hasPath() || nav.velocity().sqrMagnitude() == 0);
}

bool AgentController::IdleInFixedUpdate() const {
  // Told from what no other creature's FixedUpdate changes: its own state and its own agent's
  // (one that fires calls ForgetLookAhead), and a computer leader's move point, which only its
  // own turn changes (and then has the rest told again). The player's team is always called:
  // the joystick moves its leader during the walk.
  if (IsDead) return true;
  if (Shoot) return false;
  if (PlayerControl) return true;
  if (Team == 0) return false;
  if (Team > 0 && !ThisTargetForTeam) {
    const GameManager::TeamSetting* t = TeamOf(Team);
    return !(t && t->TargetSpawn && LastTargetPos != t->TargetSpawn->CurrenttargetPos);
  }
  const NavMeshAgent* nav = agent.get();
  return !nav || nav->pathPending() || !Arrived(*nav);
}

void AgentController::PrefetchForFixedUpdate() const {
  // Every creature's turn reads its agent's record, which lies apart from the rest of it.
  if (const NavMeshAgent* nav = agent.get()) nav->PrefetchState();
}

void AgentController::ShooAndCheckTarget() {
  AgentController* target = Target.get();
  projectileActor* gun = Gun.get();
  if (!target || !gun) return;
  // A shot makes objects and tells the game: what later creatures told ahead may not hold.
  Engine::current().world().ForgetLookAhead();
  gun->firing = true;
  gun->Fire();
  if (Vector3::Distance(transform().position(), target->transform().position()) > AttackDistance) {
    Target.reset();
    gun->firing = false;
    gun->firingTimer = 0;
  }
}

void AgentController::StartAgents() {
  NavMeshAgent* nav = agent.get();
  if (!nav) return;
  NavMeshPath& path = planned_.get();
  nav->CalculatePath(CurrenttargetPos, path);
  // A path that does not reach its end is not used: the creature keeps its previous one.
  if (path.status == NavMeshPathStatus::PathComplete) nav->SetPath(path);
}

void AgentController::SetSkinAnimator(int index) {
  // The skins share one animator: switching it off and on again starts the shown skin at its
  // entry state with fresh values, as switching to another skin's animator would.
  if (Animator* current = AgentAnimator.get()) {
    current->StopPlayback();
    current->set_enabled(false);
  }
  if (index < 0 || index >= static_cast<int>(CreatureAnimator.size())) {
    AgentAnimator.reset();
    ShowLook(index);
    return;
  }
  AgentAnimator = CreatureAnimator[static_cast<size_t>(index)];
  if (Animator* next = AgentAnimator.get()) next->set_enabled(true);
  ShowLook(index);
}

void AgentController::ShowLook(int skin) {
  Figure* figure = GetComponent<Figure>();
  if (!figure) return;
  figure->skin = skin;
  figure->animator = AgentAnimator;
  figure->lying = IsDead;
  if (const GameManager::TeamSetting* t = TeamOf(Team))
    figure->SetTeamColor(t->ColorTeam);
  else
    figure->ClearTeamColor();
}

void AgentController::FinishRoundforAgent(bool) {
  if (ThisTargetForTeam || PlayerControl) return;
  RemoveFromList();
  Destroy(&gameObject(), 0.1f);
}

// ---------------------------------------------------------------------------------------------
// Contacts

void AgentController::OnTriggerEnter(Collider& other) { HandleContact(other); }

void AgentController::HandleContact(Collider& other) {
  if (IsDead) return;
  const float now = Time::time();
  if (now < CurrentTimeTakeTarget) return;
  if (other.gameObject().name() == "MilitaryPoint") return;
  // Every contact from here on, acted on or not, starts the pause.
  CurrentTimeTakeTarget = now + TimeTakeTarget;

  AgentController* o = other.gameObject().GetComponent<AgentController>();
  cloneZ = o;
  if (!o || o->IsDead) return;
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->StartRound) return;
  if (Team == -1) return;  // civilians never act
  if (const GameManager::TeamSetting* ot = TeamOf(o->Team); ot && ot->finishRound) return;
  if (o->Team == Team) return;
  // A leader with no followers is caught by any enemy, whatever the size of its crowd.
  if (o->ThisTargetForTeam && CrowdOf(o->Team) == 0) {
    gm->CheckTeamOnFinishGame(o->Team, Team);
    return;
  }
  if (o->ThisTargetForTeam || o->PlayerControl) return;
  // Only a strictly larger crowd converts.
  if (o->Team >= 0 && CrowdOf(o->Team) >= CrowdOf(Team)) return;
  if (Shoot) {
    Target = o;
    return;
  }
  ConvertInto(*o);
}

void AgentController::ConvertInto(AgentController& c) {
  GameManager::TeamSetting* team = TeamOf(Team);
  if (!team) return;
  const int old = c.Team;
  if (old >= 0) ChangeKills(old, -1);
  c.RemoveFromList();
  if (old >= 0) ShowCrowd(old);

  c.Team = Team;
  if (c.agent) c.agent->speed = team->SpeedMove;
  if (Team >= 1) {
    if (team->TargetSpawn) c.WalkTarget = team->TargetSpawn->WalkTarget;
    if (c.WalkTarget) c.CurrenttargetPos = c.WalkTarget->transform().position();
    c.StartAgents();
  } else if (team->TargetSpawn) {
    c.WalkTarget = &team->TargetSpawn->gameObject();
  }
  c.IndexCreature = IndexCreature;
  c.SetSkinAnimator(IndexCreature);
  if (c.TakePeople && TakePeople) c.TakePeople->radius = TakePeople->radius;
  gameObject().set_layer(team->layer);
  c.gameObject().set_layer(team->layer);
  if (Team == 0) {
    if (FaceCamera* plus = c.TextAddOne.get()) {
      plus->SetAnimText(team->ColorTeam);
      plus->gameObject().SetActive(true);
      plus->set_enabled(true);
    }
  }
  team->ZombieList.push_back(&c);
  ChangeKills(Team, +1);
  ShowCrowd(Team);
  CaptureEvent.Invoke(c, old);
}

// ---------------------------------------------------------------------------------------------
// Damage, death, lists

bool AgentController::SetDamage(float dmg) {
  if (IsDead) return true;
  HP -= dmg;
  if (HP <= 0) {
    DeathZombie();
    return true;
  }
  return false;
}

void AgentController::DeathZombie() {
  IsDead = true;
  if (agent) agent->isStopped = true;
  if (AgentAnimator) AgentAnimator->SetTrigger("dieReal");
  if (FXDie) FXDie->SetActive(true);
  ShowLook(IndexCreature);
  if (TakePeople) TakePeople->set_enabled(false);
  if (Team >= 0) ChangeKills(Team, -1);
  RemoveFromList();
  ShowCrowd(Team);
  DeathEvent.Invoke(*this);
}

void AgentController::RemoveFromList() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  if (Team == -1) {
    EraseRef(gm->PeopleSettings.PeopleListSum, this);
  } else if (GameManager::TeamSetting* t = TeamOf(Team)) {
    EraseRef(t->ZombieList, this);
  }
}

bool AgentController::CaptureUnit(int teaminvader) {
  if (ThisTargetForTeam || PlayerControl) return false;
  GameManager::TeamSetting* team = TeamOf(teaminvader);
  if (!team) return false;
  const int from = Team;
  RemoveFromList();
  Team = teaminvader;
  if (agent) agent->speed = team->SpeedMove;
  if (!team->WalkTargets.empty()) WalkTarget = Rng().Pick(team->WalkTargets);
  IndexCreature = team->ZombieIndex;
  SetSkinAnimator(team->ZombieIndex);
  if (TakePeople) TakePeople->radius = team->DistanceTransformation;
  gameObject().set_layer(team->layer);
  if (teaminvader == 0) {
    if (FaceCamera* plus = TextAddOne.get()) {
      plus->SetAnimText(team->ColorTeam);
      plus->gameObject().SetActive(true);
      plus->set_enabled(true);
    }
  }
  team->ZombieList.push_back(this);
  CaptureEvent.Invoke(*this, from);
  return true;
}

}  // namespace ht
