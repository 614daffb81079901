#include "content/arena_creature.hpp"

#include "arena/agent_controller.hpp"
#include "arena/face_camera.hpp"
#include "arena/meta_data_team.hpp"
#include "platform/animation/animation_clip_player.hpp"
#include "platform/animation/animator.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/physics/collider.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::arena_content {

std::shared_ptr<AnimatorController> CreatureAnimatorController() {
  static const std::shared_ptr<AnimatorController> controller = [] {
    auto c = std::make_shared<AnimatorController>("ArenaCreature");
    c->AddTrigger("dieReal");
    const int move = c->AddState("Move", 0.8f);
    const int fall = c->AddState("Die", 1.2f, false);
    const int lie = c->AddState("Dead", 1.0f);
    (void)move;
    c->AddAnyStateTransition(fall).When("dieReal");
    c->AddExitTransition(fall, lie);
    return c;
  }();
  return controller;
}

namespace {

void AddBillboard(AgentController& creature) {
  GameObject* board = GameObject::Create("MetaData", &creature.transform());
  board->transform().SetLocalPosition({0, 3.2f, 0});
  auto* meta = board->AddComponent<MetaDataTeam>();
  auto text = [&](const char* name, Vector3 at, float size) {
    GameObject* o = GameObject::Create(name, &board->transform());
    o->transform().SetLocalPosition(at);
    auto* t = o->AddComponent<TextMesh>();
    t->characterSize = size;
    return t;
  };
  meta->MetaInfos.TeamName = text("TeamName", {0, 0.45f, 0}, 0.35f);
  meta->MetaInfos.TeamCounter = text("TeamCounter", {0, 0, 0}, 0.5f);
  auto sprite = [&](const char* name, const char* image, Vector3 at) {
    GameObject* o = GameObject::Create(name, &board->transform());
    o->transform().SetLocalPosition(at);
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = image;
    return s;
  };
  meta->MetaInfos.Back = sprite("Back", "billboard_plate", {0, 0.2f, 0.01f});
  meta->MetaInfos.Triangle = sprite("Triangle", "billboard_pointer", {0, -0.45f, 0.01f});
  GameObject* marker = GameObject::Create("HUDElement", &board->transform());
  auto* indicator = marker->AddComponent<ScreenEdgeIndicator>();
  indicator->target = &creature.transform();
  indicator->edgeMarginTop = 120;  // below the HUD's top bar (reference pixels)
  meta->MetaInfos.HUDElement = indicator;
  GameObject* rank = GameObject::Create("RankVFXSpawn", &board->transform());
  rank->transform().SetLocalPosition({0, 0.9f, 0});
  meta->MetaInfos.RankVFXSpawn = rank;
}

}  // namespace

AgentController* BuildCreature(const CreatureOptions& options) {
  GameObject* root = GameObject::Create(options.name);
  auto* agent = root->AddComponent<NavMeshAgent>();
  agent->speed = options.speed;
  agent->acceleration = 30;  // crowds start and stop briskly
  agent->angularSpeed = 720;
  agent->radius = 0.45f;
  auto* capture = root->AddComponent<SphereCollider>();
  capture->isTrigger = true;
  capture->radius = options.captureRadius;

  root->AddComponent<CreatureLook>()->look = options.look;
  auto* creature = root->AddComponent<AgentController>();
  creature->agent = agent;
  creature->TakePeople = capture;
  creature->ThisTargetForTeam = options.leader;
  creature->PlayerControl = options.player;
  if (options.player) agent->avoidancePriority = 0;  // the crowd makes way for the player

  // One animator per skin, each on its own child; only the shown one is switched on.
  for (int k = 0; k < kCreatureSkins; ++k) {
    GameObject* skin = GameObject::Create("Skin" + std::to_string(k), &root->transform());
    auto* animator = skin->AddComponent<Animator>();
    animator->set_runtimeAnimatorController(CreatureAnimatorController());
    creature->CreatureAnimator.push_back(animator);
    skin->SetActive(k == 0);
  }
  creature->AgentAnimator = creature->CreatureAnimator[0];

  GameObject* plus = GameObject::Create("TextAddOne", &root->transform());
  plus->transform().SetLocalPosition({0, 2.4f, 0});
  auto* clip = plus->AddComponent<Animation>();
  clip->playAutomatically = false;
  clip->AddClip("TextAnimation", 1.0f);
  auto* label = plus->AddComponent<TextMesh>();
  label->text = "+1";
  auto* face = plus->AddComponent<FaceCamera>();
  face->Anim = clip;
  face->TextAdd = label;
  plus->SetActive(false);
  creature->TextAddOne = face;

  GameObject* fx = GameObject::Create("FXDie", &root->transform());
  fx->SetActive(false);
  creature->FXDie = fx;

  if (options.leader) AddBillboard(*creature);
  return creature;
}

Template<AgentController> CreatureTemplate(const CreatureOptions& options) {
  return Template<AgentController>(options.name, [options]() -> GameObject* {
    return &BuildCreature(options)->gameObject();
  });
}

}  // namespace ht::arena_content
