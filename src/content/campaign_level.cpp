#include "content/campaign_level.hpp"

#include <array>
#include <memory>
#include <string>

#include "campaign/atk.hpp"
#include "campaign/bullet.hpp"
#include "campaign/controller_ambulo.hpp"
#include "campaign/create.hpp"
#include "campaign/enemy.hpp"
#include "campaign/exist_time.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/hp_show.hpp"
#include "campaign/name.hpp"
#include "campaign/people.hpp"
#include "campaign/player.hpp"
#include "campaign/self_destruct.hpp"
#include "campaign/sound.hpp"
#include "campaign/sound_resources.hpp"
#include "campaign/zombie.hpp"
#include "content/arena_creature.hpp"
#include "content/camera_follow.hpp"
#include "content/campaign_level_tables.hpp"
#include "content/campaign_level_town.hpp"
#include "content/campaign_level_ui.hpp"
#include "content/campaign_menu.hpp"
#include "content/game_sounds.hpp"
#include "platform/animation/animator.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/world_text.hpp"

namespace ht {
namespace campaign_content {

using campaign::gameManage;

void ApplyLevelLayerMatrix() {
  PhysicsWorld& physics = PhysicsWorld::Get();
  // Zombies must touch zombies (fights, pick-ups) and civilians (conversion). Civilians and
  // spits have nothing to say to their own kind, and a spit only strikes zombies.
  physics.IgnoreLayerCollision(kCivilianLayer, kCivilianLayer);
  physics.IgnoreLayerCollision(kSpitLayer, kSpitLayer);
  physics.IgnoreLayerCollision(kSpitLayer, kCivilianLayer);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Values of the level's looks

/// The player's crowd wears green rings; rivals take these in turn, far apart on the wheel.
constexpr Color kPlayerCrowd{0.25f, 0.85f, 0.30f, 1};
constexpr std::array<Color, 8> kRivalColors = {{{0.90f, 0.18f, 0.15f, 1},
                                                {0.20f, 0.40f, 0.95f, 1},
                                                {0.98f, 0.80f, 0.10f, 1},
                                                {0.65f, 0.25f, 0.85f, 1},
                                                {1.00f, 0.50f, 0.05f, 1},
                                                {0.10f, 0.85f, 0.90f, 1},
                                                {1.00f, 0.45f, 0.75f, 1},
                                                {0.55f, 0.35f, 0.20f, 1}}};
/// Colours a rival's floating name may take (the label draws one).
const std::vector<Color> kLabelColors = {
    {1, 0.55f, 0.45f, 1}, {1, 0.85f, 0.4f, 1}, {0.7f, 0.85f, 1, 1}, {0.9f, 0.7f, 1, 1}};

/// The coin a kill by the player's crowd leaves carries this tag; the headless runs count kills
/// by it (autoplay's kCoinEffectTag, the same text).
constexpr char kCoinEffectTag[] = "coinEffect";

/// Formation points round a leader: an inner ring and an outer one (world units at scale 1);
/// the leader's growth with its crowd spreads them.
constexpr int kInnerPoints = 6, kOuterPoints = 10;
constexpr float kInnerRing = 1.4f, kOuterRing = 2.8f;

ShapeLook* AddShape(GameObject& o, ShapeLook::Mesh mesh, Vector3 offset, Vector3 size, Color color,
                    float glow = 1) {
  auto* look = o.AddComponent<ShapeLook>();
  look->mesh = mesh;
  look->offset = offset;
  look->size = size;
  look->color = color;
  look->glow = glow;
  return look;
}

void AddFormation(Transform* root) {
  auto ring = [&](int n, float r, const char* name) {
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
      GameObject* p = GameObject::Create(name + std::to_string(i), root);
      p->transform().SetLocalPosition({r * pmath::Cos(a), 0, r * pmath::Sin(a)});
    }
  };
  ring(kInnerPoints, kInnerRing, "Inner");
  ring(kOuterPoints, kOuterRing, "Outer");
}

/// A template that builds a short-lived effect: glows that remove themselves after `seconds`.
Template<GameObject> Effect(const char* name, float seconds, ShapeLook::Mesh mesh, Vector3 size,
                            Color color, float glow, const char* tag = nullptr) {
  return Template<GameObject>(name, [=] {
    GameObject* o = GameObject::Create(name);
    if (tag) o->set_tag(tag);
    AddShape(*o, mesh, {0, mesh == ShapeLook::Mesh::GlowColumn ? size.y * 0.5f : 1.0f, 0}, size,
             color, glow)
        ->pulse = true;
    if (seconds > 0) o->AddComponent<campaign::existTime>()->eTime = seconds;
    return o;
  });
}

// ---------------------------------------------------------------------------------------------
// Animation

/// A state-enter sound played through the level's sound player.
std::shared_ptr<campaign::sound> Sound(const char* str, float gl) {
  auto s = std::make_shared<campaign::sound>();
  s->str = str;
  s->gl = gl;
  return s;
}

/// Every zombie kind shares one graph: walking (run) or standing, a blow, a fall that ends
/// lying (downed), a fall for good, and getting up when picked up.
std::shared_ptr<AnimatorController> ZombieAnimatorController() {
  auto c = std::make_shared<AnimatorController>("CampaignZombie");
  c->AddBool("run");
  for (const char* t : {"atk", "die", "dieReal", "recover", "stand"}) c->AddTrigger(t);
  const int idle = c->AddState("Idle", 1.0f);
  const int run = c->AddState("Run", 0.8f);
  const int blow = c->AddState("Attack", 0.45f, false);
  const int fall = c->AddState("Fall", 0.9f, false);
  const int lie = c->AddState("Lie", 1.0f);
  const int gone = c->AddState("Die", 0.9f, false);
  const int stand = c->AddState("Stand", 0.7f, false);
  c->AddTransition(idle, run).When("run");
  c->AddTransition(run, idle).WhenNot("run");
  c->AddAnyStateTransition(gone).When("dieReal");
  c->AddAnyStateTransition(fall).When("die");
  c->AddAnyStateTransition(lie).When("recover");
  c->AddAnyStateTransition(stand).When("stand");
  c->AddTransition(idle, blow).When("atk");
  c->AddTransition(run, blow).When("atk");
  c->AddExitTransition(blow, run).When("run");
  c->AddExitTransition(blow, idle);
  c->AddExitTransition(fall, lie);
  c->AddExitTransition(stand, idle);
  // One source plays every sound of the level: a blow is heard now and then, every fall and
  // every pick-up always.
  c->AddBehaviour(blow, Sound("hit", 15));
  c->AddBehaviour(fall, Sound("hit", 100));
  c->AddBehaviour(stand, Sound("pop", 100));
  return c;
}

/// Civilians only walk; "afraid" and "run" are the parameters they are given.
std::shared_ptr<AnimatorController> CivilianAnimatorController() {
  auto c = std::make_shared<AnimatorController>("CampaignCivilian");
  c->AddInteger("afraid");
  c->AddTrigger("run");
  const int walk = c->AddState("Walk", 0.9f);
  c->AddAnyStateTransition(walk).When("run");
  return c;
}

// ---------------------------------------------------------------------------------------------
// Templates

/// The skill object of each kind: kind 1's spit, 2's rage aura, 3's heal, 4's blast.
Template<GameObject> SkillObject(int kind) {
  switch (kind) {
    case 1:
      return Template<GameObject>("Spit", [] {
        GameObject* o = GameObject::Create("Spit");
        o->set_layer(kSpitLayer);
        auto* trigger = o->AddComponent<SphereCollider>();
        trigger->isTrigger = true;
        trigger->radius = 0.35f;
        o->AddComponent<campaign::bullet>()->speed = kSpitSpeed;
        // A spit that meets nobody is gone once it has flown a little past its range.
        o->AddComponent<campaign::SelfDestruct>()->selfdestruct_in = kSpitLifetime;
        AddShape(*o, ShapeLook::Mesh::GlowSprite, {0, 1.1f, 0}, {0.6f, 0.6f, 1},
                 {0.55f, 1, 0.25f, 1}, 1.6f);
        return o;
      });
    case 2:
      // Removed by the rage's own end.
      return Effect("RageAura", 0, ShapeLook::Mesh::GlowColumn, {1.4f, 2.4f, 1.4f},
                    {1, 0.2f, 0.1f, 1}, 1.2f);
    case 3:
      return Effect("HealGlow", kHealSeconds, ShapeLook::Mesh::GlowColumn, {1.2f, 2.2f, 1.2f},
                    {0.3f, 1, 0.45f, 1}, 1.4f);
    case 4:
      return Effect("Blast", kBlastSeconds, ShapeLook::Mesh::GlowSprite,
                    {2 * kBlastRadius, 2 * kBlastRadius, 1}, {1, 0.6f, 0.15f, 1}, 1.5f);
    default:
      return {};
  }
}

Template<GameObject> ZombieTemplate(int kind) {
  const std::string id = std::string("Zombie") + kKinds[static_cast<size_t>(kind)].title;
  return Template<GameObject>(id, [kind, id] {
    const ZombieKind& k = kKinds[static_cast<size_t>(kind)];
    GameObject* root = GameObject::Create(id);
    root->set_tag("zombie");
    root->set_layer(kZombieLayer);
    auto* agent = root->AddComponent<NavMeshAgent>();
    agent->speed = k.speed;
    agent->acceleration = 24;
    agent->angularSpeed = 540;
    agent->radius = 0.42f;
    agent->stoppingDistance = 0.3f;
    auto* trigger = root->AddComponent<SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = kZombieReach;
    auto* animator = root->AddComponent<Animator>();
    static const std::shared_ptr<AnimatorController> graph = ZombieAnimatorController();
    animator->set_runtimeAnimatorController(graph);
    auto* cpz = root->AddComponent<campaign::ControllerAmbulo>();
    cpz->agent = agent;

    auto* figure = root->AddComponent<Figure>();
    figure->wardrobe = KindWardrobe(kind);
    figure->scale = k.scale;
    figure->animator = animator;
    figure->mover = agent;
    root->AddComponent<CrowdTint>()->figure = figure;

    auto* bar = root->AddComponent<campaign::HPshow>();
    bar->blood_red = "blood_red";
    bar->blood_green = "blood_green";
    bar->blood_black = "blood_black";

    auto* unit = root->AddComponent<campaign::zombie>();
    unit->zombieNum = kind;
    unit->indexZombie = kind;
    unit->cpz = cpz;
    unit->ani = animator;
    unit->HP = k.HP;
    unit->atkCount = k.atkCount;
    unit->hpShow = bar;

    auto* blow = root->AddComponent<campaign::atk>();
    blow->atkObj = SkillObject(kind);
    blow->atkDistLong = kSpitRange;
    blow->atkCdlong = kSpitInterval;
    blow->kuangbaoCD = kRageSeconds;
    blow->atkDistCircle = kBlastRadius;
    return root;
  });
}

Template<GameObject> CivilianTemplate(int look) {
  const std::string id = "Civilian" + std::to_string(look);
  return Template<GameObject>(id, [look, id] {
    GameObject* root = GameObject::Create(id);
    root->set_tag("people");
    root->set_layer(kCivilianLayer);
    auto* agent = root->AddComponent<NavMeshAgent>();
    agent->speed = kCivilianSpeed;
    agent->acceleration = 12;
    agent->radius = 0.35f;
    agent->stoppingDistance = 0.5f;
    auto* body = root->AddComponent<SphereCollider>();
    body->radius = kCivilianRadius;
    auto* animator = root->AddComponent<Animator>();
    static const std::shared_ptr<AnimatorController> graph = CivilianAnimatorController();
    animator->set_runtimeAnimatorController(graph);
    auto* cpz = root->AddComponent<campaign::ControllerAmbulo>();
    cpz->agent = agent;
    auto* figure = root->AddComponent<Figure>();
    figure->wardrobe = arena_content::CreatureWardrobe(look);
    figure->animator = animator;
    figure->mover = agent;
    auto* civilian = root->AddComponent<campaign::people>();
    civilian->ani = animator;
    civilian->turnCD = kCivilianTurnCD;
    return root;
  });
}

Template<GameObject> RivalLeaderTemplate() {
  return Template<GameObject>("enemyTarget", [] {
    GameObject* root = GameObject::Create("enemyTarget");
    // Rivals hunt each other's leaders as well as the player's (they find them by this tag).
    root->set_tag("Player");
    root->AddComponent<CrowdColor>()->fromPalette = true;
    auto* e = root->AddComponent<campaign::enemy>();
    e->speed = kRivalSpeed;
    e->turnCD = kRivalTurnCD;
    e->checkCD = kRivalCheckCD;
    e->checkDist = kRivalCheckDist;
    e->checkPlayerDist = kRivalCheckPlayerDist;
    // Made after the leader's own behaviour, so each step it holds the points after the move.
    GameObject* formation = GameObject::Create("Formation", &root->transform());
    AddFormation(&formation->transform());
    formation->AddComponent<FormationAnchor>();
    return root;
  });
}

Template<GameObject> NameLabelTemplate() {
  return Template<GameObject>("name", [] {
    GameObject* root = GameObject::Create("NameLabel");
    GameObject* text = GameObject::Create("nameText", &root->transform());
    text->transform().SetLocalPosition({0, 3.4f, 0});
    auto* mesh = text->AddComponent<TextMesh>();
    mesh->characterSize = 0.3f;
    mesh->fontSize = 14;
    root->AddComponent<campaign::name>()->colorList = kLabelColors;
    return root;
  });
}

/// The clips the zombies' states name (they play through the controller's sound player). The
/// game's sound set has them; a level built on its own (tests, benchmarks) makes them here.
void RegisterSounds() {
  AudioSystem& audio = AudioSystem::Get();
  for (const char* path : {"sounds/hit", "sounds/pop"})
    if (!audio.Has(path)) audio.Register(path, MakeGameSound(path));
}

void RegisterTemplates(Resources& res) {
  res.Register("enemyTarget", RivalLeaderTemplate());
  res.Register("name", NameLabelTemplate());
  // The downed marker: a slow-breathing yellow star over the body, till someone picks it up.
  res.Register("zhishi", Effect("zhishi", 0, ShapeLook::Mesh::GlowSprite, {0.8f, 0.8f, 1},
                                {1, 0.9f, 0.3f, 1}, 1.3f));
  res.Register("FX/FX_getCoin",
               Effect("FX_getCoin", kCoinEffectSeconds, ShapeLook::Mesh::GlowColumn,
                      {0.6f, 2.2f, 0.6f}, {1, 0.82f, 0.2f, 1}, 1.5f, kCoinEffectTag));
  res.Register("FX/Corpse_hit", Effect("Corpse_hit", kHitEffectSeconds, ShapeLook::Mesh::GlowSprite,
                                       {0.9f, 0.9f, 1}, {0.85f, 0.1f, 0.1f, 1}, 1.2f));
  res.Register("FX/Birth_fx", Effect("Birth_fx", kBirthEffectSeconds, ShapeLook::Mesh::GlowColumn,
                                     {1.2f, 2, 1.2f}, {0.5f, 1, 0.4f, 1}, 1.2f));
}

// ---------------------------------------------------------------------------------------------
// Scene pieces

/// Builds the navigation mesh once the scene's boxes are live (created last, it wakes last).
class LevelNavBake : public Component {
 public:
  void Awake() override {
    NavigationSystem& nav = NavigationSystem::Get();
    if (nav.Build())
      Log::Info("Level navmesh built in {:.3f} s, {} polygons", nav.last_build_seconds(),
                nav.polygon_count());
  }
};

/// The rivals' colours handed out in turn, from the first, in each fresh scene.
class RivalPalette : public Component {
 public:
  Color Next() { return kRivalColors[next_++ % kRivalColors.size()]; }

