/*
 * Builds the scene the level tests run in and gives them handles to read and change it. The
 * constructor lays the ground and the walk points, registers the templates, makes the leader and
 * the screens, and only then fills the controller's tables, because these load the templates by
 * key. No level is running afterwards: a test adjusts the tables and the crowd size, starts the
 * level itself and steps frames. The lookup helpers search the scene by tag at each call, so their
 * results are snapshots that a later frame can outdate.
 */
#pragma once
// A small campaign level for the level tests: flat ground with a navigation mesh, walk points on
// a ring, the player's leader "playerTarget" with four formation points, the controller's screens
// and texts, and the templates a level creates from (five zombie kinds, the rival leader, its
// label, the coin and hit effects, the downed marker, a civilian). Zombies stand still unless a
// test gives them speed, so a test decides who touches whom.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "campaign/atk.hpp"
#include "campaign/controller_ambulo.hpp"
#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/name.hpp"
#include "campaign/people.hpp"
#include "campaign/player.hpp"
#include "campaign/self_destruct.hpp"
#include "campaign/zombie.hpp"
#include "campaign_fixture.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/collider.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::campaign::test {

// Also the ceiling of a rival's own level: in stored level 7 the rivals have level 5.
inline constexpr int kKinds = 5;
// A zombie of level 0 has exactly this life; a higher level raises it, for example to 101 at level
// 1.
inline constexpr float kTemplateLife = 100;
inline constexpr float kTemplateAttack = 10;
inline constexpr float kWalkRing = 30;  ///< walk points stand this far from the centre

// GoogleTest constructs a new fixture for every test, so tables that one test replaces are back at
// the constructor's values in the next.
class LevelTest : public CampaignTest {
 protected:
  LevelTest() {
    nav_scenes::Ground(0, 0, 120, 120);
    NavigationSystem::Get().Build();
    // The points come out at (-30, -20), (30, -20), (-30, 20) and (30, 20) in x and z. Four
    // distinct places also mean that at most four rivals can be placed.
    for (int i = 0; i < 4; ++i)
      WalkPoint({i % 2 ? kWalkRing : -kWalkRing, 0, i < 2 ? -20.f : 20.f});
    RegisterTemplates();
    BuildLeader();
    BuildScreens();
    // Indexed by the stored level, the last entry serving every level beyond it: level 2 has two
    // rivals, level 3 and level 9 have three.
    gm->enemyCountLevel = {1, 1, 2, 3};
    gm->zombieCountLevel = {5, 5, 5, 5};
    gm->btnRecoverCD = 10;
    gm->btnAddZombieCD = 10;
    // zombieObj and ZombieSet run in parallel, so one index must mean the same kind in both.
    // Loading by key needs the templates registered before this loop.
    for (int k = 0; k < kKinds; ++k) {
      gm->zombieObj.push_back(Resources::Load("zombie" + std::to_string(k)));
      GameObject* shown = GameObject::Create("select" + std::to_string(k));
      gm->ZombieSet.push_back({shown, true, 0});
    }
    // A LogCapture still counts warnings while this output is off.
    Log::SetStderrEnabled(false);  // the zombies' warnings would flood the output
  }
  // The switch is static and outlives the fixture, so it has to be turned back on for tests that
  // follow.
  ~LevelTest() override { Log::SetStderrEnabled(true); }

  GameObject* WalkPoint(Vector3 at) {
    GameObject* p = GameObject::Create("walk");
    // The controller finds its starting places by this tag; with no object carrying it, a level
    // gets no rivals.
    p->set_tag("enemyWalkPoint");
    p->transform().SetPosition(at);
    return p;
  }

  // ---- the level's templates -------------------------------------------------------------

  static GameObject* ZombieBody(int kind) {
    GameObject* root = GameObject::Create("zombie" + std::to_string(kind));
    root->set_tag("zombie");
    auto* agent = root->AddComponent<NavMeshAgent>();
    agent->speed = 0;
    auto* driver = root->AddComponent<ControllerAmbulo>();
    driver->agent = agent;
    auto* trigger = root->AddComponent<SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = 0.5f;
    root->AddComponent<atk>();
    auto* z = root->AddComponent<zombie>();
    // Lets a test tell which template a zombie came from: with kind 2 selected, an added zombie
    // must report 2.
    z->zombieNum = kind;
    z->indexZombie = kind;
    z->HP = kTemplateLife;
    z->atkCount = kTemplateAttack;
    z->cpz = driver;
    return root;
  }

