// The arena's edge markers in landscape, full-HD and portrait windows: each keeps clear of the
// round's controls and read-outs, of a drag's joystick ring and of the other markers, and a rival
// behind a building still gets one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/input.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

// How far a disc's centre is from a rectangle (0 inside it).
float DistanceToRect(Vector2 p, const Rect& r) {
  const float dx = std::fmax(std::fmax(r.xMin() - p.x, 0.0f), p.x - r.xMax());
  const float dy = std::fmax(std::fmax(r.yMin() - p.y, 0.0f), p.y - r.yMax());
  return std::hypot(dx, dy);
}

class ArenaMarkersTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    RegisterScenes(engine);
    engine.LoadScene("arena");
    Screen::SetSize(GetParam().first, GetParam().second);
    engine.RunFrames(3, 1.0 / 60);
    gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
    engine.RunFrames(10, 1.0 / 60);
    ASSERT_TRUE(gm->StartRound);
    camera = Camera::main();
    ASSERT_NE(camera, nullptr);
  }
  void TearDown() override { Log::SetStderrEnabled(true); }

  Vector2 screen() const {
    return {static_cast<float>(GetParam().first), static_cast<float>(GetParam().second)};
  }
  ScreenEdgeIndicator& marker(int team) {
    return *gm->TeamSettings[static_cast<size_t>(team)].MetaInfos->MetaInfos.HUDElement.get();
  }
  Transform& leader(int team) {
    return gm->TeamSettings[static_cast<size_t>(team)].TargetSpawn->transform();
  }
  // Where on the ground the camera sees the pixel (x right, y down from the top-left corner;
  // fractions of the window, so outside 0..1 is off the screen).
  Vector3 GroundAt(float fx, float fy) const {
    const Vector3 eye = camera->transform().position();
    const Vector3 p = camera->ScreenToWorldPoint({fx * screen().x, (1 - fy) * screen().y, 1});
    const Vector3 d = p - eye;
    return eye + d * (-eye.y / d.y);
  }
  Rect RectOf(const char* name) {
    GameObject* o = GameObject::Find(name);
    EXPECT_NE(o, nullptr) << name;
    if (!o) return {};
    Vector2 scale;
    return LayoutRectOf(*o, scale).ToScreen(screen().y);
  }

  Engine engine;
  GameManager* gm = nullptr;
  Camera* camera = nullptr;
};

TEST_P(ArenaMarkersTest, MarkersKeepClearOfTheControlsAndOfEachOther) {
  // Rivals off the screen toward the score list, the joystick, and two toward the same point.
  const Vector3 aims[] = {GroundAt(-0.6f, 0.3f), GroundAt(-0.6f, 0.85f), GroundAt(0.2f, 1.6f),
                          GroundAt(1.7f, 0.5f), GroundAt(1.7f, 0.52f)};
  for (int t = 1; t <= 5; ++t) leader(t).SetPosition(aims[t - 1]);
  UISystem::Get().UpdateIndicators();

  const char* controls[] = {"Scoreboard", "JoyStick",  "ButtonPause",
                            "TimerBack",  "KillsBack", "ZombieBack"};
  const float scale = UISystem::Get().referenceScale();
  std::vector<Vector2> shown;
  for (int t = 1; t <= 5; ++t) {
    const ScreenEdgeIndicator& m = marker(t);
    ASSERT_TRUE(m.visible()) << "team " << t;
    const Vector2 at = m.placement().position;
    const float r = m.footprintRadius * scale;
    EXPECT_TRUE(at.x >= r && at.y >= r && at.x <= screen().x - r && at.y <= screen().y - r)
        << "team " << t << " leaves the screen";
    for (const char* c : controls)
      EXPECT_GE(DistanceToRect(at, RectOf(c)), r - 0.01f) << "team " << t << " lies over " << c;
    for (size_t o = 0; o < shown.size(); ++o)
      EXPECT_GE((at - shown[o]).magnitude(), 2 * r - 0.01f)
          << "team " << t << " lies over team " << o + 1;
    shown.push_back(at);
  }
}

