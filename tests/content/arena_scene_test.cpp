/*
 * Builds the arena scene in a real engine and checks what comes out: navmesh, spawn and move
 * points, teams, collision layers, team names, a military post and the winner table. The fixture
 * loads the scene and runs a few frames, after which the tests read and change the game through
 * the GameManager and UIManager singletons and press buttons by their object names. Changes made
 * to the game manager take effect in the frames that a test runs afterwards, so the order of
 * setting, stepping and checking matters. The stored-name test does without the fixture because it
 * has to act before the first frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <tuple>

#include "arena/agent_controller.hpp"
#include "arena/disable_object_timer.hpp"
#include "arena/game_manager.hpp"
#include "arena/projectile_actor.hpp"
#include "arena_ui/player_score_cell.hpp"
#include "arena_ui/player_score_list.hpp"
#include "arena_ui/ui_manager.hpp"
#include "content/arena_creature.hpp"
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

using arena_content::kArenaTeams;
using arena_content::kCivilianLayer;
using arena_content::kFirstTeamLayer;
using arena_content::kMilitaryLayer;

// A fresh arena for each test, with the menu up and no round started. If SetUp fails its ASSERT,
// the test body is skipped, so the bodies can use gm without checking it.
class ArenaSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::SetSize(1280, 720);
    RegisterArenaScene(engine);
    engine.LoadScene("arena");
    // These frames let the first-frame work finish, such as loading the profile that settles the
    // team names.
    engine.RunFrames(5, 1.0f / 60);
    gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
  }
  // The screen size is static and outlives the engine, so it is put back for whichever test runs
  // next.
  void TearDown() override { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }

  LogCapture log;  // before the engine: it hears the scene being built
  Engine engine;
  GameManager* gm = nullptr;
};

TEST_F(ArenaSceneTest, LoadsWithoutErrorsAndBuildsTheNavmesh) {
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  // The count above already fails on an error; this loop adds the text of each one to the report.
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
  EXPECT_TRUE(NavigationSystem::Get().built());
  EXPECT_TRUE(log.Contains("Arena navmesh built in"));
  // The name field shows the profile's name (its own first frame must not wipe it).
  ASSERT_TRUE(UIManager::instance && UIManager::instance->NameTeam);
  EXPECT_EQ(UIManager::instance->NameTeam->text, gm->TeamSettings[0].Name);
  EXPECT_FALSE(gm->TeamSettings[0].Name.empty());
}

TEST_F(ArenaSceneTest, ATypedNameThatAnotherTeamBearsIsRefusedWithANoticeAndTheOldOneKept) {
  UIManager* hud = UIManager::instance.get();
  ASSERT_TRUE(hud->NameField && hud->NameTakenNotice);
  const std::string own = gm->TeamSettings[0].Name;
  std::string rival = gm->TeamSettings[2].Name;
  // Upper-cased so that the first attempt differs from the rival's name in case alone, while the
  // second is an exact match. The cast to unsigned char is needed because toupper is undefined for
  // negative values.
  for (char& c : rival) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& typed : {rival, gm->TeamSettings[kArenaTeams - 1].Name}) {
    hud->NameField->ActivateInputField();
    hud->NameField->SetText(typed);
    // Ending the edit is what submits the text, so the outcome can be checked straight after it
    // without running a frame.
    hud->NameField->DeactivateInputField();
    EXPECT_EQ(gm->TeamSettings[0].Name, own) << typed;
    EXPECT_EQ(hud->NameField->text(), own);
    EXPECT_TRUE(hud->NameTakenNotice->gameObject().activeSelf());
    EXPECT_EQ(engine.prefs().GetString("NameTeam", ""), "");
  }
  // A free name typed after two refusals must still go through, reaching both the team and the
  // stored preferences.
  hud->NameField->ActivateInputField();
  hud->NameField->SetText("Zed");
  hud->NameField->DeactivateInputField();
  EXPECT_EQ(gm->TeamSettings[0].Name, "Zed");
  EXPECT_EQ(engine.prefs().GetString("NameTeam", ""), "Zed");
}

TEST(ArenaSceneNames, AStoredNameThatAnotherTeamBearsIsMadeUniqueAtLoadThePlayerKeepingTheirs) {
  Engine engine;
  RegisterArenaScene(engine);
  engine.LoadScene("arena");
  GameManager* gm = GameManager::instance.get();
  const std::string rival = gm->TeamSettings[1].Name;
  // Stored after the load but before any frame has run, so that the profile finds it there when it
  // is read.
  engine.prefs().SetString("NameTeam", rival);
  gm->TeamSettings[3].Name = "rotters";  // as a stored team record might give it
  gm->TeamSettings[4].Name = "Rotters";
  engine.RunFrames(2, 1.0f / 60);  // the first frame loads the profile
  EXPECT_EQ(gm->TeamSettings[0].Name, rival);
  std::set<std::string> names;
  for (const auto& t : gm->TeamSettings) {
    std::string lower = t.Name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // insert reports false when the lower-cased name is already in the set, so "rotters" and
    // "Rotters" count as the same name and one of them must have been changed.
    EXPECT_TRUE(names.insert(lower).second) << t.Name;
    // A name altered to make it unique still has to fit in 16 characters.
    EXPECT_LE(t.Name.size(), 16u);
  }
}

TEST_F(ArenaSceneTest, TheWinnerTableShowsARowPerTeamInPlayAndKeepsItsControlsOnThePanel) {
  // Both values are set before Play is pressed. The round lasts 3 seconds and the test runs for 5,
  // which leaves time for the winner table to open.
  gm->TeamCount = 3;
  gm->TimeRound = 3;
  ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
  engine.RunFor(5, 1.0f / 60);
  ASSERT_TRUE(UIManager::instance->WinScene->activeInHierarchy());
  const auto& rows = UIManager::instance->Winnertable->playerScoreEntry;
  // The table holds a row for every possible team; with three in play, rows 0 to 2 are on and the
  // rest are off.
  ASSERT_EQ(rows.size(), static_cast<size_t>(kArenaTeams));
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i]->gameObject().activeInHierarchy(), i < 3) << "row " << i;
  const auto rectOf = [](const char* name) {
    return GameObject::Find(name)->GetComponent<RectTransform>()->GetScreenRect();
  };
  const Rect panel = rectOf("WinBack");
  for (const char* control : {"ButtonCollect", "ButtonCollectX2", "PlayerWinScore", "WinRow2"}) {
    const Rect r = rectOf(control);
    EXPECT_GE(r.x, panel.x) << control;
    EXPECT_GE(r.y, panel.y) << control;
    EXPECT_LE(r.x + r.width, panel.x + panel.width) << control;
    EXPECT_LE(r.y + r.height, panel.y + panel.height) << control;
  }
}

TEST_F(ArenaSceneTest, APostKeepsACreatureAtTheEdgeOfItsVolumeAndShootsAlongItsAim) {
  GameObject* post = gm->MilitaryObject.at(0).get();
  post->SetActive(true);
  // The point has to be the post's first child; under another name the pointer is null and the
  // test stops at the ASSERT.
  GameObject* point = post->transform().GetChild(0)->gameObject().name() == "MilitaryPoint"
                          ? &post->transform().GetChild(0)->gameObject()
                          : nullptr;
  ASSERT_NE(point, nullptr);
  auto* gun = point->GetComponent<projectileActor>();
  ASSERT_NE(gun, nullptr);
  // Just inside reach: the capture volume (3) overlaps the detection volume (12) by a little.
  AgentController* target = arena_content::BuildCreature({.name = "Target", .speed = 0});
  target->Team = 1;
  target->gameObject().set_layer(kFirstTeamLayer + 1);
  // The two volumes reach 3 + 12 = 15 units between centres, so at 14.6 sideways they overlap by
  // only about 0.4.
  const Vector3 at = point->transform().position() + Vector3{14.6f, -1, 0};
  target->transform().SetPosition(at);
  int taken = 0, mostBullets = 0;
  bool had = false;
  for (int i = 0; i < 60; ++i) {
    engine.Frame(1.0f / 60);
    // Counts changes from no target to a target. A gun that dropped and retook the creature would
    // count again each time.
    if (gun->Target && !had) ++taken;
    had = static_cast<bool>(gun->Target);
    int bullets = 0;
    engine.world().ForEachWithName("Bullet", [&](GameObject*) { ++bullets; });
    mostBullets = std::max(mostBullets, bullets);
  }
  EXPECT_EQ(taken, 1);        // taken once and kept, not taken and dropped every step
  // A bullet outlives the gap to the next shot by 0.15 s, so two can be in the air together and 4
  // leaves some room. Firing on every frame would leave about 36 alive (0.6 s at 60 frames a
  // second).
  EXPECT_LE(mostBullets, 4);  // one damaging shot every 0.45 s, each bullet living 0.6 s
  ASSERT_TRUE(gun->Target);
  const Transform& muzzle = gun->spawnLocator->transform();
  Vector3 aim = at - muzzle.position();
  // Height is dropped from both directions, so only the heading is compared and not the tilt
  // between muzzle and creature.
  aim.y = 0;
  Vector3 fwd = muzzle.forward();
  fwd.y = 0;
  // A dot product of 0.95 allows about 18 degrees between the barrel and the line to the target.
  EXPECT_GT(Vector3::Dot(aim.normalized(), fwd.normalized()), 0.95f);
}

TEST_F(ArenaSceneTest, SpawnAndMovePointsLieOnTheWalkableSurfaceAndConnect) {
  const auto& spawns = gm->PeopleSettings.PeopleSpawnPoint;
  const auto& moves = gm->PeopleSettings.PeopleMovePoint;
  EXPECT_GE(spawns.size(), 30u);
  EXPECT_GE(moves.size(), 50u);
  NavigationSystem& nav = NavigationSystem::Get();
  // A failing ASSERT in here leaves only the lambda, so the remaining points are still checked and
  // each bad one is named.
  auto onMesh = [&](const Ref<GameObject>& p) {
    const Vector3 at = p->transform().position();
    const auto hit = nav.SamplePosition(at, 2);
    ASSERT_TRUE(hit.has_value()) << p->name();
    EXPECT_LE(hit->distance, 0.5f) << p->name();
  };
  for (const auto& p : spawns) onMesh(p);
  for (const auto& p : moves) onMesh(p);

  // Opposite corners, across the central park, into a square and a park, and round the edge.
  const size_t n = moves.size();
  // The pairs are indexes into the move-point list, so they stand for the places named above only
  // as long as the scene lists its points in the same order.
  for (auto [a, b] :
       {std::pair<size_t, size_t>{0, n - 1}, {5, n - 3}, {n / 2, 10}, {n - 8, n - 13}, {3, 70}}) {
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath(moves[a]->transform().position(),
                                  moves[b]->transform().position(), path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete)
        << moves[a]->name() << " -> " << moves[b]->name();
  }
}

TEST_F(ArenaSceneTest, TeamsAreDistinctAndLeadersStandApart) {
  ASSERT_EQ(gm->TeamSettings.size(), static_cast<size_t>(kArenaTeams));
  EXPECT_EQ(gm->TeamCount, 6);
  // Sets drop duplicates, so two teams sharing a name, a layer or a colour would leave a set
  // smaller than the team list.
  std::set<std::string> names;
  std::set<int> layers;
  std::set<std::tuple<float, float, float>> colours;
  for (size_t i = 0; i < gm->TeamSettings.size(); ++i) {
    const auto& t = gm->TeamSettings[i];
    names.insert(t.Name);
    layers.insert(t.layer);
    colours.insert({t.ColorTeam.r, t.ColorTeam.g, t.ColorTeam.b});
    ASSERT_TRUE(t.TargetSpawn);
    EXPECT_EQ(t.TargetSpawn->Team, static_cast<int>(i)) << "a leader acts for its own team";
    EXPECT_TRUE(t.MetaInfos);
    EXPECT_FALSE(t.WalkTargets.empty());
    EXPECT_FALSE(t.TargetSpawn->gameObject().activeSelf()) << "leaders wait for the round";
  }
  EXPECT_EQ(names.size(), gm->TeamSettings.size());
  EXPECT_EQ(layers.size(), gm->TeamSettings.size());
  EXPECT_EQ(colours.size(), gm->TeamSettings.size());
  EXPECT_TRUE(gm->TeamSettings[0].TargetSpawn->PlayerControl);
  EXPECT_EQ(gm->TeamSettings[0].ZombieIndex, 1);
  // Compares each pair of leaders once, including teams that are not in play by default.
  for (size_t i = 0; i < gm->TeamSettings.size(); ++i)
    for (size_t j = i + 1; j < gm->TeamSettings.size(); ++j)
      EXPECT_GE(Vector3::Distance(gm->TeamSettings[i].TargetSpawn->transform().position(),
                                  gm->TeamSettings[j].TargetSpawn->transform().position()),
                40.0f)
          << i << " and " << j;
  // The score places must cover at least the teams in play, not every team in the list.
  EXPECT_GE(gm->TopPlacecScore.size(), static_cast<size_t>(gm->TeamCount));
  EXPECT_GE(gm->PeopleSettings.PeopleList.size(), 4u);
}

TEST_F(ArenaSceneTest, LayerMatrixSeparatesTeammatesAndCivilians) {
  PhysicsWorld& physics = PhysicsWorld::Get();
  for (int a = 0; a < kArenaTeams; ++a) {
    const int la = kFirstTeamLayer + a;
    // True means that the pair is ignored: members of one team pass through each other, while they
    // still collide with civilians, the military and other teams.
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(la, la));
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(la, kCivilianLayer));
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(la, kMilitaryLayer));
    for (int b = a + 1; b < kArenaTeams; ++b)
      EXPECT_FALSE(physics.GetIgnoreLayerCollision(la, kFirstTeamLayer + b));
  }
  EXPECT_TRUE(physics.GetIgnoreLayerCollision(kCivilianLayer, kCivilianLayer));
  EXPECT_TRUE(physics.GetIgnoreLayerCollision(kMilitaryLayer, kCivilianLayer));
}

TEST_F(ArenaSceneTest, PlayButtonStartsARoundWithCrowdsAndCivilians) {
  ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
  engine.RunFrames(3, 1.0f / 60);
  EXPECT_TRUE(gm->StartRound);
  // Only the first TeamCount teams take part; each must have a crowd and an active leader within
  // three frames of the click.
  for (int i = 0; i < gm->TeamCount; ++i) {
    const auto& t = gm->TeamSettings[static_cast<size_t>(i)];
    EXPECT_FALSE(t.ZombieList.empty()) << i;
    EXPECT_TRUE(t.TargetSpawn->gameObject().activeSelf()) << i;
  }
  // Teams beyond those in play stay off.
  EXPECT_FALSE(
      gm->TeamSettings[static_cast<size_t>(gm->TeamCount)].TargetSpawn->gameObject().activeSelf());
  // Play a few seconds: civilians appear on the streets, nothing logs an error.
  engine.RunFor(5);
  // Civilians arrive over time, so the list is checked only after the game has run for a while.
  EXPECT_FALSE(gm->PeopleSettings.PeopleListSum.empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace ht