  void RegisterTemplates() {
    Resources& r = engine.resources();
    // The lambda captures k by value because it can run long after this loop, when a reference to
    // k would dangle.
    for (int k = 0; k < kKinds; ++k)
      r.Register("zombie" + std::to_string(k),
                 Template<GameObject>("zombie", [k] { return ZombieBody(k); }));
    r.Register(
        "enemyTarget", Template<GameObject>("enemyTarget", [] {
          // Level, crowd size, zombie templates and name are left unset here, since the controller
          // gives them to each rival it places.
          GameObject* root = GameObject::Create("enemyTarget");
          root->set_tag("Player");  // other crowds may hunt it
          auto* e = root->AddComponent<enemy>();
          e->turnCD = 5;
          e->checkCD = 2;
          // Compared with squared distances, so 100 reaches 10 units, while checkPlayerDist below
          // is a plain distance of 5 units.
          e->checkDist = 100;
          e->checkPlayerDist = 5;
          GameObject::Create("point", &root->transform())->transform().SetLocalPosition({1, 0, 0});
          return root;
        }));
    r.Register("name", Template<GameObject>("name", [] {
                 GameObject* root = GameObject::Create("name");
                 // An empty list would make the label log a warning; a single colour also leaves
                 // nothing to chance.
                 root->AddComponent<name>()->colorList = {Color::white()};
                 GameObject::Create("nameText", &root->transform())->AddComponent<TextMesh>();
                 return root;
               }));
    r.Register("FX/FX_getCoin", Template<GameObject>("FX/FX_getCoin", [] {
                 // This template has no timer, unlike the hit effect below, so its instances stay
                 // until something destroys them.
                 GameObject* fx = GameObject::Create("FX_getCoin");
                 fx->set_tag("coinFx");
                 return fx;
               }));
    r.Register("FX/Corpse_hit", Template<GameObject>("FX/Corpse_hit", [] {
                 GameObject* fx = GameObject::Create("Corpse_hit");
                 fx->AddComponent<SelfDestruct>()->selfdestruct_in = 1;
                 return fx;
               }));
    r.Register("zhishi", Template<GameObject>("zhishi", [] {
                 GameObject* m = GameObject::Create("zhishi");
                 m->set_tag("zhishi");
                 return m;
               }));
    r.Register("people", Template<GameObject>("people", [] {
                 GameObject* root = GameObject::Create("people");
                 root->set_tag("people");
                 auto* agent = root->AddComponent<NavMeshAgent>();
                 agent->speed = 0;
                 root->AddComponent<ControllerAmbulo>()->agent = agent;
                 root->AddComponent<SphereCollider>()->radius = 0.5f;
                 root->AddComponent<people>()->turnCD = 10;
                 return root;
               }));
  }

  void BuildLeader() {
    // The name matters: rivals hunt only while an object called "playerTarget" exists, and
    // MakeZombie derives isPlayer from it.
    leader = GameObject::Create("playerTarget");
    leader->set_tag("Player");
    crowd = leader->AddComponent<player>();
    GameObject* points = GameObject::Create("targetPoints", &leader->transform());
    // Gives the corners (-1, 1), (1, 1), (-1, -1) and (1, -1) in x and z around the leader; as
    // children they move with it.
    for (int i = 0; i < 4; ++i)
      GameObject::Create("p", &points->transform())
          ->transform()
          .SetLocalPosition({i % 2 ? 1.f : -1.f, 0, i < 2 ? 1.f : -1.f});
    crowd->targetPoints = points;
    crowd->jiantou = GameObject::Create("jiantou", &leader->transform());
    crowd->TCountZombie =
        GameObject::Create("count", &leader->transform())->AddComponent<TextMesh>();
    gm->playerScript = crowd;
  }

