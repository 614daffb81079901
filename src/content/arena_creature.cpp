/*
 * Assembles the arena's creatures in code, from a plain civilian to the player's leader, out of
 * one CreatureOptions. BuildCreature makes a root object, adds navigation, capture trigger, figure
 * and animator, and wires them into an AgentController that later game code drives. The animator
 * controller and the wardrobes are built once on first use and then shared, so a change to either
 * reaches every creature using it. CreatureTemplate wraps the same builder for deferred building,
 * which keeps templated and directly built creatures alike.
 */
#include "content/arena_creature.hpp"

#include "arena/agent_controller.hpp"
#include "arena/face_camera.hpp"
#include "arena/meta_data_team.hpp"
#include "platform/animation/animation_clip_player.hpp"
#include "platform/animation/animator.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::arena_content {

// The static local is filled by the first call and later calls return the same pointer. "dieReal"
// can start the fall from any state, and the exit transition carries the fall on into "Dead". No
// transition added here leads back to "Move", so the trigger alone never brings a creature back to
// walking.
std::shared_ptr<AnimatorController> CreatureAnimatorController() {
  static const std::shared_ptr<AnimatorController> controller = [] {
    auto c = std::make_shared<AnimatorController>("ArenaCreature");
    c->AddTrigger("dieReal");
    const int move = c->AddState("Move", 0.8f);
    // The false makes the fall a one-time state rather than a cycle like the walk, so it can end
    // and hand over to "Dead".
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

/// Clothes of the civilian looks: casual, office, worker, student, elder.
struct Palette {
  Color skin, shirt, pants, hair;
};
// Row order is the look number that CreatureWardrobe takes, so reordering rows re-dresses existing
// creatures. Too many rows for kCivilianLooks fail to compile, but too few compile and leave
// default colours in the remaining looks.
constexpr Palette kCivilians[kCivilianLooks] = {
    {{0.96f, 0.78f, 0.62f, 1},
     {0.90f, 0.36f, 0.22f, 1},
     {0.24f, 0.34f, 0.62f, 1},
     {0.40f, 0.26f, 0.14f, 1}},
    {{0.86f, 0.66f, 0.50f, 1},
     {0.94f, 0.94f, 0.96f, 1},
     {0.22f, 0.23f, 0.27f, 1},
     {0.10f, 0.08f, 0.07f, 1}},
    {{0.70f, 0.50f, 0.34f, 1},
     {1.00f, 0.58f, 0.10f, 1},
     {0.16f, 0.22f, 0.40f, 1},
     {0.98f, 0.84f, 0.12f, 1}},
    {{0.98f, 0.82f, 0.70f, 1},
     {0.56f, 0.30f, 0.72f, 1},
     {0.70f, 0.62f, 0.44f, 1},
     {0.92f, 0.80f, 0.42f, 1}},
    {{0.92f, 0.74f, 0.62f, 1},
     {0.82f, 0.74f, 0.58f, 1},
     {0.42f, 0.30f, 0.22f, 1},
     {0.82f, 0.82f, 0.84f, 1}},
};
/// Zombie skins 1..8: a greenish tint each, with the torn trousers and hair that go with it.
constexpr Palette kZombies[kZombieSkins] = {
    {{0.56f, 0.74f, 0.44f, 1}, {}, {0.30f, 0.26f, 0.22f, 1}, {0.20f, 0.24f, 0.14f, 1}},
    {{0.46f, 0.64f, 0.52f, 1}, {}, {0.22f, 0.26f, 0.34f, 1}, {0.16f, 0.16f, 0.16f, 1}},
    {{0.64f, 0.72f, 0.38f, 1}, {}, {0.36f, 0.30f, 0.20f, 1}, {0.34f, 0.24f, 0.12f, 1}},
    {{0.52f, 0.68f, 0.62f, 1}, {}, {0.26f, 0.24f, 0.30f, 1}, {0.58f, 0.58f, 0.56f, 1}},
    {{0.68f, 0.76f, 0.54f, 1}, {}, {0.40f, 0.22f, 0.20f, 1}, {0.12f, 0.10f, 0.08f, 1}},
    {{0.40f, 0.58f, 0.38f, 1}, {}, {0.20f, 0.20f, 0.22f, 1}, {0.44f, 0.30f, 0.18f, 1}},
    {{0.60f, 0.66f, 0.60f, 1}, {}, {0.30f, 0.32f, 0.22f, 1}, {0.26f, 0.10f, 0.08f, 1}},
    {{0.50f, 0.70f, 0.30f, 1}, {}, {0.34f, 0.18f, 0.30f, 1}, {0.86f, 0.86f, 0.80f, 1}},
};
constexpr Color kBlood{0.55f, 0.04f, 0.05f, 1};
/// Scale of every creature's figure, of a team's leader and of the player's leader (the
/// culling allows up to Figure::kMaxScale): larger than life, so a crowd reads from the high
/// camera. Looks only; the capture volume and the agent keep their own sizes.
constexpr float kCreatureScale = 1.2f, kLeaderScale = 1.4f, kPlayerScale = 1.55f;

// Hangs every part under one board 3.2 above the creature's origin, so the offsets add up: the
// name at 0.45 sits 3.65 up and the rank effect's mount at 0.9 sits 4.1 up. Each part is handed to
// MetaInfos as it is made, and team name, count and colours are left for other code to fill in.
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
  auto sprite = [&](const char* name, const char* image, Vector3 at, SpriteShape::Shape shape,
                    Vector2 size) {
    GameObject* o = GameObject::Create(name, &board->transform());
    o->transform().SetLocalPosition(at);
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = image;
    auto* look = o->AddComponent<SpriteShape>();
    look->shape = shape;
    look->size = size;
    return s;
  };
  // Expects a sprite made by the helper above, which adds the SpriteShape; the lookup here is used
  // without a null check.
  auto darkened = [](SpriteRenderer* s) {
    // The plate takes the team's colour darkened, so the name in that colour reads on it.
    s->GetComponent<SpriteShape>()->tone = {0.3f, 0.3f, 0.3f, 1};
    return s;
  };
  meta->MetaInfos.Back = darkened(sprite("Back", "billboard_plate", {0, 0.2f, 0.01f},
                                         SpriteShape::Shape::Plate, {2.2f, 1.25f}));
  meta->MetaInfos.Triangle = sprite("Triangle", "billboard_pointer", {0, -0.45f, 0.01f},
                                    SpriteShape::Shape::Pointer, {0.6f, 0.4f});
  GameObject* marker = GameObject::Create("HUDElement", &board->transform());
  auto* indicator = marker->AddComponent<ScreenEdgeIndicator>();
  // Follows the creature's root, not the board, so worldOffset is measured from the creature's
  // origin and not from 3.2 above it.
  indicator->target = &creature.transform();
  indicator->edgeMarginTop = 120;      // below the HUD's top bar (reference pixels)
  indicator->worldOffset = {0, 1, 0};  // the chest: what a player looks for behind a wall
  meta->MetaInfos.HUDElement = indicator;
  GameObject* rank = GameObject::Create("RankVFXSpawn", &board->transform());
  rank->transform().SetLocalPosition({0, 0.9f, 0});
  meta->MetaInfos.RankVFXSpawn = rank;
}

}  // namespace