TEST_P(ArenaMarkersTest, AMarkerMakesWayForTheJoysticksDragRing) {
  // A drag that starts near the right edge draws its ring there.
  InputState& in = engine.input();
  const Vector2 origin{screen().x - 100, screen().y * 0.5f};
  in.ReportPointer(origin, true);
  engine.Frame(1.0 / 60);
  in.ReportPointer(origin + Vector2{-40, 0}, true);
  engine.Frame(1.0 / 60);
  const Joystick* stick = GameObject::Find("JoyStick")->GetComponent<Joystick>();
  ASSERT_TRUE(stick->dragging());

  leader(1).SetPosition(GroundAt(1.7f, 0.5f));
  UISystem::Get().UpdateIndicators();
  const float scale = UISystem::Get().referenceScale();
  const float ring = stick->dragRadius * scale * 1.42f;  // the knob sticks out of the ring
  ASSERT_TRUE(marker(1).visible());
  EXPECT_GE((marker(1).placement().position - origin).magnitude(),
            ring + marker(1).footprintRadius * scale - 0.01f);
  in.ReportPointer(origin, false);
}

TEST_P(ArenaMarkersTest, ARivalBehindABuildingGetsAMarker) {
  // A street spot on the screen that a tall building hides: on the line from the camera through
  // the building's middle, at chest height beyond it.
  std::vector<const NavMeshSource*> boxes;
  for (GameObject* o : engine.world().objects())
    if (const NavMeshSource* s = o->GetComponent<NavMeshSource>();
        s && s->kind == NavMeshSource::Kind::Obstacle)
      boxes.push_back(s);
  auto onAStreet = [&](Vector3 p) {
    return std::none_of(boxes.begin(), boxes.end(), [&](const NavMeshSource* b) {
      return std::fabs(p.x - b->center.x) < b->size.x / 2 + 0.5f &&
             std::fabs(p.z - b->center.z) < b->size.z / 2 + 0.5f;
    });
  };
  const Vector3 eye = camera->transform().position();
  Vector3 behind;
  bool found = false;
  for (const NavMeshSource* b : boxes)
    for (float fx : {-0.45f, -0.2f, 0.0f, 0.2f, 0.45f})
      for (float fz : {-0.45f, -0.2f, 0.0f, 0.2f, 0.45f})
        for (float fy : {0.3f, 0.6f, 0.9f}) {
          // A point inside the box; the sight line through it, at chest height beyond.
          const Vector3 in{b->center.x + fx * b->size.x, fy * b->size.y,
                           b->center.z + fz * b->size.z};
          if (found || b->size.y < 5 || in.y <= 1 || in.y >= eye.y) continue;
          const Vector3 chest = eye + (in - eye) * ((eye.y - 1) / (eye.y - in.y));
          const Vector3 p = camera->WorldToScreenPoint(chest);
          const bool inView = p.z > 0 && p.x > 0.05f * screen().x && p.x < 0.95f * screen().x &&
                              p.y > 0.05f * screen().y && p.y < 0.95f * screen().y;
          if (inView && onAStreet(chest)) behind = chest - Vector3{0, 1, 0}, found = true;
        }
  ASSERT_TRUE(found) << "no building in view";

  leader(1).SetPosition(leader(0).position() + Vector3{1, 0, 0});
  UISystem::Get().UpdateIndicators();
  EXPECT_FALSE(marker(1).visible()) << "a rival beside the player needs no marker";

  leader(1).SetPosition(behind);
  UISystem::Get().UpdateIndicators();
  EXPECT_TRUE(marker(1).visible()) << "a rival behind a building is out of sight";
  EXPECT_TRUE(marker(1).hidden());

  leader(0).SetPosition(behind);  // the camera stays where it was
  UISystem::Get().UpdateIndicators();
  EXPECT_FALSE(marker(0).visible()) << "the player's own leader gets no marker";
}

INSTANTIATE_TEST_SUITE_P(Windows, ArenaMarkersTest,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080},
                                           std::pair{720, 1280}),
                         [](const auto& param) {
                           return std::to_string(param.param.first) + "x" +
                                  std::to_string(param.param.second);
                         });

}  // namespace
}  // namespace ht