  // A null parent puts the label at the root of the scene.
  Text* Label(const char* n, GameObject* parent) {
    return GameObject::Create(n, parent ? &parent->transform() : nullptr)->AddComponent<Text>();
  }

  void BuildScreens() {
    GameObject* gameUI = GameObject::Create("GameUI");
    GameObject* mainUI = GameObject::Create("MainUI");
    // Starts in the between-levels state: starting a level shows this screen and hides MainUI.
    gameUI->SetActive(false);
    gm->GameUI = gameUI;
    gm->MainUI = mainUI;
    gm->TextTime = Label("time", gameUI);
    gm->levelText = Label("title", gameUI);
    gm->coinText = Label("coins", gameUI);
    gm->showText = Label("announcement", gameUI);
    gm->showText->gameObject().SetActive(false);
    GameObject* win = GameObject::Create("gameWinUI");
    GameObject* lose = GameObject::Create("gameLoseUI");
    win->SetActive(false);
    lose->SetActive(false);
    gm->gameWinUI = win;
    gm->gameLoseUI = lose;
    gm->rewardText = Label("reward", win);
    GameObject* list = GameObject::Create("rivalList", gameUI ? &gameUI->transform() : nullptr);
    // The pattern for the rival list. It stays inactive itself, while each placed rival gets an
    // active copy under the same parent.
    GameObject* entry = GameObject::Create("rivalName", &list->transform());
    entry->AddComponent<RectTransform>()->sizeDelta = {200, 24};
    entry->AddComponent<Text>();
    entry->SetActive(false);
    gm->nameInUI = entry;
    gm->controlTis = GameObject::Create("controlTis");
    gm->playTis = GameObject::Create("playTis");
    gm->controlTis->SetActive(false);
    gm->playTis->SetActive(false);
  }

  // ---- helpers ------------------------------------------------------------------------------

  /// A zombie of kind `kind` made as a crowd's creator makes one, before its first frame.
  zombie* MakeZombie(int kind, GameObject* lead, Vector3 at, int lvl = 0) {
    // Leader, side and level must be set before the zombie's first frame, which derives its
    // current life from them. No crowd's count changes here, so a test that needs the count raised
    // must do that itself.
    GameObject* o = Instantiate(gm->zombieObj[static_cast<size_t>(kind)], at);
    zombie* z = o->GetComponent<zombie>();
    z->target = lead;
    // A null leader gives false, so such a zombie belongs to no player.
    z->isPlayer = lead && lead->name() == "playerTarget";
    z->level = lvl;
    gm->ListZombie.Add(z);
    return z;
  }

  /// Every rival leader now in the scene, in creation order.
  std::vector<enemy*> Rivals() const {
    // The player's leader carries the same tag; it has no enemy component and drops out here.
    std::vector<enemy*> out;
    for (GameObject* o : GameObject::FindGameObjectsWithTag("Player"))
      if (enemy* e = o->GetComponent<enemy>()) out.push_back(e);
    return out;
  }

  /// Zombies of the crowd led by `lead` that are neither dead nor downed.
  std::vector<zombie*> CrowdOf(const GameObject* lead) const {
    // Returns a separate vector, so a caller may kill the zombies while looping over it. Those
    // killed are missing from the next call.
    std::vector<zombie*> out;
    for (GameObject* o : GameObject::FindGameObjectsWithTag("zombie"))
      if (zombie* z = o->GetComponent<zombie>())
        if (z->target == lead && !z->dieDO && !z->recoverDO) out.push_back(z);
    return out;
  }

  // Inactive objects are not counted, which is how a test notices a walk point left switched off.
  static int Tagged(const char* tag) {
    return static_cast<int>(GameObject::FindGameObjectsWithTag(tag).size());
  }

  /// The player's crowd strikes `z` dead.
  void KillByPlayer(zombie* z) { z->zombieHit(1e6f, leader); }

  // Plain pointers to objects that live in the scene; they are valid only while the leader is not
  // destroyed.
  GameObject* leader = nullptr;
  player* crowd = nullptr;
};

}  // namespace ht::campaign::test