// Builds all five wardrobes together on the first call, each with nine skins: its own civilian
// look and the same eight zombie skins. The empty shirt in the zombie table is not read, because
// the rags are mixed from the skin colour instead.
std::shared_ptr<const FigureWardrobe> CreatureWardrobe(int look) {
  static const std::vector<std::shared_ptr<const FigureWardrobe>> wardrobes = [] {
    std::vector<std::shared_ptr<const FigureWardrobe>> all;
    for (const Palette& c : kCivilians) {
      auto w = std::make_shared<FigureWardrobe>();
      // Has to be pushed before the zombies, since the position in skins is the skin number: 0
      // here, then 1 to 8 from the loop.
      w->skins.push_back(FigureColors::From(c.skin, c.shirt, c.pants, c.hair, false));
      // Zombies without a team wear rags of their own skin's hue.
      for (const Palette& z : kZombies)
        w->skins.push_back(FigureColors::From(
            z.skin, Color::Lerp(z.skin, {0.45f, 0.42f, 0.36f, 1}, 0.6f), z.pants, z.hair, true));
      all.push_back(std::move(w));
    }
    return all;
  }();
  // Wraps look numbers outside the range instead of failing. With n = 5, look 7 gives 2, and look
  // -1 gives -1 + 5 = 4; adding n is needed because % keeps the sign of a negative number in C++.
  const int n = static_cast<int>(wardrobes.size());
  return wardrobes[static_cast<size_t>(((look % n) + n) % n)];
}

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

  auto* figure = root->AddComponent<Figure>();
  figure->wardrobe = CreatureWardrobe(options.look);
  // The player test comes first because the player's creature can also be a leader: with both
  // flags set it gets 1.55, not 1.4.
  figure->scale = options.player ? kPlayerScale : options.leader ? kLeaderScale : kCreatureScale;
  figure->mover = agent;
  auto* creature = root->AddComponent<AgentController>();
  creature->agent = agent;
  creature->TakePeople = capture;
  creature->ThisTargetForTeam = options.leader;
  creature->PlayerControl = options.player;
  if (options.player) agent->avoidancePriority = 0;  // the crowd makes way for the player

  // Every skin walks, falls and lies the same way: one animator serves them all.
  auto* animator = root->AddComponent<Animator>();
  animator->set_runtimeAnimatorController(CreatureAnimatorController());
  creature->CreatureAnimator = {animator, kCreatureSkins};
  creature->AgentAnimator = animator;
  // Read back from the controller, so AgentAnimator must be assigned before this line.
  figure->animator = creature->AgentAnimator;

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
  auto* pool = fx->AddComponent<ShapeLook>();  // a pool of blood, just above the street
  pool->mesh = ShapeLook::Mesh::Cylinder;
  pool->offset = {0, 0.035f, 0};
  pool->onGround = true;
  pool->size = {1.9f, 0.05f, 1.9f};
  pool->color = kBlood;
  fx->SetActive(false);
  creature->FXDie = fx;

  // Depends on the leader flag alone, so the player's creature needs leader set as well as player
  // to get a billboard.
  if (options.leader) AddBillboard(*creature);
  return creature;
}

// The lambda keeps its own copy of the options, so the caller's object may be changed or destroyed
// before the template builds anything. Each run of the builder makes a new creature and returns
// its root object.
Template<AgentController> CreatureTemplate(const CreatureOptions& options) {
  return Template<AgentController>(
      options.name, [options]() -> GameObject* { return &BuildCreature(options)->gameObject(); });
}

}  // namespace ht::arena_content
