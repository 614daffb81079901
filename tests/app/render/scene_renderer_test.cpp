// The scene renderer: what it gathers from the scene (headless), and what it draws into an
// offscreen picture on a hidden window (skipped when there is no display).

// epoxy first: it replaces the system GL header that GLFW would pull in.
#include <epoxy/gl.h>
// (kept apart, so sorting leaves it first)
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/render/scene_renderer.hpp"
#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "arena/projectile_actor.hpp"
#include "content/arena_creature.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/world_text.hpp"

namespace ht {
namespace {

using arena_content::BuildCreature;
using arena_content::CreatureOptions;
using render::FigureInstance;
using render::PropMesh;

constexpr Color kTeamColors[] = {
    {0.92f, 0.10f, 0.10f, 1}, {0.10f, 0.25f, 0.95f, 1}, {0.98f, 0.86f, 0.08f, 1}};
constexpr Color kWall{0.85f, 0.20f, 0.80f, 1};  // magenta: nothing else in the scene is

/// A small street corner: ground, two buildings, three team creatures in a row and a camera
/// looking down at them from behind.
struct SceneFixture : ::testing::Test {
  Engine engine;
  GameManager* gm = nullptr;
  Camera* camera = nullptr;
  std::vector<AgentController*> creatures;

  void SetUp() override {
    gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    gm->PeopleSettings.MaxPeopleObject = 0;  // no civilian spawner
    gm->TeamSettings.resize(3);
    for (size_t i = 0; i < 3; ++i) gm->TeamSettings[i].ColorTeam = kTeamColors[i];

    nav_scenes::Ground(0, 0, 200, 200);
    for (float x : {-9.0f, 9.0f}) {
      NavMeshSource* b = nav_scenes::Building(x, 14, 8, 6, 9);
      auto* look = b->gameObject().AddComponent<BuildingLook>();
      look->wall = kWall;
      look->floors = 3;
    }
    for (int i = 0; i < 3; ++i)
      creatures.push_back(Spawn(i, {static_cast<float>(i - 1) * 2.5f, 0, 0}));

    GameObject* cam = GameObject::Create("MainCamera");
    cam->set_tag("MainCamera");
    camera = cam->AddComponent<Camera>();
    cam->transform().SetPosition({0, 6, -9});
    cam->transform().SetRotation(Quaternion::LookRotation(Vector3{0, 1, 4} - Vector3{0, 6, -9}));
  }

