#include "content/arena_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ads/ad_manager.hpp"
#include "ads/ad_network_manager.hpp"
#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/dev_aids.hpp"
#include "arena/disable_object_timer.hpp"
#include "arena/game_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "arena/projectile_actor.hpp"
#include "arena_ui/pause_panel.hpp"
#include "arena_ui/player_score_cell.hpp"
#include "arena_ui/player_score_list.hpp"
#include "arena_ui/score_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "content/arena_ads.hpp"
#include "content/arena_creature.hpp"
#include "content/arena_feedback.hpp"
#include "content/arena_prefill.hpp"
#include "content/arena_vehicles.hpp"
#include "content/camera_follow.hpp"
#include "content/layout_rng.hpp"
#include "content/leader_labels.hpp"
#include "content/ui_builders.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/ui.hpp"

namespace ht {
namespace arena_content {

void ApplyArenaLayerMatrix() {
  PhysicsWorld& physics = PhysicsWorld::Get();
  // Teams touch every other team and the civilians. Nothing happens between teammates, and a
  // dense crowd would raise thousands of useless contacts a step, so a team's layer ignores
  // itself; civilians never act on civilians either. Detection volumes see creatures only:
  // civilians are no targets, and two volumes have nothing to say to each other.
  for (int i = 0; i < kArenaTeams; ++i)
    physics.IgnoreLayerCollision(kFirstTeamLayer + i, kFirstTeamLayer + i);
  physics.IgnoreLayerCollision(kCivilianLayer, kCivilianLayer);
  physics.IgnoreLayerCollision(kMilitaryLayer, kCivilianLayer);
  physics.IgnoreLayerCollision(kMilitaryLayer, kMilitaryLayer);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Value tables

/// Teams: names and colours far apart on the colour wheel so crowds read at a glance; team 0's
/// name is replaced by the player's saved name.
struct TeamRow {
  const char* name;
  Color color;
};
constexpr std::array<TeamRow, kArenaTeams> kTeams = {{
    {"Player", {0.20f, 0.80f, 0.25f, 1}},          // green
    {"Rotters", {0.90f, 0.15f, 0.15f, 1}},         // red
    {"Night Crawlers", {0.15f, 0.35f, 0.95f, 1}},  // blue
    {"Bone Bags", {0.98f, 0.85f, 0.10f, 1}},       // yellow
    {"Grave Diggers", {0.62f, 0.20f, 0.85f, 1}},   // purple
    {"Brain Eaters", {1.00f, 0.50f, 0.05f, 1}},    // orange
    {"Moaners", {0.10f, 0.85f, 0.90f, 1}},         // cyan
    {"Shamblers", {1.00f, 0.45f, 0.75f, 1}},       // pink
}};

/// Money needed to leave each rank (index = rank; 0 is never held, the last is the top and
/// needs nothing): each step costs a little more than the one before, about one to three
/// winning rounds a rank.
constexpr std::array<float, 10> kRankNeedMoney = {0, 100, 150, 250, 400, 600, 850, 1150, 1500, 0};

/// Money per final place: first pays clearly more, last still pays something.
const std::vector<float> kPlaceMoney = {100, 70, 50, 35, 25, 15, 10, 5};

/// Skins in menu order: two free ones, rank rewards spread over the ranks, two through a video.
constexpr std::array<ArenaSkin, kZombieSkins> kSkins = {{
    {false, 2, 0},
    {true, 2, 2},
    {true, 0, 0},
    {true, 2, 3},
    {false, 2, 0},
    {true, 2, 5},
    {true, 0, 0},
    {true, 2, 8},
}};

/// Civilian looks (the renderer dresses each); entry 0 also makes every crowd creature.
constexpr std::array<const char*, 5> kCivilianLooks = {
    "Civilian_Casual", "Civilian_Office", "Civilian_Worker", "Civilian_Student", "Civilian_Elder"};

// ---------------------------------------------------------------------------------------------
// Town layout: street centre lines every 36 units from -144 to 144 on both axes, 9 units wide,
// so each block is 27 x 27 and the ground edge (+-150) leaves a ring road all round.

constexpr float kHalfSize = 150;
constexpr float kPitch = 36;
constexpr float kStreetWidth = 9;
constexpr int kLines = 9;
constexpr int kBlocks = kLines - 1;

constexpr float Line(int k) { return -144.0f + kPitch * static_cast<float>(k); }

/// A large town repeats the layout; neighbouring copies share their edge street.
constexpr float kTilePitch = kPitch * kBlocks;
/// Where one copy of the layout sits: its centre on the ground (world units).
struct Tile {
  float x = 0, z = 0;
};

/// Open areas, as block ranges (inclusive); the streets between their blocks are part of them.
enum class OpenArea { Park, Square };
struct ParkRow {
  const char* name;
  int bx0, bz0, bx1, bz1;
  OpenArea kind;
};
constexpr std::array<ParkRow, 4> kParks = {{
    {"CentralPark", 3, 3, 4, 4, OpenArea::Park},
    {"MarketSquare", 0, 5, 0, 5, OpenArea::Square},
    {"RiversidePark", 6, 1, 6, 2, OpenArea::Park},
    {"StationSquare", 5, 6, 5, 6, OpenArea::Square},
}};
constexpr Color kGrass{0.36f, 0.62f, 0.30f, 1}, kPaving{0.72f, 0.70f, 0.66f, 1};

struct Area {
  float x0, z0, x1, z1;
  float cx() const { return (x0 + x1) * 0.5f; }
  float cz() const { return (z0 + z1) * 0.5f; }
  bool Contains(float x, float z, float margin = 0) const {
    return x > x0 - margin && x < x1 + margin && z > z0 - margin && z < z1 + margin;
  }
};

Area ParkArea(const ParkRow& p, Tile t = {}) {
  const float h = kStreetWidth * 0.5f;
  return {t.x + Line(p.bx0) + h, t.z + Line(p.bz0) + h, t.x + Line(p.bx1 + 1) - h,
          t.z + Line(p.bz1 + 1) - h};
}

bool BlockIsPark(int bx, int bz) {
  return std::any_of(kParks.begin(), kParks.end(), [&](const ParkRow& p) {
    return bx >= p.bx0 && bx <= p.bx1 && bz >= p.bz0 && bz <= p.bz1;
  });
}

/// Leaders on intersections far apart (108 units or more); team 0 starts south of the centre.
constexpr std::array<std::array<int, 2>, kArenaTeams> kLeaderCrossings = {
    {{4, 1}, {1, 1}, {7, 1}, {7, 4}, {7, 7}, {4, 7}, {1, 7}, {1, 4}}};

/// Military posts at street corners, nearest the centre first (the player's rank switches on
/// the first ones), none closer than 36 units to a leader's start.
constexpr std::array<std::array<int, 2>, 9> kPostCrossings = {
    {{3, 3}, {5, 5}, {3, 5}, {5, 3}, {2, 2}, {6, 6}, {2, 6}, {6, 2}, {8, 4}}};
constexpr float kPostDetectionRadius = 12;
/// Every team's capture radius (DistanceTransformation), world units.
constexpr float kCaptureRadius = 3;

/// Wall and roof colours of the town: warm plaster, brick, stone, glass.
constexpr std::array<Color, 8> kWallColors = {{{0.86f, 0.80f, 0.70f, 1},
                                               {0.70f, 0.36f, 0.28f, 1},
                                               {0.62f, 0.64f, 0.66f, 1},
                                               {0.93f, 0.90f, 0.82f, 1},
                                               {0.55f, 0.62f, 0.72f, 1},
                                               {0.80f, 0.62f, 0.44f, 1},
                                               {0.45f, 0.50f, 0.47f, 1},
                                               {0.90f, 0.74f, 0.55f, 1}}};
constexpr std::array<Color, 4> kRoofColors = {{{0.30f, 0.30f, 0.33f, 1},
                                               {0.55f, 0.25f, 0.20f, 1},
                                               {0.40f, 0.42f, 0.40f, 1},
                                               {0.22f, 0.24f, 0.30f, 1}}};

/// The layout generator's seed for this town.
constexpr uint64_t kLayoutSeed = 0x70776E2024ull;

// ---------------------------------------------------------------------------------------------
// Scenery

NavMeshSource* Box(GameObject* o, NavMeshSource::Kind kind, Vector3 center, Vector3 size) {
  o->transform().SetPosition({center.x, 0, center.z});
  auto* s = o->AddComponent<NavMeshSource>();
  s->kind = kind;
  s->center = center;
  s->size = size;
  return s;
}

void AddBuilding(Transform* parent, float x0, float z0, float x1, float z1, float height,
                 LayoutRng& rng) {
  GameObject* o = GameObject::Create("Building", parent);
  Box(o, NavMeshSource::Kind::Obstacle, {(x0 + x1) * 0.5f, height * 0.5f, (z0 + z1) * 0.5f},
      {x1 - x0, height, z1 - z0});
  auto* look = o->AddComponent<BuildingLook>();
  look->wall =
      kWallColors[static_cast<size_t>(rng.Int(0, static_cast<int>(kWallColors.size()) - 1))];
  look->roof =
      kRoofColors[static_cast<size_t>(rng.Int(0, static_cast<int>(kRoofColors.size()) - 1))];
  look->floors = std::max(1, static_cast<int>(height / 3));
  if (height > 18)
    look->windows = rng.Int(0, 1) ? BuildingLook::Windows::Grid : BuildingLook::Windows::Tall;
  else if (height < 8)
    look->windows = rng.Int(0, 1) ? BuildingLook::Windows::Shopfront : BuildingLook::Windows::Rows;
  else
    look->windows = rng.Int(0, 2) ? BuildingLook::Windows::Grid : BuildingLook::Windows::Rows;
}

/// One block of buildings: split into one to four lots that fill it (so no courtyard or alley
/// can trap anyone), each set back a little from the street by its own amount.
void AddBlock(Transform* parent, int bx, int bz, LayoutRng& rng, Tile t) {
  const float h = kStreetWidth * 0.5f;
  const Area block{t.x + Line(bx) + h, t.z + Line(bz) + h, t.x + Line(bx + 1) - h,
                   t.z + Line(bz + 1) - h};
  // Taller towards the centre of each copy: downtown towers, a midtown of offices, low houses
  // at its edge.
  const float ring = std::max(std::fabs(block.cx() - t.x), std::fabs(block.cz() - t.z));
  const float lo = ring < 60 ? 14.0f : ring < 110 ? 8.0f : 4.5f;
  const float hi = ring < 60 ? 34.0f : ring < 110 ? 20.0f : 11.0f;

  struct Lot {
    float x0, z0, x1, z1;
  };
  std::vector<Lot> lots;
  const float mx = block.cx() + rng.Float(-4, 4);
  const float mz = block.cz() + rng.Float(-4, 4);
  switch (rng.Int(0, 4)) {
    case 0:
      lots = {{block.x0, block.z0, block.x1, block.z1}};
      break;
    case 1:
      lots = {{block.x0, block.z0, mx, block.z1}, {mx, block.z0, block.x1, block.z1}};
      break;
    case 2:
      lots = {{block.x0, block.z0, block.x1, mz}, {block.x0, mz, block.x1, block.z1}};
      break;
    case 3:
      lots = {{block.x0, block.z0, mx, mz},
              {mx, block.z0, block.x1, mz},
              {block.x0, mz, mx, block.z1},
              {mx, mz, block.x1, block.z1}};
      break;
    default:
      lots = {{block.x0, block.z0, mx, block.z1},
              {mx, block.z0, block.x1, mz},
              {mx, mz, block.x1, block.z1}};
      break;
  }
  constexpr float kInnerGap = 0.2f;  // lots inside a block nearly touch: no walkable gap
  for (const Lot& l : lots) {
    auto edge = [&](float v, float outer, float sign) {
      return v == outer ? v + sign * rng.Float(0, 1.5f) : v + sign * kInnerGap;
    };
    // One draw per statement: the order of a call's arguments is the compiler's choice, and the
    // town must come out the same from every compiler. Last to first is the order the town was
    // first laid out in.
    const float height = rng.Float(lo, hi);
    const float z1 = edge(l.z1, block.z1, -1);
    const float x1 = edge(l.x1, block.x1, -1);
    const float z0 = edge(l.z0, block.z0, 1);
    const float x0 = edge(l.x0, block.x0, 1);
    AddBuilding(parent, x0, z0, x1, z1, height, rng);
  }
}

void AddTree(Transform* parent, float x, float z, LayoutRng& rng) {
  GameObject* o = GameObject::Create("Tree", parent);
  Box(o, NavMeshSource::Kind::Obstacle, {x, 1.5f, z}, {1, 3, 1});
  auto* look = o->AddComponent<TreeLook>();
  look->crownRadius = rng.Float(1.6f, 2.6f);
  look->crown = {0.16f + rng.Float(0, 0.1f), 0.45f + rng.Float(0, 0.12f), 0.18f, 1};
}

struct Points {
  std::vector<Vector3> move, spawn;
};

/// Move points on every crossing and a few in each open area; spawn points halfway along every
/// other street segment and in the open areas.
void PlacePoints(Points& p, Tile t) {
  // A crossing or street shared with a copy placed before already has its point.
  auto add = [](std::vector<Vector3>& to, Vector3 at) {
    if (std::find(to.begin(), to.end(), at) == to.end()) to.push_back(at);
  };
  for (int k = 0; k < kLines; ++k)
    for (int l = 0; l < kLines; ++l) {
      const float x = t.x + Line(k), z = t.z + Line(l);
      const bool inPark = std::any_of(kParks.begin(), kParks.end(), [&](const ParkRow& r) {
        return ParkArea(r, t).Contains(x, z);
      });
      if (!inPark) add(p.move, {x, 0, z});  // park crossings get the park's own points
    }
  for (int k = 0; k < kLines; ++k)
    for (int l = 0; l < kBlocks; ++l) {
      if ((k + l) % 2 != 0) continue;
      add(p.spawn, {t.x + Line(k), 0, t.z + Line(l) + kPitch * 0.5f});  // north-south streets
      add(p.spawn, {t.x + Line(l) + kPitch * 0.5f, 0, t.z + Line(k)});  // east-west streets
    }
  for (const ParkRow& r : kParks) {
    const Area a = ParkArea(r, t);
    const float w = a.x1 - a.x0, d = a.z1 - a.z0;
    for (float fx : {0.25f, 0.75f})
      for (float fz : {0.25f, 0.75f}) p.move.push_back({a.x0 + w * fx, 0, a.z0 + d * fz});
    p.spawn.push_back({a.x0 + w * 0.25f, 0, a.cz()});
    p.spawn.push_back({a.x0 + w * 0.75f, 0, a.cz()});
  }
  // Spawn points inside open areas may sit on the line through a fountain; never on one.
}

void AddOpenAreas(Transform* parent, const std::vector<Vector3>& keepClear, LayoutRng& rng,
                  Tile tile) {
  auto clear = [&](float x, float z, float r) {
    return std::none_of(keepClear.begin(), keepClear.end(), [&](const Vector3& q) {
      return (q.x - x) * (q.x - x) + (q.z - z) * (q.z - z) < r * r;
    });
  };
  for (const ParkRow& r : kParks) {
    const Area a = ParkArea(r, tile);
    GameObject* park = GameObject::Create(r.name, parent);
    park->transform().SetPosition({a.cx(), 0, a.cz()});
    auto* look = park->AddComponent<GroundLook>();
    look->center = {a.cx(), 0, a.cz()};
    look->size = {a.x1 - a.x0, a.z1 - a.z0};
    look->color = r.kind == OpenArea::Square ? kPaving : kGrass;

    // A fountain or statue in the middle: low, walked round.
    const float centreSide = r.kind == OpenArea::Park ? 6.0f : 3.0f;
    if (clear(a.cx(), a.cz(), centreSide)) {
      GameObject* c =
          GameObject::Create(r.kind == OpenArea::Park ? "Fountain" : "Statue", &park->transform());
      Box(c, NavMeshSource::Kind::Obstacle, {a.cx(), 0.6f, a.cz()}, {centreSide, 1.2f, centreSide});
    }
    if (r.kind == OpenArea::Park) {
      // Loose rows of trees; 7 units apart leave 5 free between trunks for a crowd.
      for (float x = a.x0 + 3.5f; x < a.x1 - 2; x += 7)
        for (float z = a.z0 + 3.5f; z < a.z1 - 2; z += 7) {
          const float tx = x + rng.Float(-1.2f, 1.2f), tz = z + rng.Float(-1.2f, 1.2f);
          if (std::fabs(tx - a.cx()) < centreSide && std::fabs(tz - a.cz()) < centreSide) continue;
          if (clear(tx, tz, 3.5f)) AddTree(&park->transform(), tx, tz, rng);
        }
    } else {
      // A square: trees along its edges only, the middle stays paved and open.
      for (float t = 3; t < a.x1 - a.x0 - 2; t += 6)
        for (float z : {a.z0 + 2, a.z1 - 2})
          if (clear(a.x0 + t, z, 3.5f)) AddTree(&park->transform(), a.x0 + t, z, rng);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// HUD widgets

using scene_ui::Caption;
using scene_ui::FullScreen;
using scene_ui::Label;
using scene_ui::MakeButton;
using scene_ui::Panel;
using scene_ui::Widget;

/// A pop-up that hides itself `seconds` after it is shown.
DisableObjectTimer* Popup(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                          Vector2 size, const std::string& text, int fontSize, Color color,
                          float seconds) {
  GameObject* o = Widget(name, parent, anchor, pos, size);
  o->AddComponent<Image>()->color = {0, 0, 0, 0.45f};
  o->GetComponent<Image>()->raycastTarget = false;
  if (!text.empty()) Caption(&o->transform(), text, fontSize, color);
  auto* timer = o->AddComponent<DisableObjectTimer>();
  timer->TimerDisable = seconds;
  o->SetActive(false);
  return timer;
}

/// Switches its object off a while after every time it is switched on (a celebration effect
/// that nothing else hides).
class HideAfter : public Component {
 public:
  float seconds = 3;
  void OnEnable() override { until_ = Time::time() + seconds; }
  void Update() override {
    if (Time::time() >= until_) gameObject().SetActive(false);
  }

 private:
  float until_ = 0;
};

/// Puts the stored team name into the name field once the profile has been read (the field
/// starts empty and would otherwise clear the label it shows). The load writes that name into
/// the label; the team's record may carry another one until the next payout saves the field's.
class NameFieldSync : public Component {
 public:
  Ref<InputField> field;
  void Start() override {
    if (field && field->textComponent) field->SetText(field->textComponent->text);
  }
};

/// One scoreboard row: place, name, crowd size and, on the winner table, the money the place
/// earns.
PlayerScoreCell* ScoreRow(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                          Vector2 size, bool winner) {
  GameObject* o = Widget(name, parent, anchor, pos, size);
  auto* back = o->AddComponent<Image>();
  back->raycastTarget = false;
  auto* cell = o->AddComponent<PlayerScoreCell>();
  cell->Back = back;
  // Dark rows: the team colours written on them stay readable, the brightest and the darkest.
  cell->BackDefault = {0.05f, 0.06f, 0.08f, 0.95f};
  cell->TextDefault = Color::black();
  const float w = size.x, h = size.y;
  const Vector2 left{0, 0.5f};
  auto* icon =
      Widget("Icon", &o->transform(), left, {6, 0}, {h - 10, h - 10})->AddComponent<Image>();
  icon->sprite = "zombie_head";
  auto* face = icon->gameObject().AddComponent<SpriteShape>();
  face->shape = SpriteShape::Shape::Face;
  face->tone = {0.45f, 0.78f, 0.35f, 1};  // the team's colour, gone green
  icon->raycastTarget = false;
  cell->Icon = icon;
  const int font = winner ? 24 : static_cast<int>(h * 0.5f);  // the table is read at a glance
  cell->Place = Label("Place", &o->transform(), left, {h, 0}, {w * 0.12f, h}, "#1", font,
                      Color::black(), TextAnchor::MiddleLeft);
  cell->Username = Label("Username", &o->transform(), left, {h + w * 0.12f, 0}, {w * 0.45f, h}, "",
                         font, Color::black(), TextAnchor::MiddleLeft);
  cell->Kills = Label("Kills", &o->transform(), left, {h + w * 0.58f, 0}, {w * 0.14f, h}, "0", font,
                      Color::black(), TextAnchor::MiddleRight);
  if (winner) {
    // On its own dark plate: the player's row is in the team's colour, which gold would not
    // stand out from.
    Image* plate = Panel("AwardsBack", &o->transform(), {1, 0.5f}, {-4, 0}, {w * 0.16f + 8, h - 8},
                         {0.05f, 0.06f, 0.08f, 0.95f});
    cell->Awards = Label("Awards", &plate->transform(), {1, 0.5f}, {-4, 0}, {w * 0.16f, h}, "",
                         font, {1.0f, 0.82f, 0.2f, 1}, TextAnchor::MiddleRight);
  }
  return cell;
}

/// Builds the navigation mesh once the scene's boxes are live (components wake when the scene
/// builder returns, in creation order, so this one, created last, sees every box).
class NavMeshBake : public Component {
 public:
  void Awake() override {
    NavigationSystem& nav = NavigationSystem::Get();
    if (nav.Build())
      Log::Info("Arena navmesh built in {:.3f} s, {} polygons", nav.last_build_seconds(),
                nav.polygon_count());
  }
};

// ---------------------------------------------------------------------------------------------
// The scene

/// The definition with every empty table replaced by the game's own.
struct Tables {
  std::vector<ArenaTeamLook> teams;
  std::vector<ArenaSkin> skins;
  std::vector<float> rankNeedMoney, placeMoney;

  explicit Tables(const ArenaSceneDef& d)
      : teams(d.teamLooks),
        skins(d.skins),
        rankNeedMoney(d.rankNeedMoney),
        placeMoney(d.placeMoney) {
    if (teams.empty())
      for (const TeamRow& r : kTeams) teams.push_back({r.name, r.color});
    if (skins.empty()) skins.assign(kSkins.begin(), kSkins.end());
    if (rankNeedMoney.empty()) rankNeedMoney.assign(kRankNeedMoney.begin(), kRankNeedMoney.end());
    if (placeMoney.empty()) placeMoney = kPlaceMoney;
  }
};

struct Built {
  const ArenaSceneDef& def;
  Tables tables;
  GameManager* gm = nullptr;
  UIManager* ui = nullptr;
  ScoreManager* scores = nullptr;
  AdNetworkManager* ads = nullptr;
  Joystick* joystick = nullptr;
  GameObject* camera = nullptr;
  PlayerScoreList* live = nullptr;
  PlayerScoreList* winner = nullptr;
  std::vector<AgentController*> leaders;

  explicit Built(const ArenaSceneDef& d) : def(d), tables(d) {}
  bool town() const { return def.flatGround <= 0; }
  /// Copies of the layout along each side of the town.
  int tiles() const { return town() ? std::max(1, def.townTiles) : 1; }
};

/// The town's buildings, parks and squares on every tile, none of them on a point in `points`.
void AddTownBlocks(Transform* town, const Points& points, const std::vector<Tile>& tiles) {
  LayoutRng rng(kLayoutSeed);
  GameObject* blocks = GameObject::Create("Blocks", town);
  for (const Tile& t : tiles)
    for (int bx = 0; bx < kBlocks; ++bx)
      for (int bz = 0; bz < kBlocks; ++bz)
        if (!BlockIsPark(bx, bz)) AddBlock(&blocks->transform(), bx, bz, rng, t);

  std::vector<Vector3> keepClear = points.move;
  keepClear.insert(keepClear.end(), points.spawn.begin(), points.spawn.end());
  for (const Tile& t : tiles) AddOpenAreas(town, keepClear, rng, t);
}

void BuildTown(Built& b, Points& points) {
  GameObject* town = GameObject::Create("Town");
  GameObject* ground = GameObject::Create("Ground", &town->transform());
  const int n = b.tiles();
  const float side =
      b.town() ? 2 * kHalfSize + static_cast<float>(n - 1) * kTilePitch : b.def.flatGround;
  Box(ground, NavMeshSource::Kind::Ground, {0, -0.1f, 0}, {side, 0.2f, side});

  std::vector<Tile> tiles;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      tiles.push_back({(static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * kTilePitch,
                       (static_cast<float>(j) - static_cast<float>(n - 1) * 0.5f) * kTilePitch});
  for (const Tile& t : tiles) PlacePoints(points, t);
  if (!b.def.movePoints.empty()) points.move = b.def.movePoints;
  if (!b.def.spawnPoints.empty()) points.spawn = b.def.spawnPoints;
  if (b.town()) AddTownBlocks(&town->transform(), points, tiles);

  GameObject* moveRoot = GameObject::Create("MovePoints");
  for (size_t i = 0; i < points.move.size(); ++i) {
    GameObject* p = GameObject::Create("MovePoint" + std::to_string(i), &moveRoot->transform());
    p->transform().SetPosition(points.move[i]);
    b.gm->PeopleSettings.PeopleMovePoint.push_back(p);
  }
  GameObject* spawnRoot = GameObject::Create("SpawnPoints");
  for (size_t i = 0; i < points.spawn.size(); ++i) {
    GameObject* p = GameObject::Create("SpawnPoint" + std::to_string(i), &spawnRoot->transform());
    p->transform().SetPosition(points.spawn[i]);
    b.gm->PeopleSettings.PeopleSpawnPoint.push_back(p);
  }
}

void BuildPeople(GameManager& gm, const ArenaSceneDef& d) {
  for (size_t i = 0; i < kCivilianLooks.size(); ++i) {
    CreatureOptions o;
    o.name = kCivilianLooks[i];
    o.look = static_cast<int>(i);
    gm.PeopleSettings.PeopleList.emplace_back(o.name, [o]() -> GameObject* {
      AgentController* c = BuildCreature(o);
      c->gameObject().set_layer(kCivilianLayer);
      return &c->gameObject();
    });
  }
  gm.PeopleSettings.ParentPeople = GameObject::Create("People");
  gm.PeopleSettings.MaxPeopleObject = d.maxPeople;
  gm.PeopleSettings.TimeCreatePeopleMin = d.peopleDelayMin;
  gm.PeopleSettings.TimeCreatePeopleMax = d.peopleDelayMax;
}

void BuildTeams(Built& b) {
  GameManager& gm = *b.gm;
  const ArenaSceneDef& d = b.def;
  gm.TeamCount = d.teams;
  gm.TeamSettings.resize(static_cast<size_t>(d.teamRows));
  GameObject* leaders = GameObject::Create("Leaders");
  const auto& moves = gm.PeopleSettings.PeopleMovePoint;
  for (int i = 0; i < d.teamRows; ++i) {
    const auto row = static_cast<size_t>(i);
    GameManager::TeamSetting& t = gm.TeamSettings[row];
    const ArenaTeamLook& look = b.tables.teams[row % b.tables.teams.size()];
    t.Name = look.name;
    t.ColorTeam = look.color;
    t.layer = kFirstTeamLayer + i;
    t.ZombieIndex = i + 1;  // team 0 wears the first free skin; the others each their own
    t.BeginCreaturesCount = row < d.startCrowds.size() ? d.startCrowds[row] : d.startCrowd;
    t.DistanceTransformation = kCaptureRadius;
    t.SpeedMove = d.speed;

    CreatureOptions o;
    o.name = "Leader" + std::to_string(i);
    o.speed = t.SpeedMove;
    o.captureRadius = t.DistanceTransformation;
    o.leader = true;
    o.player = i == 0;
    AgentController* leader = BuildCreature(o);
    leader->Team = i;  // a leader acts for its own team in every contact
    const auto& c = kLeaderCrossings[row % kLeaderCrossings.size()];
    // In a larger town the same crossings, as far out from the centre as its size.
    const float spread = static_cast<float>(b.tiles());
    const Vector3 at = d.leaderRing > 0 ? RingPosition(i, d.teams, d.leaderRing)
                                        : Vector3{spread * Line(c[0]), 0, spread * Line(c[1])};
    leader->transform().SetParent(&leaders->transform());
    leader->transform().SetPosition(at);
    leader->gameObject().set_layer(t.layer);
    t.TargetSpawn = leader;
    t.MetaInfos = leader->gameObject().GetComponentInChildren<MetaDataTeam>(true);
    // The edge marker wears the team's colour, so a player can tell which rival is where.
    if (t.MetaInfos)
      if (ScreenEdgeIndicator* marker = t.MetaInfos->MetaInfos.HUDElement.get()) {
        marker->color = t.ColorTeam;
        // A rival behind a house or tower is out of sight; a tree trunk or a fountain (at most
        // 3 units) hides too little. The camera keeps the player's own leader in view.
        if (i != 0) marker->occluderMinHeight = 4;
      }
    t.StartPosition = at;

    // The four move points nearest the leader's start: where captured creatures head first.
    std::vector<Ref<GameObject>> byDistance(moves.begin(), moves.end());
    std::sort(byDistance.begin(), byDistance.end(),
              [&](const Ref<GameObject>& a, const Ref<GameObject>& b2) {
                return Vector3::Distance(a->transform().position(), at) <
                       Vector3::Distance(b2->transform().position(), at);
              });
    byDistance.resize(std::min<size_t>(4, byDistance.size()));
    t.WalkTargets = byDistance;
    if (d.leadersWaitForRound) leader->gameObject().SetActive(false);  // the round switches it on
    b.leaders.push_back(leader);
  }
}

/// Rank glows from the first rank up.
constexpr std::array<Color, 6> kRankGlows = {{{0.85f, 0.55f, 0.25f, 1},
                                              {0.80f, 0.86f, 0.95f, 1},
                                              {1.00f, 0.82f, 0.20f, 1},
                                              {0.30f, 0.95f, 0.55f, 1},
                                              {0.35f, 0.85f, 1.00f, 1},
                                              {1.00f, 0.30f, 0.45f, 1}}};
/// Rank badges on the menu: higher ranks read warmer (bronze, silver, gold, then red-gold).
constexpr std::array<Color, 6> kRankBadges = {{{0.55f, 0.55f, 0.58f, 1},
                                               {0.80f, 0.52f, 0.25f, 1},
                                               {0.82f, 0.84f, 0.88f, 1},
                                               {1.00f, 0.80f, 0.20f, 1},
                                               {1.00f, 0.45f, 0.20f, 1},
                                               {0.85f, 0.30f, 0.95f, 1}}};

/// A breathing glow on `o`.
void AddGlow(GameObject& o, ShapeLook::Mesh mesh, Vector3 offset, Vector3 size, Color color,
             float strength) {
  auto* look = o.AddComponent<ShapeLook>();
  look->mesh = mesh;
  look->offset = offset;
  look->size = size;
  look->color = color;
  look->glow = strength;
  look->pulse = true;
}

GameObject* BuildRanksAndSkins(GameManager& gm, const Tables& tables, float roundSeconds,
                               Transform* camera) {
  const std::vector<float>& needMoney = tables.rankNeedMoney;
  const std::vector<ArenaSkin>& skins = tables.skins;
  GameObject* bigRoot = GameObject::Create("RankUpEffects", camera);
  bigRoot->transform().SetLocalPosition({0, 0, 6});
  for (size_t r = 0; r < needMoney.size(); ++r) {
    GameManager::RankSetting rank;
    rank.NeedMoney = needMoney[r];
    const Color glow = kRankGlows[r % kRankGlows.size()];
    rank.RankVFXSmall = Template<GameObject>("RankVFXSmall" + std::to_string(r), [glow] {
      GameObject* o = GameObject::Create("RankVFXSmall");
      AddGlow(*o, ShapeLook::Mesh::GlowSprite, {}, {1.4f, 1.4f, 1}, glow, 1.2f);
      AddGlow(*o, ShapeLook::Mesh::GlowColumn, {0, 0.9f, 0}, {0.5f, 1.8f, 0.5f}, glow, 1);
      return o;
    });
    GameObject* big = GameObject::Create("RankVFXBig" + std::to_string(r), &bigRoot->transform());
    AddGlow(*big, ShapeLook::Mesh::GlowSprite, {}, {5, 5, 1}, glow, 1.4f);  // the rank-up burst
    big->AddComponent<HideAfter>()->seconds = 3;
    big->SetActive(false);
    rank.RankVFXBig = big;
    gm.RankSettings.push_back(rank);
  }

  // The menu's skin selector: the models stand in front of the camera, one shown at a time.
  GameObject* selector = GameObject::Create("ZombieList", camera);
  selector->transform().SetLocalPosition({0, -1.2f, 5});
  for (size_t k = 0; k < skins.size(); ++k) {
    GameManager::ZombieSetting skin;
    skin.Lock = skins[k].lock;
    skin.LockType = skins[k].lockType;
    skin.NeedRank = skins[k].needRank;
    GameObject* model = GameObject::Create("SkinModel" + std::to_string(k), &selector->transform());
    auto* figure = model->AddComponent<Figure>();
    figure->wardrobe = CreatureWardrobe(0);
    figure->skin = static_cast<int>(k) + 1;
    figure->faceCamera = true;
    model->SetActive(k == 0);
    skin.Zombie = model;
    gm.ZombieSettings.push_back(skin);
  }
  gm.TopPlacecScore = tables.placeMoney;
  gm.TimeRound = roundSeconds;
  return selector;
}

/// The posts' gun: four hits of 25 take a creature of 100 HP, one damaging shot every
/// 0.45 s, so a post takes about two zombies a second out of a crowd that walks past it.
constexpr float kGunDamage = 25;
constexpr float kGunCooldown = 0.35f;
constexpr float kGunDelay = 0.1f;
/// A creature is taken when its capture volume touches the detection volume, so it is kept as
/// long as they touch: a shorter range would take and drop it every step (a spray of bullets).
constexpr float kGunRange = kPostDetectionRadius + kCaptureRadius + 0.5f;

/// A solid or glow drawn on `o`.
ShapeLook* AddShape(GameObject& o, ShapeLook::Mesh mesh, Vector3 offset, Vector3 size, Color color,
                    bool turn) {
  auto* look = o.AddComponent<ShapeLook>();
  look->mesh = mesh;
  look->offset = offset;
  look->size = size;
  look->color = color;
  look->turn = turn;
  return look;
}

/// A cosmetic body that flies, falls and vanishes.
Template<GameObject> EffectBody(const char* name, float mass, float lifetime, bool gravity,
                                Vector3 size, Color color, bool unlit) {
  return Template<GameObject>(name, [=] {
    GameObject* o = GameObject::Create(name);
    AddShape(*o, ShapeLook::Mesh::Box, {}, size, color, true)->unlit = unlit;
    auto* body = o->AddComponent<Rigidbody>();
    body->mass = mass;
    body->useGravity = gravity;
    o->AddComponent<SelfDestroy>()->lifetime = lifetime;
    return o;
  });
}

Template<GameObject> Flash() {
  return Template<GameObject>("MuzzleFlash", [] {
    GameObject* o = GameObject::Create("MuzzleFlash");
    auto* glow =
        AddShape(*o, ShapeLook::Mesh::GlowSprite, {}, {1.1f, 1.1f, 1}, {1, 0.75f, 0.25f, 1}, false);
    glow->glow = 2;
    AddShape(*o, ShapeLook::Mesh::Box, {}, {0.25f, 0.25f, 0.35f}, {1, 0.95f, 0.6f, 1}, true)
        ->unlit = true;
    o->AddComponent<SelfDestroy>()->lifetime = 0.06f;
    return o;
  });
}

void ArmPost(GameObject& point) {
  auto* gun = point.AddComponent<projectileActor>();
  // Children of the gun itself, which turns toward its target: shots leave along its aim.
  auto locator = [&](const char* name, Vector3 at) {
    GameObject* o = GameObject::Create(name, &point.transform());
    o->transform().SetLocalPosition(at);
    return o;
  };
  gun->spawnLocator = locator("Muzzle", {0, 0.55f, 1.5f});  // the end of the barrel
  gun->spawnLocatorMuzzleFlare = gun->spawnLocator;
  gun->shellLocator = locator("ShellPort", {0.25f, 0.5f, 0.2f});
  gun->Damage = kGunDamage;
  gun->AttackDistance = kGunRange;
  gun->rapidFireDelay = kGunDelay;
  gun->CameraShake = false;  // dozens of posts would keep the camera shaking
  projectile bullet;
  bullet.name = "rifle";
  bullet.bombPrefab =
      EffectBody("Bullet", 0.02f, 0.6f, false, {0.09f, 0.09f, 0.6f}, {1, 0.92f, 0.45f, 1}, true);
  bullet.muzzleflare = Flash();
  bullet.min = 8;
  bullet.max = 10;
  bullet.rapidFire = true;
  bullet.rapidFireCooldown = kGunCooldown;
  bullet.shellPrefab = EffectBody("Shell", 0.01f, 1.5f, true, {0.08f, 0.08f, 0.18f},
                                  {0.95f, 0.72f, 0.25f, 1}, false);
  bullet.hasShells = true;
  gun->bombList.push_back(bullet);
}

void BuildMilitary(GameManager& gm, float spread) {
  GameObject* root = GameObject::Create("Military");
  for (size_t i = 0; i < kPostCrossings.size(); ++i) {
    const auto& c = kPostCrossings[i];
    // On the corner of the crossing, out of the middle of the road.
    const Vector3 at{spread * Line(c[0]) + 3.2f, 0, spread * Line(c[1]) + 3.2f};
    GameObject* post = GameObject::Create("MilitaryPost", &root->transform());
    post->transform().SetPosition(at);
    post->set_layer(kMilitaryLayer);
    GameObject* point = GameObject::Create("MilitaryPoint", &post->transform());
    point->transform().SetLocalPosition({0, 1, 0});
    point->set_layer(kMilitaryLayer);
    auto* range = point->AddComponent<SphereCollider>();
    range->isTrigger = true;
    range->radius = kPostDetectionRadius;
    ArmPost(*point);
    // Sandbags round the post; the gun's mount, turret and barrel turn with its aim.
    AddShape(*post, ShapeLook::Mesh::Box, {0, 0.45f, 0}, {2.2f, 0.9f, 2.2f},
             {0.56f, 0.52f, 0.36f, 1}, false);
    AddShape(*point, ShapeLook::Mesh::Cylinder, {0, 0.25f, 0}, {0.9f, 0.5f, 0.9f},
             {0.28f, 0.34f, 0.24f, 1}, false);
    AddShape(*point, ShapeLook::Mesh::Box, {0, 0.6f, 0}, {0.7f, 0.4f, 0.9f},
             {0.24f, 0.30f, 0.22f, 1}, true);
    AddShape(*point, ShapeLook::Mesh::Box, {0, 0.55f, 0.75f}, {0.16f, 0.16f, 1.5f},
             {0.12f, 0.12f, 0.12f, 1}, true);
    post->SetActive(false);
    gm.MilitaryObject.push_back(post);
  }
}

void BuildCanvas(Built& b) {
  GameManager* gm = b.gm;
  UIManager* ui = b.ui;
  const Color kPanel{0.08f, 0.09f, 0.12f, 0.72f};
  const Color kGreen{0.22f, 0.72f, 0.30f, 1};
  const Color kGold{0.95f, 0.72f, 0.15f, 1};
  const Color kBlue{0.20f, 0.45f, 0.90f, 1};
  const Color kGrey{0.45f, 0.45f, 0.50f, 1};
  const Vector2 top{0.5f, 1}, bottom{0.5f, 0}, topLeft{0, 1}, topRight{1, 1}, bottomLeft{0, 0},
      bottomRight{1, 0}, centre{0.5f, 0.5f};

  GameObject* canvasObj = GameObject::Create("Canvas");
  auto* canvas = canvasObj->AddComponent<Canvas>();
  // Landscape, portrait or wide: the layout is made for 1280 x 720 and always fits whole.
  canvas->screenMatchMode = Canvas::ScreenMatchMode::Shrink;
  canvas->referenceResolution = {1280, 720};
  Transform* root = &canvasObj->transform();

  // ---- Main menu
  GameObject* menu = FullScreen("MainMenuUI", root);
  Transform* m = &menu->transform();
  ui->MainMenuUI = menu;

  Button* play = MakeButton("ButtonPlay", m, bottom, {0, 70}, {280, 96}, "PLAY", kGreen, 40);
  play->onClick.AddListener(gm, &GameManager::StartRoundButton);
  ui->ButtonPlay = &play->gameObject();
  // Shown in the play button's place when the skin in the selector is locked.
  Button* skinAds =
      MakeButton("ButtonSkinAds", m, bottom, {0, 70}, {280, 96}, "UNLOCK (VIDEO)", kBlue, 28);
  skinAds->onClick.AddListener(gm, &GameManager::SetAdsActions, std::string("SkinVideo"));
  skinAds->gameObject().SetActive(false);
  ui->ButtonSkinAds = &skinAds->gameObject();
  Button* rankLock = MakeButton("ButtonRank", m, bottom, {-30, 70}, {280, 96}, "", kGrey);
  rankLock->interactable = false;  // tells the rank needed; nothing to press
  Label("RankLockCaption", &rankLock->transform(), centre, {-30, 0}, {200, 60}, "UNLOCKS AT RANK",
        22);
  ui->TextButtonRank = Label("TextButtonRank", &rankLock->transform(), {1, 0.5f}, {-24, 0},
                             {50, 60}, "2", 34, kGold);
  rankLock->gameObject().SetActive(false);
  ui->ButtonRank = &rankLock->gameObject();

  Button* prev = MakeButton("ButtonSkinPrev", m, bottom, {-250, 220}, {80, 80}, "<", kPanel, 44);
  prev->onClick.AddListener(gm, &GameManager::ZombieView, -1);
  Button* next = MakeButton("ButtonSkinNext", m, bottom, {250, 220}, {80, 80}, ">", kPanel, 44);
  next->onClick.AddListener(gm, &GameManager::ZombieView, 1);

  Button* add10 =
      MakeButton("ButtonAdd10", m, bottomLeft, {40, 40}, {250, 80}, "+10 ZOMBIES", kBlue, 26);
  add10->onClick.AddListener(gm, &GameManager::SetAdsActions, std::string("AdditionalZombie"));
  ui->ButtonAdd10 = &add10->gameObject();
  Button* speed =
      MakeButton("ButtonSpeed", m, bottomRight, {-40, 40}, {250, 80}, "+SPEED", kBlue, 26);
  speed->onClick.AddListener(gm, &GameManager::SetAdsActions, std::string("Speed"));
  ui->ButtonSpeed = &speed->gameObject();

  // Profile, top left: team name, best score.
  Image* profile = Panel("ProfilePanel", m, topLeft, {20, -20}, {360, 130}, kPanel);
  Transform* p = &profile->transform();
  GameObject* nameObj = Widget("NameTeam", p, topLeft, {12, -12}, {336, 50});
  nameObj->AddComponent<Image>()->color = {1, 1, 1, 0.9f};
  Text* nameText = Caption(&nameObj->transform(), "", 26, Color::black());
  Text* hint = Caption(&nameObj->transform(), "Your team name", 22, {0.5f, 0.5f, 0.5f, 1});
  // The sync starts before the field does, so the field's start shows the name, not its own
  // empty text.
  auto* sync = nameObj->AddComponent<NameFieldSync>();
  auto* field = nameObj->AddComponent<InputField>();
  field->characterLimit = 16;
  field->textComponent = nameText;
  field->placeholder = hint;
  field->onEndEdit.AddListener(gm, &GameManager::SaveName);
  sync->field = field;
  ui->NameTeam = nameText;
  ui->NameField = field;
  // Beside the profile panel, clear of every control.
  ui->NameTakenNotice = Popup("NameTakenNotice", m, topLeft, {390, -20}, {420, 56},
                              "Another team has that name", 24, {1, 0.85f, 0.4f, 1}, 3);
  Label("BestScoreCaption", p, topLeft, {12, -74}, {200, 44}, "BEST CROWD", 22, Color::white(),
        TextAnchor::MiddleLeft);
  ui->BestScore = Label("BestScore", p, topLeft, {212, -74}, {136, 44}, "0", 30, kGold,
                        TextAnchor::MiddleRight);

  // Rank, top right: icon, number, money towards the next rank.
  Image* rankPanel = Panel("RankPanel", m, topRight, {-20, -20}, {360, 130}, kPanel);
  Transform* rp = &rankPanel->transform();
  for (size_t r = 0; r < b.tables.rankNeedMoney.size(); ++r) {
    Image* icon =
        Panel("RankIcon" + std::to_string(r), rp, topLeft, {12, -12}, {72, 72}, Color::white());
    icon->sprite = "rank_" + std::to_string(r);
    auto* badge = icon->gameObject().AddComponent<SpriteShape>();
    badge->shape = SpriteShape::Shape::Badge;
    badge->tone = kRankBadges[std::min(r, kRankBadges.size() - 1)];
    icon->gameObject().SetActive(r == 1);
    ui->RankIcon.push_back(&icon->gameObject());
  }
  Label("RankCaption", rp, topLeft, {96, -12}, {120, 36}, "RANK", 22, Color::white(),
        TextAnchor::MiddleLeft);
  ui->RankPlayer = Label("RankPlayer", rp, topLeft, {216, -12}, {60, 36}, "1", 30, kGold,
                         TextAnchor::MiddleLeft);
  Panel("ProgressBack", rp, topLeft, {96, -56}, {252, 24}, {0.2f, 0.2f, 0.22f, 1});
  Image* bar = Panel("ProgresBarScore", rp, topLeft, {96, -56}, {252, 24}, kGold);
  bar->fillMethod = Image::FillMethod::Horizontal;
  bar->set_fillAmount(0);
  ui->ProgresBarScore = bar;
  ui->RankScore =
      Label("RankScore", rp, topLeft, {96, -86}, {252, 32}, "0/100", 22, Color::white());
  Button* rate =
      MakeButton("ButtonRate", m, topRight, {-20, -164}, {160, 56}, "RATE US", kGold, 22);
  rate->onClick.AddListener(gm, &GameManager::RateOpen);
  // Back to the title, under the profile panel, as the rate control sits under the rank panel.
  auto* pause = canvasObj->AddComponent<PausePanel>();
  MakeButton("ButtonTitle", m, topLeft, {20, -164}, {160, 56}, "TITLE", kGrey, 22)
      ->onClick.AddListener(pause, &PausePanel::BackToTitle);

  // ---- Round HUD
  GameObject* game = FullScreen("GameUI", root);
  Transform* g = &game->transform();
  ui->GameUI = game;
  // Edge markers keep clear of the round's controls and read-outs.
  auto keepClear = [](Component* widget) {
    widget->gameObject().AddComponent<ScreenEdgeKeepOut>();
  };
  keepClear(Panel("TimerBack", g, top, {0, -16}, {200, 64}, kPanel));
  ui->Timer = Label("Timer", g, top, {0, -16}, {200, 64}, "02:00", 44);
  keepClear(Panel("KillsBack", g, topLeft, {20, -16}, {200, 64}, kPanel));
  Label("KillsCaption", g, topLeft, {32, -16}, {110, 64}, "KILLS", 24, Color::white(),
        TextAnchor::MiddleLeft);
  ui->Kills =
      Label("Kills", g, topLeft, {140, -16}, {70, 64}, "0", 36, kGold, TextAnchor::MiddleRight);
  keepClear(Panel("ZombieBack", g, topRight, {-20, -16}, {220, 64}, kPanel));
  Label("ZombieCaption", g, topRight, {-120, -16}, {110, 64}, "HORDE", 24, Color::white(),
        TextAnchor::MiddleLeft);
  ui->Zombie =
      Label("Zombie", g, topRight, {-32, -16}, {90, 64}, "0", 36, kGreen, TextAnchor::MiddleRight);

  DisableObjectTimer* killed =
      Popup("KilledObj", g, top, {0, -110}, {520, 70}, "", 30, Color::white(), 3);
  Label("KilledCaption", &killed->transform(), {0, 0.5f}, {16, 0}, {200, 60}, "WIPED OUT:", 26,
        Color::white(), TextAnchor::MiddleLeft);
  ui->KilledText = Label("KilledText", &killed->transform(), {1, 0.5f}, {-16, 0}, {290, 60}, "", 30,
                         Color::white(), TextAnchor::MiddleRight);
  ui->KilledObj = killed;
  ui->TimerReaction.Second60 =
      Popup("Second60", g, centre, {0, 120}, {460, 80}, "1 MINUTE LEFT!", 40, kGold, 2);
  ui->TimerReaction.Second10 =
      Popup("Second10", g, centre, {0, 120}, {460, 80}, "10 SECONDS!", 40, kGold, 2);
  // Stays up through the last five seconds, showing the countdown.
  DisableObjectTimer* last = Popup("Second5", g, centre, {0, 120}, {200, 140}, "", 40, kGold, 6);
  ui->TimerReaction.TSecond5 = Label("TSecond5", &last->transform(), centre, {0, 0}, {200, 140},
                                     "00:05", 64, {1, 0.3f, 0.25f, 1});
  ui->TimerReaction.Second5 = last;

  // Live scoreboard, left edge: rows 0-2 are the top three; the player's row, when it is not
  // among them, is the only other row shown, so rows 3 onwards share the fourth line.
  GameObject* board = Widget("Scoreboard", g, topLeft, {20, -100}, {320, 4 * 40 + 8});
  board->AddComponent<ScreenEdgeKeepOut>();  // while Tab hides it, markers may use its place
  auto* live = board->AddComponent<PlayerScoreList>();
  live->scoreManager = b.scores;
  for (int i = 0; i < b.def.teamRows; ++i) {
    PlayerScoreCell* row =
        ScoreRow("Row" + std::to_string(i), &board->transform(), topLeft,
                 {0, -40.0f * static_cast<float>(std::min(i, 3)) - 4}, {320, 36}, false);
    // Rows wait hidden: the list shows those of the teams in play once a round runs.
    row->gameObject().SetActive(false);
    live->playerScoreEntry.push_back(row);
  }
  // The HUD's pause control, beside the timer.
  Button* pauseButton = MakeButton("ButtonPause", g, top, {150, -16}, {64, 64}, "II", kPanel, 30);
  pauseButton->onClick.AddListener(pause, &PausePanel::Pause);
  keepClear(pauseButton);
  pause->PauseButton = &pauseButton->gameObject();
  game->SetActive(false);

  // ---- Joystick: drags anywhere off the controls steer; the stick is drawn where they start.
  GameObject* stick = Widget("JoyStick", root, bottomLeft, {60, 60}, {220, 220});
  auto* stickImage = stick->AddComponent<Image>();
  stickImage->sprite = "joystick_base";
  stickImage->gameObject().AddComponent<SpriteShape>()->shape = SpriteShape::Shape::Ring;
  stickImage->color = {1, 1, 1, 0.35f};
  stickImage->raycastTarget = false;  // a drag that starts on it must still reach the stick
  stick->AddComponent<ScreenEdgeKeepOut>();
  b.joystick = stick->AddComponent<Joystick>();
  b.joystick->restHint = stickImage;
  ui->JoyStick = stick;
  stick->SetActive(false);

  // ---- Lose screen
  GameObject* lose = FullScreen("LoseScene", root);
  // Room between the title and the control for who took the horde and the place it reached.
  Panel("LoseBack", &lose->transform(), centre, {0, 0}, {620, 380}, kPanel);
  Label("LoseTitle", &lose->transform(), centre, {0, 100}, {600, 80}, "YOUR HORDE WAS WIPED OUT",
        40, {1, 0.35f, 0.3f, 1});
  Button* loseContinue = MakeButton("ButtonLoseContinue", &lose->transform(), centre, {0, -110},
                                    {280, 80}, "CONTINUE", kGreen, 30);
  // Through the video placement, which returns to the menu: a wiped-out team earns nothing.
  loseContinue->onClick.AddListener(b.ads->GetComponent<AdManager>(), &AdManager::ShowAd,
                                    std::string("video"));
  ui->LoseScene = lose;
  lose->SetActive(false);

  // ---- Win screen: it is the winner table itself.
  GameObject* win = FullScreen("WinScene", root);
  Transform* w = &win->transform();
  // The panel holds the title, a row per team (eight at most), the payout and both controls.
  Panel("WinBack", w, centre, {0, 0}, {640, 690}, kPanel);
  Label("WinTitle", w, centre, {0, 298}, {600, 60}, "ROUND OVER", 44, kGold);
  auto* table = win->AddComponent<PlayerScoreList>();
  table->scoreManager = b.scores;
  for (int i = 0; i < b.def.teamRows; ++i)
    table->playerScoreEntry.push_back(ScoreRow("WinRow" + std::to_string(i), w, centre,
                                               {0, 235 - 46.0f * static_cast<float>(i)}, {560, 44},
                                               true));
  table->PlayerWinScore =
      Label("PlayerWinScore", w, centre, {-150, -182}, {260, 56}, "x0", 40, kGold);
  Button* collect =
      MakeButton("ButtonCollect", w, centre, {-150, -270}, {260, 70}, "COLLECT", kGreen, 30);
  collect->onClick.AddListener(ui, &UIManager::RepeatGame, true);
  Button* doubled =
      MakeButton("ButtonCollectX2", w, centre, {150, -270}, {260, 70}, "x2 (VIDEO)", kBlue, 30);
  doubled->onClick.AddListener(gm, &GameManager::SetAdsActions, std::string("x2"));
  ui->WinScene = win;
  ui->Winnertable = table;
  b.live = live;
  b.winner = table;
  win->SetActive(false);

  // ---- New skin celebration
  GameObject* vfx = Widget("NewSkinVFX", root, centre, {0, 40}, {420, 120});
  auto* vfxImage = vfx->AddComponent<Image>();
  vfxImage->color = {1, 0.85f, 0.2f, 0.8f};
  vfxImage->raycastTarget = false;
  Caption(&vfx->transform(), "NEW SKIN!", 48, Color::white());
  vfx->AddComponent<HideAfter>()->seconds = 3;
  vfx->SetActive(false);
  ui->NewSkinVFX = vfx;

  // ---- Pause panel, over everything: the round stands still behind it.
  GameObject* paused = FullScreen("PausePanel", root);
  Transform* pp = &paused->transform();
  Panel("PauseShade", pp, centre, {0, 0}, {4000, 4000}, {0, 0, 0, 0.45f}, true);
  Panel("PauseBack", pp, centre, {0, 0}, {480, 420}, kPanel);
  Label("PauseTitle", pp, centre, {0, 150}, {440, 70}, "PAUSED", 48, Color::white());
  MakeButton("ButtonResume", pp, centre, {0, 50}, {300, 76}, "RESUME", kGreen, 32)
      ->onClick.AddListener(pause, &PausePanel::Resume);
  MakeButton("ButtonPauseMenu", pp, centre, {0, -45}, {300, 76}, "MENU", kBlue, 28)
      ->onClick.AddListener(pause, &PausePanel::BackToMenu);
  MakeButton("ButtonPauseTitle", pp, centre, {0, -140}, {300, 76}, "BACK TO TITLE", kGrey, 28)
      ->onClick.AddListener(pause, &PausePanel::BackToTitle);
  paused->SetActive(false);
  pause->Panel = paused;

  FeedbackParents feedback;
  feedback.canvas = root;
  feedback.roundHud = g;
  feedback.lose = &lose->transform();
  feedback.winner = w;
  feedback.rankPanel = rp;
  feedback.rankMoneyAt = {100, -88};
  feedback.winMoneyAt = {-245, -182};
  feedback.counter = ui->Zombie;
  BuildArenaFeedback(feedback);

  // Tab shows and hides the live scoreboard (lives on the canvas, which is always on).
  canvasObj->AddComponent<WindowManager>()->scoreBoard = board;
}

}  // namespace

Vector3 RingPosition(int team, int teams, float radius) {
  const float a = 6.2831853f * static_cast<float>(team) / static_cast<float>(teams);
  return {radius * pmath::Cos(a), 0, radius * pmath::Sin(a)};
}

ArenaScene BuildArena(const ArenaSceneDef& def) {
  Built b(def);
  ApplyArenaLayerMatrix();

  // Singletons. The score table may already exist (it outlives scenes); reuse it then.
  b.gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
  AgentManager* registry = GameObject::Create("AgentManager")->AddComponent<AgentManager>();
  b.scores = ScoreManager::instance.get();
  if (!b.scores) b.scores = GameObject::Create("ScoreManager")->AddComponent<ScoreManager>();
  b.ui = GameObject::Create("UIManager")->AddComponent<UIManager>();
  b.ads = GameObject::Create("AdNetworkManager")->AddComponent<AdNetworkManager>();
  b.gm->AdNetwork = b.ads;
  BuildArenaAds(*b.ads);

  Points points;
  BuildTown(b, points);
  if (b.town()) BuildArenaVehicles();
  BuildPeople(*b.gm, def);
  BuildTeams(b);

  b.camera = GameObject::Create("MainCamera");
  b.camera->set_tag("MainCamera");
  b.camera->AddComponent<Camera>();
  auto* follow = b.camera->AddComponent<CameraFollow>();
  follow->target = &b.gm->TeamSettings[0].TargetSpawn->transform();
  follow->Snap();
  b.camera->AddComponent<LeaderLabels>();  // after the follow: labels for this frame's view

  b.ui->ZombieList = BuildRanksAndSkins(*b.gm, b.tables, def.roundSeconds, &b.camera->transform());
  if (b.town()) BuildMilitary(*b.gm, static_cast<float>(b.tiles()));
  BuildCanvas(b);
  b.gm->joystick = b.joystick;
  b.joystick->target = &b.gm->TeamSettings[0].TargetSpawn->transform();

  GameObject::Create("NavMeshBake")->AddComponent<NavMeshBake>();
  return {b.gm, registry, b.scores, b.ui, b.live, b.winner, b.joystick, b.leaders};
}

GameManager* BuildArenaScene() { return BuildArena().gm; }

GameObject* BuildTownScenery() {
  GameObject* town = GameObject::Create("Town");
  GameObject* ground = GameObject::Create("Ground", &town->transform());
  Box(ground, NavMeshSource::Kind::Ground, {0, -0.1f, 0}, {2 * kHalfSize, 0.2f, 2 * kHalfSize});
  Points points;
  PlacePoints(points, Tile{});
  AddTownBlocks(&town->transform(), points, {Tile{}});
  return town;
}

}  // namespace arena_content

void RegisterArenaScene(Engine& engine, const SceneSettings& s) {
  engine.RegisterScene(
      "arena",
      [s] {
        arena_content::ArenaSceneDef def;
        if (s.large_city) def.townTiles = 2;
        GameManager* gm = arena_content::BuildArena(def).gm;
        if (s.prefill) AddPeoplePrefill(*gm);
        if (s.teams) gm->TeamCount = *s.teams;
        if (s.max_civilians) gm->PeopleSettings.MaxPeopleObject = *s.max_civilians;
        if (s.round_seconds) gm->TimeRound = static_cast<float>(*s.round_seconds);
        if (s.start_crowd) gm->TeamSettings[0].BeginCreaturesCount = *s.start_crowd;
      },
      "arena");
}

}  // namespace ht