 private:
  size_t next_ = 0;
};

void PlacePoints(const DistrictPoints& points) {
  GameObject* walkRoot = GameObject::Create("WalkPoints");
  for (size_t i = 0; i < points.walk.size(); ++i) {
    GameObject* p = GameObject::Create("WalkPoint" + std::to_string(i), &walkRoot->transform());
    p->set_tag("enemyWalkPoint");
    p->transform().SetPosition(points.walk[i]);
  }
  GameObject* spawnRoot = GameObject::Create("SpawnPoints");
  for (size_t i = 0; i < points.spawn.size(); ++i) {
    GameObject* p = GameObject::Create("SpawnPoint" + std::to_string(i), &spawnRoot->transform());
    p->set_tag("createPeoplePoint");
    p->transform().SetPosition(points.spawn[i]);
  }
}

campaign::player* BuildLeader(Vector3 at, int startCrowd) {
  GameObject* leader = GameObject::Create("playerTarget");
  leader->set_tag("Player");
  leader->transform().SetPosition(at);
  auto* crowd = leader->AddComponent<CrowdColor>();
  crowd->color = kPlayerCrowd;
  crowd->pace = PlayerPace();
  GameObject* points = GameObject::Create("targetPoints", &leader->transform());
  AddFormation(&points->transform());
  // The marker over the leader: a green arrow of light that says where the player is.
  GameObject* arrow = GameObject::Create("jiantou", &leader->transform());
  arrow->transform().SetLocalPosition({0, 3.6f, 0});
  AddShape(*arrow, ShapeLook::Mesh::GlowSprite, {}, {1.2f, 1.2f, 1}, kPlayerCrowd, 1.6f)->pulse =
      true;
  AddShape(*leader, ShapeLook::Mesh::Cylinder, {0, 0.03f, 0}, {1.6f, 0.04f, 1.6f}, kPlayerCrowd)
      ->onGround = true;
  GameObject* counter = GameObject::Create("TCountZombie", &leader->transform());
  counter->transform().SetLocalPosition({0, 4.6f, 0});
  auto* count = counter->AddComponent<TextMesh>();
  count->characterSize = 0.8f;
  count->fontSize = 14;
  count->text = "0";

  auto* p = leader->AddComponent<campaign::player>();
  p->zombieCount = startCrowd;
  p->targetPoints = points;
  p->jiantou = arrow;
  p->TCountZombie = count;
  // The level's start switches the leader on.
  leader->SetActive(false);
  return p;
}

campaign::create* BuildSpawner() {
  GameObject* o = GameObject::Create("create");
  auto* c = o->AddComponent<campaign::create>();
  c->createCD = kSpawnCD;
  for (int look = 0; look < arena_content::kCivilianLooks; ++look)
    c->people.push_back(CivilianTemplate(look));
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Components of the level

Template<GameObject> KindTemplate(int kind) { return ZombieTemplate(kind); }

void RegisterLevelTemplates() { RegisterTemplates(CurrentResources()); }

/// How each zombie kind dresses: its own skin, rags and hair.
std::shared_ptr<const FigureWardrobe> KindWardrobe(int kind) {
  static const std::array<std::shared_ptr<const FigureWardrobe>, kZombieKinds> all = [] {
    std::array<std::shared_ptr<const FigureWardrobe>, kZombieKinds> w;
    for (size_t k = 0; k < kKinds.size(); ++k) {
      auto f = std::make_shared<FigureWardrobe>();
      const ZombieKind& z = kKinds[k];
      f->skins.push_back(FigureColors::From(z.skin, z.shirt, z.pants, z.hair, true));
      w[k] = std::move(f);
    }
    return w;
  }();
  return all[static_cast<size_t>(kind)];
}

void CrowdColor::Awake() {
  if (!fromPalette) return;
  if (GameObject* p = GameObject::Find("RivalPalette"))
    if (auto* palette = p->GetComponent<RivalPalette>()) color = palette->Next();
}

void FormationAnchor::FixedUpdate() {
  const Transform* leader = transform().parent();
  if (!leader) return;
  const Vector3 at = leader->position();
  const Vector3 d = at - anchor_;
  if (!placed_ || d.x * d.x + d.z * d.z > reanchor * reanchor) {
    anchor_ = at;
    placed_ = true;
  }
  transform().SetPosition(anchor_);
  transform().SetRotation(Quaternion::identity());
}

void CrowdTint::Start() {
  unit_ = gameObject().GetComponent<campaign::zombie>();
  agent_ = gameObject().GetComponent<NavMeshAgent>();
  if (const NavMeshAgent* a = agent_.get()) base_speed_ = a->speed;
}

void CrowdTint::LateUpdate() {
  const campaign::zombie* unit = unit_.get();
  Figure* f = figure.get();
  if (!unit || !f) return;
  FeedBar();
  const GameObject* leader = unit->target.get();
  if (leader == shown_ && tinted_ == (leader != nullptr)) return;
  shown_ = leader;
  tinted_ = false;
  float pace = 1;
  if (leader)
    if (const auto* c = leader->GetComponent<CrowdColor>()) {
      f->SetTeamColor(c->color);
      tinted_ = true;
      pace = c->pace;
    }
  // A zombie walks at its crowd's pace: one that changes crowds takes the new one's.
  if (NavMeshAgent* a = agent_.get()) a->speed = base_speed_ * pace;
  if (!tinted_) f->ClearTeamColor();
}

void CrowdTint::FeedBar() {
  const campaign::zombie* unit = unit_.get();
  campaign::HPshow* bar = unit->hpShow.get();
  if (!bar) return;
  const float life = unit->hpTemp;
  if (last_life_ < 0) {
    // The unit's first frame has set its full life: the bar takes it as its own full health.
    bar->HP = life;
    bar->isPlayer = unit->isPlayer;
  } else if (life < last_life_) {
    bar->hit(last_life_ - life);
  } else if (life > last_life_) {
    bar->HP = life;  // healed or picked up: the bar shows the life it now has
    bar->isPlayer = unit->isPlayer;
    bar->recover();
  }
  last_life_ = life;
}

// ---------------------------------------------------------------------------------------------
// The scene

LevelScene BuildLevel(const LevelSceneDef& def) {
  LevelScene out;
  ApplyLevelLayerMatrix();
  RegisterTemplates(CurrentResources());
  RegisterSounds();
  GameObject::Create("RivalPalette")->AddComponent<RivalPalette>();

  GameObject* town = GameObject::Create("Town");
  const DistrictPoints points =
      def.flatGround > 0
          ? BuildFlatGround(&town->transform(), def.flatGround, def.flatWalkPoints, def.flatRing)
          : BuildDistrict(&town->transform());
  PlacePoints(points);
  out.walkPoints = points.walk;

  // The controller outlives the scene: a level after the first finds it and binds it anew.
  gameManage* gm = gameManage::instance.get();
  out.reusedController = gm != nullptr;
  if (!gm) {
    GameObject* g = GameObject::Create("gameManage");
    g->set_tag("gameManage");
    gm = g->AddComponent<gameManage>();
    g->AddComponent<campaign::soundResources>();
  }
  gm->ListZombie.Clear();  // the last level's zombies went with its scene
  gm->zombieObj.clear();
  for (int k = 0; k < kZombieKinds; ++k) gm->zombieObj.push_back(ZombieTemplate(k));
  gm->enemyCountLevel = def.enemyCountLevel.empty() ? EnemyCountLevel() : def.enemyCountLevel;
  gm->zombieCountLevel = def.zombieCountLevel.empty() ? ZombieCountLevel() : def.zombieCountLevel;
  gm->TimeRound = def.levelSeconds > 0 ? def.levelSeconds : kLevelSeconds;
  gm->btnRecoverCD = kRecoverCD;
  gm->btnAddZombieCD = kAddZombieCD;
  // The skill overlays of the last level are gone with it: this level's start free.
  gm->btnRecoverDO = true;
  gm->btnAddZombieDO = true;

  out.leader = BuildLeader(points.playerStart,
                           def.playerStartCrowd >= 0 ? def.playerStartCrowd : kPlayerStartCrowd);
  gm->playerScript = out.leader;
  if (def.spawner) out.spawner = BuildSpawner();

  GameObject* camera = GameObject::Create("MainCamera");
  camera->set_tag("MainCamera");
  camera->AddComponent<Camera>();
  auto* follow = camera->AddComponent<arena_content::CameraFollow>();
  follow->target = &out.leader->transform();
  // Steeper than the arena's view: the quarter's narrow streets between tall houses would
  // otherwise hide the crowd behind the house south of it.
  follow->height = kCameraHeight;
  follow->distance = kCameraDistance;
  // Pulled back as the crowd grows, as in the arena, so the whole crowd stays in view.
  follow->crowdSize = [leader = Ref<campaign::player>(out.leader)] {
    const campaign::player* p = leader.get();
    return p ? p->zombieCountTemp : 0;
  };
  follow->playing = [] { return true; };  // the level's screens sit in front of the town
  follow->Snap();

  out.joystick = BuildLevelScreens(*gm, *out.leader, &camera->transform());
  // After the joystick, so each step it holds the player's points after the stick's move.
  if (GameObject* formation = out.leader->targetPoints.get())
    formation->AddComponent<FormationAnchor>();
  out.gm = gm;
  if (out.reusedController) gm->OffZombieMainMenu();

  GameObject::Create("LevelNavBake")->AddComponent<LevelNavBake>();
  return out;
}

}  // namespace campaign_content

void RegisterCampaignLevelScene(Engine& engine, const SceneSettings& s) {
  engine.RegisterScene(
      "game",
      [s] {
        campaign_content::LevelSceneDef def;
        if (s.level_seconds) def.levelSeconds = static_cast<float>(*s.level_seconds);
        campaign_content::BuildLevel(def);
      },
      "campaign");
}

}  // namespace ht