  AgentController* Spawn(int team, Vector3 at, bool leader = false) {
    CreatureOptions o;
    o.leader = leader;
    AgentController* c = BuildCreature(o);
    c->Team = team;
    c->IndexCreature = team + 1;  // zombie skins 1.., as a team's capture sets them
    c->SetSkinAnimator(c->IndexCreature);
    c->transform().SetPosition(at);
    return c;
  }
};

// ---------------------------------------------------------------------------------------------
// Headless: what one frame gathers

using SceneRendererGather = SceneFixture;

TEST_F(SceneRendererGather, TeamColoursGoOnShirtsAndRingsAndCiviliansWearTheirLook) {
  AgentController* civilian = BuildCreature({});
  civilian->Team = -1;
  civilian->transform().SetPosition({0, 0, 3});
  SceneRenderer r;
  r.Gather(640, 480);
  const auto& figures = r.gathered().figures();
  ASSERT_EQ(figures.size(), 4u);
  const auto& rings = r.gathered().props(PropMesh::Ring);
  ASSERT_EQ(rings.size(), 3u) << "one ring per team creature, none under the civilian";
  auto bytes = [](Color c) {
    return std::vector<int>{static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                            static_cast<int>(c.b * 255 + 0.5f)};
  };
  auto rgb = [](const uint8_t* p) { return std::vector<int>{p[0], p[1], p[2]}; };
  int zombies = 0;
  for (const FigureInstance& f : figures) {
    if (f.skin[3] == 0) {  // the civilian: its look, not a team's colour
      for (Color t : kTeamColors) EXPECT_NE(rgb(f.shirt), bytes(t));
      continue;
    }
    ++zombies;
    const int team = f.pos[0] < -1 ? 0 : f.pos[0] > 1 ? 2 : 1;
    EXPECT_EQ(rgb(f.shirt), bytes(kTeamColors[team]));
    EXPECT_GT(f.skin[1], f.skin[0]) << "zombie skin is greenish";
  }
  EXPECT_EQ(zombies, 3);
  for (const auto& ring : rings) {
    const int team = ring.center[0] < -1 ? 0 : ring.center[0] > 1 ? 2 : 1;
    EXPECT_EQ(rgb(ring.color), bytes(kTeamColors[team]));
  }
  // Hair and trousers turn to the team's colour too (the shader mixes them by the trousers'
  // alpha), so a crowd seen from above is one patch of it; a civilian keeps its own.
  for (const FigureInstance& f : figures) {
    if (f.skin[3] != 0) {
      EXPECT_GT(f.pants[3], 100) << "team figure";
    } else {
      EXPECT_EQ(f.pants[3], 0) << "civilian";
    }
  }
}

// The camera keeps a point in sight: a building or a crown on a line from the eye to it is
// drawn see-through, nothing else is.
TEST_F(SceneRendererGather, SceneryBetweenTheEyeAndWhatIsKeptInSightIsSeeThrough) {
  NavMeshSource* trunk = nav_scenes::Building(-4.3f, 5, 0.6f, 0.6f, 3);
  trunk->gameObject().AddComponent<TreeLook>()->crownRadius = 1.2f;
  SceneRenderer r;
  r.Gather(640, 480);
  const size_t buildings = r.gathered().props(PropMesh::Building).size();
  ASSERT_EQ(r.gathered().props(PropMesh::Crown).size(), 1u);

  auto* sight = camera->gameObject().AddComponent<KeepInSight>();
  sight->radius = 1;
  struct Case {
    Vector3 point;
    float radius;
    size_t walls, crowns;  // drawn see-through
  };
  const Case cases[] = {
      {{-9, 0, 20}, 1, 1, 1},  // behind the left building, past the tree
      {{9, 0, 20}, 1, 1, 0},   // behind the right one
      {{-9, 0, 7}, 1, 0, 0},   // in front of both: nothing in the way
      {{-9, 0, 20}, 0, 0, 0},  // nothing kept in sight
  };
  for (const Case& c : cases) {
    sight->point = c.point;
    sight->radius = c.radius;
    r.Gather(640, 480);
    const auto& faded = r.gathered().seeThrough(PropMesh::Building);
    ASSERT_EQ(faded.size(), c.walls) << c.point.x << "," << c.point.z;
    EXPECT_EQ(r.gathered().seeThrough(PropMesh::Crown).size(), c.crowns) << c.point.z;
    EXPECT_EQ(r.gathered().props(PropMesh::Building).size(), buildings - c.walls) << "drawn once";
    if (c.walls == 0) continue;
    EXPECT_FLOAT_EQ(faded[0].center[0], c.point.x) << "the building in the way";
    EXPECT_EQ(faded[0].color[3], static_cast<int>(sight->seeThroughAlpha * 255 + 0.5f));
    EXPECT_EQ(faded[0].color[0], static_cast<int>(kWall.r * 255 + 0.5f)) << "its own colours";
  }
}

TEST_F(SceneRendererGather, AFigureTakesItsNewTeamsColourWhenCaptured) {
  ASSERT_TRUE(creatures[0]->CaptureUnit(2));
  SceneRenderer r;
  r.Gather(640, 480);
  const Color want = kTeamColors[2];
  int found = 0;
  for (const FigureInstance& f : r.gathered().figures()) {
    if (std::fabs(f.pos[0] + 2.5f) > 0.1f) continue;
    ++found;
    EXPECT_EQ(f.shirt[0], static_cast<int>(want.r * 255 + 0.5f));
    EXPECT_EQ(f.shirt[2], static_cast<int>(want.b * 255 + 0.5f));
  }
  EXPECT_EQ(found, 1);
}

// Looks need no game: a bare object with a figure, shapes and a sprite is drawn as they say.
TEST_F(SceneRendererGather, LooksOnPlainObjectsAreDrawnAsTheySay) {
  SceneRenderer r;
  r.Gather(640, 480);
  const size_t figures = r.gathered().figures().size(),
               boxes = r.gathered().props(PropMesh::Box).size();

  auto wardrobe = std::make_shared<FigureWardrobe>();
  wardrobe->skins.push_back(
      FigureColors::From({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, false));
  wardrobe->skins.push_back(
      FigureColors::From({0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, true));
  GameObject* o = GameObject::Create("Thing");
  o->transform().SetPosition({1, 0, 3});
  o->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // heading +x
  auto* fig = o->AddComponent<Figure>();
  fig->wardrobe = wardrobe;
  fig->skin = 3;  // wraps round to skin 1
  fig->scale = 1.2f;
  fig->lying = true;  // no animator: lies down
  auto* barrel = o->AddComponent<ShapeLook>();
  barrel->offset = {0, 1, 2};  // ahead of it, turned with it
  barrel->size = {0.2f, 0.2f, 1.5f};
  barrel->turn = true;
  auto* pool = o->AddComponent<ShapeLook>();
  pool->mesh = ShapeLook::Mesh::Cylinder;
  pool->offset = {0, 0.04f, 0};
  pool->onGround = true;
  o->transform().SetPosition({1, 0.5f, 3});  // raised: the pool stays on the ground
  GameObject* plate = GameObject::Create("Plate", &o->transform());
  plate->AddComponent<SpriteRenderer>()->color = {0, 0, 1, 1};
  auto* shape = plate->AddComponent<SpriteShape>();
  shape->shape = SpriteShape::Shape::Pointer;
  shape->size = {0.6f, 0.4f};

  r.Gather(640, 480);
  const auto& all = r.gathered().figures();
  ASSERT_EQ(all.size(), figures + 1);
  const FigureInstance* f = nullptr;
  for (const FigureInstance& x : all)
    if (std::fabs(x.pos[0] - 1) < 1e-4f) f = &x;
  ASSERT_TRUE(f);
  EXPECT_FLOAT_EQ(f->scale, 1.2f);
  EXPECT_EQ(f->fall, 1);
  EXPECT_NEAR(f->dir[0], 1, 1e-4f);
  EXPECT_EQ(f->skin[3], 255) << "skin 1 holds its arms out";
  EXPECT_EQ(f->shirt[0], 255) << "its own shirt: no team";
  EXPECT_EQ(r.gathered().props(PropMesh::Ring).size(), 3u) << "no ring without a team";

  fig->SetTeamColor({0.5f, 0, 0.5f, 1});
  fig->faceCamera = true;
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().props(PropMesh::Ring).size(), 4u);
  for (const FigureInstance& x : r.gathered().figures())
    if (std::fabs(x.pos[0] - 1) < 1e-4f) {
      EXPECT_EQ(x.shirt[0], 128);
      EXPECT_LT(x.dir[1], -0.5f) << "turned to the camera, which is behind it";
    }

  ASSERT_EQ(r.gathered().props(PropMesh::Box).size(), boxes + 1);
  const render::PropInstance& b = r.gathered().props(PropMesh::Box)[boxes];
  EXPECT_NEAR(b.center[0], 3, 1e-4f);
  EXPECT_NEAR(b.center[1], 1.5f, 1e-4f);
  EXPECT_NEAR(b.center[2], 3, 1e-4f);
  EXPECT_NEAR(b.yaw, Mathf::PI / 2, 1e-4f);
  bool pooled = false;
  for (const render::PropInstance& c : r.gathered().props(PropMesh::Cylinder))
    if (std::fabs(c.center[0] - 1) < 1e-4f) pooled = std::fabs(c.center[1] - 0.04f) < 1e-5f;
  EXPECT_TRUE(pooled) << "on the ground, not 0.5 up with its object";
  ASSERT_EQ(r.gathered().props(PropMesh::Pointer).size(), 1u);
  EXPECT_FLOAT_EQ(r.gathered().props(PropMesh::Pointer)[0].size[0], 0.6f);
  EXPECT_EQ(r.gathered().props(PropMesh::Pointer)[0].color[2], 255);

  o->SetActive(false);
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().figures().size(), figures);
  EXPECT_EQ(r.gathered().props(PropMesh::Box).size(), boxes);
  EXPECT_TRUE(r.gathered().props(PropMesh::Pointer).empty());
}

struct PulseCase {
  const char* name;
  ShapeLook::Mesh mesh;
  bool pulse;
};
class SceneRendererGlow : public SceneFixture, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(SceneRendererGlow, AGlowThatPulsesSwingsAndOneThatDoesNotStaysPut) {
  GameObject* o = GameObject::Create("Glow");
  o->transform().SetPosition({0, 1, 4});
  auto* glow = o->AddComponent<ShapeLook>();
  glow->mesh = GetParam().mesh;
  glow->pulse = GetParam().pulse;
  glow->glow = 2;
  const PropMesh mesh =
      GetParam().mesh == ShapeLook::Mesh::GlowSprite ? PropMesh::GlowQuad : PropMesh::GlowColumn;
  SceneRenderer r;
  std::vector<float> seen;
  for (int i = 0; i < 8; ++i) {
    engine.RunFor(0.13);
    r.Gather(640, 480);
    ASSERT_EQ(r.gathered().props(mesh).size(), 1u);
    const render::PropInstance& p = r.gathered().props(mesh)[0];
    seen.push_back(mesh == PropMesh::GlowQuad ? p.size[0] : p.pulse);
  }
  const auto [lo, hi] = std::minmax_element(seen.begin(), seen.end());
  if (GetParam().pulse) {
    EXPECT_GT(*hi - *lo, 0.2f * *hi);
    EXPECT_LE(*hi, (mesh == PropMesh::GlowQuad ? 1.0f : 2.0f) + 1e-4f);
  } else {
    EXPECT_EQ(*lo, *hi);
  }
}

INSTANTIATE_TEST_SUITE_P(Glows, SceneRendererGlow,
                         ::testing::Values(PulseCase{"Sprite", ShapeLook::Mesh::GlowSprite, true},
                                           PulseCase{"Column", ShapeLook::Mesh::GlowColumn, true},
                                           PulseCase{"Steady", ShapeLook::Mesh::GlowSprite, false}),
                         [](const ::testing::TestParamInfo<PulseCase>& c) {
                           return std::string(c.param.name);
                         });

TEST_F(SceneRendererGather, FollowsTheSceneAsObjectsComeGoAndSwitchOff) {
  SceneRenderer r;
  r.Gather(640, 480);
  ASSERT_EQ(r.gathered().figures().size(), 3u);

  AgentController* late = Spawn(1, {0, 0, 2});
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().figures().size(), 4u) << "a creature made after the first frame";

  creatures[0]->gameObject().SetActive(false);
  Destroy(&late->gameObject());
  engine.RunFrames(1);
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().figures().size(), 2u);

  creatures[0]->gameObject().SetActive(true);
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().figures().size(), 3u);

  // Behind the camera: not drawn.
  Spawn(2, {0, 0, -30});
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().figures().size(), 3u);
}

// Pieces removed on their own (a figure, a building's box) are never read again (the sanitizer
// build checks), a figure without a wardrobe is still drawn, and a creature in a reused place
// wears its own look.
TEST_F(SceneRendererGather, RemovedPartsAreDroppedAndNewCreaturesWearTheirOwnLook) {
  auto civilian = [](int look, float x) {
    CreatureOptions o;
    o.look = look;
    AgentController* c = BuildCreature(o);
    c->Team = -1;
    c->transform().SetPosition({x, 0, 3});
    return c;
  };
  auto shirts = [](const SceneRenderer& r) {
    std::vector<std::vector<int>> out;
    for (const FigureInstance& f : r.gathered().figures())
      if (f.skin[3] == 0) out.push_back({f.shirt[0], f.shirt[1], f.shirt[2]});
    return out;
  };
  SceneRenderer r;
  // Enough civilians that removing them all closes up the scene's list and new ones reuse
  // its places.
  std::vector<AgentController*> first;
  for (int i = 0; i < 40; ++i) first.push_back(civilian(1, -2 + 0.1f * static_cast<float>(i)));
  r.Gather(640, 480);
  const auto look1 = shirts(r);
  ASSERT_EQ(look1.size(), 40u);
  for (AgentController* c : first) Destroy(&c->gameObject());
  engine.RunFrames(1);
  for (int i = 0; i < 40; ++i) civilian(3, -2 + 0.1f * static_cast<float>(i));
  r.Gather(640, 480);
  const auto look3 = shirts(r);
  ASSERT_EQ(look3.size(), 40u);
  EXPECT_NE(look3.front(), look1.front()) << "the new civilians' own look, not the old ones'";
  for (const auto& shirt : look3) EXPECT_EQ(shirt, look3.front());

  const size_t boxes = r.gathered().props(PropMesh::Box).size(),
               buildings = r.gathered().props(PropMesh::Building).size();
  Destroy(creatures[0]->GetComponent<Figure>());  // the object stays, without its figure
  AgentController* bare = civilian(2, 1);
  bare->GetComponent<Figure>()->wardrobe.reset();
  Destroy(engine.world().ComponentsOfType<NavMeshSource>()[1]);  // a building's box
  engine.RunFrames(1);
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().figures().size(), 2u + 40u + 1u);
  EXPECT_EQ(r.gathered().props(PropMesh::Building).size(), buildings - 1) << "a building's walls";
  EXPECT_EQ(r.gathered().props(PropMesh::Box).size(), boxes - 1) << "and its pavement";
}

TEST(SceneRendererDetail, FiguresFewPixelsTallLoseDetailThenShadowAndRing) {
  struct Case {
    float pixels;
    render::FigureDetail detail;
  };
  const Case cases[] = {
      {400, render::FigureDetail::Full},
      {render::kLowDetailPixels, render::FigureDetail::Full},
      {render::kLowDetailPixels - 0.01f, render::FigureDetail::Low},
      {render::kBareDetailPixels, render::FigureDetail::Low},
      {render::kBareDetailPixels - 0.01f, render::FigureDetail::Bare},
      {0, render::FigureDetail::Bare},
  };
  for (const Case& c : cases) EXPECT_EQ(render::DetailFor(c.pixels), c.detail) << c.pixels;
}

// Along the view, further and further: a figure drops to the light mesh, then loses its shadow
// (drawn from the Full and Low lists only) and its team ring; a smaller picture does the same
// nearer.
TEST_F(SceneRendererGather, DistantFiguresTakeLessDetail) {
  for (AgentController* c : creatures) c->gameObject().SetActive(false);
  struct Case {
    float z;  // world units ahead of the camera's feet
    int width, height;
    render::FigureDetail detail;
  };
  // 640 x 480 at 60 degrees: a figure 2 units tall is 831 / depth pixels.
  const Case cases[] = {
      {30, 640, 480, render::FigureDetail::Full},   // about 21 px
      {100, 640, 480, render::FigureDetail::Low},   // about 8 px
      {200, 640, 480, render::FigureDetail::Bare},  // about 4 px
      {30, 160, 120, render::FigureDetail::Low},    // a quarter of the pixels
  };
  SceneRenderer r;
  for (const Case& c : cases) {
    AgentController* far = Spawn(0, {0, 0, c.z});
    r.Gather(c.width, c.height);
    const auto& g = r.gathered();
    ASSERT_EQ(g.figure_count(), 1u) << c.z;
    EXPECT_EQ(g.figures(c.detail).size(), 1u) << c.z << " at " << c.width;
    const bool bare = c.detail == render::FigureDetail::Bare;
    EXPECT_EQ(g.props(PropMesh::Ring).size(), bare ? 0u : 1u) << c.z;
    EXPECT_EQ(g.figures(c.detail)[0].shirt[0], static_cast<int>(kTeamColors[0].r * 255 + 0.5f))
        << "its team's colour still";
    engine.world().DestroyImmediate(&far->gameObject());
  }
}

TEST_F(SceneRendererGather, NoCameraNoEngineNothingDrawn) {
  camera->gameObject().SetActive(false);
  SceneRenderer r;
  r.Gather(640, 480);
  EXPECT_FALSE(r.gathered().view().has_camera);
  EXPECT_EQ(r.stats().instances, 0);
}

TEST_F(SceneRendererGather, PosesFollowMovementAndTheDeathStates) {
  ASSERT_TRUE(NavigationSystem::Get().Build());
  AgentController* walker = creatures[1];
  walker->agent->SetDestination({0, 0, 60});
  Animator* dying = creatures[2]->AgentAnimator.get();
  dying->SetTrigger("dieReal");
  engine.RunFrames(20);

  SceneRenderer r;
  auto figureAt = [&](float x) {
    for (const FigureInstance& f : r.gathered().figures())
      if (std::fabs(f.pos[0] - x) < 0.5f) return f;
    ADD_FAILURE() << "no figure near x = " << x;
    return FigureInstance{};
  };
  r.Gather(640, 480);
  const FigureInstance walking = figureAt(walker->transform().position().x);
  EXPECT_GT(walking.swing, 0.5f) << "a walking creature swings its limbs";
  EXPECT_EQ(walking.fall, 0);
  EXPECT_GT(walking.dir[1], 0.9f) << "and faces where it walks (+z)";
  EXPECT_EQ(figureAt(-2.5f).swing, 0) << "a creature standing still does not";
  const FigureInstance falling = figureAt(2.5f);
  EXPECT_GT(falling.fall, 0);
  EXPECT_LT(falling.fall, 1) << "halfway through the fall";

  engine.RunFor(2);
  r.Gather(640, 480);
  EXPECT_EQ(figureAt(2.5f).fall, 1) << "lying once the fall has ended";
}

TEST_F(SceneRendererGather, ASightLineEndingInsideABuildingFadesNothing) {
  // Kept in sight: a point inside the left building, where no creature can stand. The lines to
  // it cross a tree crown on the way; neither the crown nor the building turns see-through.
  NavMeshSource* trunk = nav_scenes::Building(-5.5f, 5, 0.6f, 0.6f, 2.4f);
  trunk->gameObject().AddComponent<TreeLook>()->crownRadius = 1.2f;
  auto* sight = camera->gameObject().AddComponent<KeepInSight>();
  sight->point = {-9, 0, 14};
  sight->radius = 0.4f;
  SceneRenderer r;
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().seeThrough(PropMesh::Building).size(), 0u);
  EXPECT_EQ(r.gathered().seeThrough(PropMesh::Crown).size(), 0u);
  // Just outside the building's front, the same lines do watch something: the crown fades.
  sight->point = {-9, 0, 10};
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().seeThrough(PropMesh::Crown).size(), 1u);
}

TEST_F(SceneRendererGather, LeadersStandTallerAndCarryTheirBillboard) {
  AgentController* leader = Spawn(0, {0, 0, 4}, true);
  leader->PlayerControl = true;
  SceneRenderer r;
  r.Gather(640, 480);
  float biggest = 0;
  for (const FigureInstance& f : r.gathered().figures()) biggest = std::max(biggest, f.scale);
  EXPECT_GT(biggest, 1.1f);
  EXPECT_GE(r.gathered().props(PropMesh::Quad).size(), 1u) << "the billboard's plate";
  EXPECT_EQ(r.gathered().props(PropMesh::Pointer).size(), 1u);
}

TEST_F(SceneRendererGather, CameraShakeMovesTheEye) {
  auto* shake = camera->gameObject().AddComponent<CameraShake>();
  shake->magnitude = 0.5f;
  shake->ShakeCamera();
  engine.RunFrames(1);
  ASSERT_NE(shake->offset(), Vector3::zero());
  SceneRenderer r;
  r.Gather(640, 480);
  EXPECT_EQ(r.gathered().view().eye, camera->transform().position() + shake->offset());
}

// ---------------------------------------------------------------------------------------------
// Drawn: a hidden window, an offscreen picture, pixels read back

constexpr int kWidth = 480, kHeight = 360;

struct SceneRendererDraw : SceneFixture {
  GLFWwindow* window = nullptr;
  GLuint fbo = 0, color = 0, depth = 0;

  void SetUp() override {
    if (!glfwInit()) GTEST_SKIP() << "no display (glfwInit failed)";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window = glfwCreateWindow(64, 64, "scene renderer test", nullptr, nullptr);
    if (!window) GTEST_SKIP() << "no OpenGL 3.3 core context on this display";
    glfwMakeContextCurrent(window);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    SceneFixture::SetUp();
  }

  void TearDown() override {
    if (!window) {
      glfwTerminate();
      return;
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    glfwDestroyWindow(window);
    glfwTerminate();
  }

  std::vector<uint8_t> Pixels() {
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  /// Pixels within `tolerance` (0..1 per channel) of `c`.
  static int Count(const std::vector<uint8_t>& px, Color c, float tolerance) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      if (std::fabs(px[i] / 255.0f - c.r) <= tolerance &&
          std::fabs(px[i + 1] / 255.0f - c.g) <= tolerance &&
          std::fabs(px[i + 2] / 255.0f - c.b) <= tolerance)
        ++n;
    return n;
  }
};

TEST_F(SceneRendererDraw, DrawsTheTownAndEveryTeamColour) {
  SceneRenderer r;
  ASSERT_TRUE(r.Init());
  r.Draw(kWidth, kHeight);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> px = Pixels();
  const int total = kWidth * kHeight;

  EXPECT_LT(Count(px, camera->backgroundColor, 0.02f), total / 2)
      << "the clear colour is not everywhere";
  // The magenta walls, lit or in shade: red and blue well above green.
  int wall = 0;
  for (size_t i = 0; i < px.size(); i += 4)
    if (px[i] > 2 * px[i + 1] + 20 && px[i + 2] > 2 * px[i + 1] + 20 &&
        std::abs(px[i] - px[i + 2]) < 40)
      ++wall;
  EXPECT_GT(wall, 200) << "the buildings' wall colour shows";
  for (Color team : kTeamColors)
    EXPECT_GT(Count(px, team, 0.1f), 20)
        << "team colour " << team.r << "," << team.g << "," << team.b;
  EXPECT_GE(r.stats().draw_calls, 3);
  r.Shutdown();
}

TEST_F(SceneRendererDraw, ACreatureBehindABuildingShowsThroughItWhenKeptInSight) {
  // Blue (team 1) behind the left building's magenta wall: at its chest the picture turns from
  // the wall's red-and-blue to mostly blue once the camera keeps it in sight.
  const Vector3 at{-9, 0, 20};
  Spawn(1, at);
  Screen::SetSize(kWidth, kHeight);
  const Vector3 chest = camera->WorldToScreenPoint(at + Vector3{0, 1.4f, 0});
  Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
  ASSERT_GT(chest.z, 0);
  const int x = static_cast<int>(chest.x), y = static_cast<int>(chest.y);
  ASSERT_TRUE(x > 0 && x < kWidth && y > 0 && y < kHeight);
  SceneRenderer r;
  ASSERT_TRUE(r.Init());
  auto redOverBlue = [&] {
    r.Draw(kWidth, kHeight);
    const std::vector<uint8_t> px = Pixels();
    const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    return static_cast<float>(px[i]) / std::max(1.0f, static_cast<float>(px[i + 2]));
  };
  EXPECT_GT(redOverBlue(), 0.7f) << "hidden: the wall's magenta";
  auto* sight = camera->gameObject().AddComponent<KeepInSight>();
  sight->point = at;
  sight->radius = 1;
  EXPECT_LT(redOverBlue(), 0.5f) << "seen through the wall";
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  r.Shutdown();
}

TEST_F(SceneRendererDraw, EveryFigureStandsOnASoftShadow) {
  // A civilian (no ring) on open street: the ground beside its feet darkens, less further out.
  const Vector3 at{0, 0, 5};
  AgentController* civilian = BuildCreature({});
  civilian->Team = -1;
  civilian->transform().SetPosition(at);
  Screen::SetSize(kWidth, kHeight);
  auto pixelOf = [&](Vector3 world) {
    const Vector3 p = camera->WorldToScreenPoint(world);
    return (static_cast<size_t>(p.y) * kWidth + static_cast<size_t>(p.x)) * 4;
  };
  const size_t near = pixelOf(at + Vector3{0.8f, 0, 0}), far = pixelOf(at + Vector3{1.3f, 0, 0});
  Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
  SceneRenderer r;
  ASSERT_TRUE(r.Init());
  auto brightness = [&](size_t i) {
    const std::vector<uint8_t> px = Pixels();
    return px[i] + px[i + 1] + px[i + 2];
  };
  r.Draw(kWidth, kHeight);
  const int shaded = brightness(near), edge = brightness(far);
  civilian->gameObject().SetActive(false);
  r.Draw(kWidth, kHeight);
  const int open = brightness(near);
  EXPECT_LT(shaded, open * 0.85f) << "darker beside the feet";
  EXPECT_GT(shaded, open * 0.4f) << "blended, not black";
  EXPECT_GT(edge, shaded) << "soft: lighter towards the rim";
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  r.Shutdown();
}

TEST_F(SceneRendererDraw, AThousandCreaturesCostAHandfulOfDrawCalls) {
  for (int i = 0; i < 1000; ++i)
    Spawn(i % 3, {static_cast<float>(i % 40) * 0.6f - 12, 0, static_cast<float>(i / 40) * 0.6f});
  SceneRenderer r;
  ASSERT_TRUE(r.Init());
  r.Draw(kWidth, kHeight);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_LT(r.stats().draw_calls, 30);
  EXPECT_GE(r.gathered().figures().size(), 900u) << "most of the crowd is in view";
  EXPECT_GE(r.stats().instances, static_cast<int>(r.gathered().figures().size()));
  r.Shutdown();
}

TEST_F(SceneRendererDraw, FiguresAFewPixelsTallAreStillDrawn) {
  // Civilians (no ring) in a picture a sixteenth as tall: a few pixels a figure, no shadow, so
  // what they change in the picture is the light mesh alone.
  for (AgentController* c : creatures) c->gameObject().SetActive(false);
  std::vector<AgentController*> crowd;
  for (int i = 0; i < 400; ++i) {
    AgentController* c = BuildCreature({});
    c->Team = -1;
    c->transform().SetPosition(
        {static_cast<float>(i % 20) * 0.8f - 8, 0, static_cast<float>(i / 20) * 0.8f});
    crowd.push_back(c);
  }
  SceneRenderer r;
  ASSERT_TRUE(r.Init());
  r.Draw(kWidth / 16, kHeight / 16);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GE(r.gathered().figures(render::FigureDetail::Bare).size(), 300u);
  const std::vector<uint8_t> with = Pixels();
  for (AgentController* c : crowd) c->gameObject().SetActive(false);
  r.Draw(kWidth / 16, kHeight / 16);
  const std::vector<uint8_t> without = Pixels();
  int changed = 0;
  for (size_t i = 0; i < with.size(); i += 4)
    if (std::abs(with[i] - without[i]) + std::abs(with[i + 1] - without[i + 1]) +
            std::abs(with[i + 2] - without[i + 2]) >
        24)
      ++changed;
  EXPECT_GT(changed, 20) << "pixels the crowd covers";
  r.Shutdown();
}

}  // namespace
}  // namespace ht
