// Sliders, fill amounts, input fields, the immediate-mode GUI pass and screen-edge markers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/ui_test_scene.hpp"

namespace ht {
namespace {

// Drives the controls as a game would and reads the results back. Values are set directly or typed
// through the engine's input state, which the fields pick up on the next Frame; clicks go straight
// to the UISystem and act at once. The fixture supplies an engine and a canvas at 1280 × 720,
// while the plain edge-placement tests call free functions and need neither. Screen positions
// count y from the top, but projected points count it from the bottom.
class UiWidgetsTest : public ui_test::CanvasTest {};

TEST_F(UiWidgetsTest, SliderClampsItsValueAndReportsOnlyChanges) {
  Slider* s = GameObject::Create("lifeSlider")->AddComponent<Slider>();
  std::vector<float> seen;
  s->onValueChanged.AddListener([&seen](float v) { seen.push_back(v); });
  s->set_value(0.7f);
  s->set_value(1.5f);
  EXPECT_EQ(s->value(), 1.0f);
  s->set_value(1.0f);  // unchanged: no report
  s->set_value(-3);
  EXPECT_EQ(s->value(), 0.0f);
  // NaN compares unequal even to itself, so a bare test for change would report it. The list must
  // stay at three entries.
  s->set_value(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(seen, (std::vector<float>{0.7f, 1.0f, 0.0f}));

  // The maximum goes up first: with the old maximum of 1, a minimum of 2 would turn the range
  // inside out.
  s->set_maxValue(10);
  s->set_minValue(2);  // the value is pulled up into the new range
  EXPECT_EQ(s->value(), 2.0f);
  // Half way along 2 to 10: 2 + 0.5 × 8 = 6.
  s->set_normalizedValue(0.5f);
  EXPECT_EQ(s->value(), 6.0f);
  EXPECT_EQ(s->normalizedValue(), 0.5f);
  s->wholeNumbers = true;
  // Rounds to the nearest whole number; cutting off the fraction would give 6.
  s->set_value(6.6f);
  EXPECT_EQ(s->value(), 7.0f);
}

TEST_F(UiWidgetsTest, SliderFillFollowsTheValue) {
  GameObject* o =
      ui_test::Widget("speedSlider", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {200, 20});
  Slider* s = o->AddComponent<Slider>();
  // The fill starts with no size, so the 60 × 20 read below comes from the slider: 0.3 of its 200
  // width, at its full height, from its left edge at 640 − 100 = 540.
  GameObject* fill = ui_test::Widget("Fill", &o->transform(), {0, 0}, {0, 0}, {0, 0});
  fill->AddComponent<Image>();
  s->fillRect = fill->GetComponent<RectTransform>();
  s->set_value(0.3f);  // a level of 3 shown as 3 × 0.1
  const Rect r = s->fillRect->GetScreenRect();
  EXPECT_NEAR(r.x, 540, 1e-3f);
  EXPECT_NEAR(r.width, 60, 1e-3f);
  EXPECT_NEAR(r.height, 20, 1e-3f);
}

TEST_F(UiWidgetsTest, FillAmountClampsAndCutsTheDrawnPart) {
  Image* bar = GameObject::Create("ProgresBarScore")->AddComponent<Image>();
  EXPECT_EQ(bar->fillAmount(), 1.0f);
  const struct {
    float set, want;
  } cases[] = {{0.25f, 0.25f},
               {40.0f / 150, 40.0f / 150},
               {1.5f, 1},
               {-0.2f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 1}};
  // NaN needs its own care: it fails both comparisons of an ordinary clamp and would pass through,
  // but here it has to end as 0.
  for (const auto& c : cases) {
    bar->set_fillAmount(c.set);
    EXPECT_EQ(bar->fillAmount(), c.want) << c.set;
  }
  const Rect r{100, 50, 200, 40};
  bar->set_fillAmount(0.25f);
  const Rect left = bar->FilledRect(r);
  EXPECT_EQ(left.x, 100);
  EXPECT_EQ(left.width, 50);
  // The kept quarter is 50 wide and now ends at the right edge: 100 + 200 − 50 = 250.
  bar->fillOrigin = Image::FillOrigin::Right;
  EXPECT_EQ(bar->FilledRect(r).x, 250);
  bar->fillMethod = Image::FillMethod::Vertical;
  bar->fillOrigin = Image::FillOrigin::Bottom;
  const Rect up = bar->FilledRect(r);
  EXPECT_EQ(up.y, 80);  // the lower quarter of 50..90
  EXPECT_EQ(up.height, 10);
}

TEST_F(UiWidgetsTest, InputFieldTakesTypingWhileFocusedAndReportsOnReturn) {
  GameObject* o =
      ui_test::Widget("NameTeam", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {300, 50});
  o->AddComponent<Image>();
  InputField* field = o->AddComponent<InputField>();
  Text* shown = ui_test::Widget("Text", &o->transform(), {0.5f, 0.5f}, {0, 0}, {300, 50})
                    ->AddComponent<Text>();
  field->textComponent = shown;
  field->characterLimit = 6;
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&ended](std::string s) { ended.push_back(s); });
  InputState& in = engine_.input();

  // Text reported without focus is dropped, not saved up: it must not turn up after the click
  // below either.
  in.ReportText("ignored");  // not focused yet
  engine_.Frame(0.01);
  EXPECT_EQ(field->text(), "");

  EXPECT_TRUE(UISystem::Get().Click("NameTeam"));
  EXPECT_TRUE(field->isFocused());
  in.ReportText("Zé Horde!");  // cut at six code points, é being two bytes
  engine_.Frame(0.01);
  EXPECT_EQ(field->text(), "Zé Hor");
  EXPECT_EQ(shown->text, "Zé Hor");

  in.ReportKey(Key::Backspace, true);
  engine_.Frame(0.01);
  in.ReportKey(Key::Backspace, false);
  // Four code points go in all, one for the key and three for the characters: r, o, H and the
  // space, which leaves two.
  in.ReportText("\b\b\b");  // with the key: four removed
  engine_.Frame(0.01);
  EXPECT_EQ(field->text(), "Zé");
  EXPECT_TRUE(ended.empty());

  in.ReportText("d");
  // Letter and Return arrive in the same frame; the letter has to be taken in before the edit
  // ends, or the report would lack it.
  in.ReportKey(Key::Return, true);
  engine_.Frame(0.01);
  EXPECT_EQ(ended, std::vector<std::string>{"Zéd"});
  EXPECT_FALSE(field->isFocused());
  in.ReportKey(Key::Return, false);
  in.ReportText("x");
  engine_.Frame(0.01);
  EXPECT_EQ(field->text(), "Zéd");
  EXPECT_EQ(ended.size(), 1u);
}

TEST_F(UiWidgetsTest, ClickingElsewhereOrHidingTheFieldEndsTheEdit) {
  GameObject* o =
      ui_test::Widget("NameTeam", &canvas_->transform(), {0.5f, 1}, {0, -50}, {300, 50});
  o->AddComponent<Image>();
  InputField* field = o->AddComponent<InputField>();
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&ended](std::string s) { ended.push_back(s); });

  field->ActivateInputField();
  engine_.input().ReportText("Ann");
  engine_.Frame(0.01);
  // The field covers x 490 to 790 and y 25 to 75, far from this point. Click returns false as it
  // hits nothing, yet still ends the edit.
  EXPECT_FALSE(UISystem::Get().Click(Vector2{10, 700}));  // empty space
  EXPECT_EQ(ended, std::vector<std::string>{"Ann"});

  field->ActivateInputField();
  // Hiding the field reports at once, without a frame, and does so even though the text is the
  // same as last time.
  o->SetActive(false);
  EXPECT_EQ(ended, (std::vector<std::string>{"Ann", "Ann"}));
  EXPECT_EQ(UISystem::Get().focusedField(), nullptr);
}

// Draws a full-width bar and then a half-width one at the same place, so the order of the calls
// decides which one shows on top.
class Bar : public Component {
 public:
  bool show = true;
  void OnGUI() override {
    if (!show) return;
    GUI::DrawTexture({10, 20, 50, 5}, "blood_black");
    GUI::DrawTexture({10, 20, 25, 5}, "blood_green");
  }
};

TEST_F(UiWidgetsTest, GuiPassHoldsTheFramesDrawCallsInOrder) {
  Bar* bar = GameObject::Create("unit")->AddComponent<Bar>();
  UISystem& ui = UISystem::Get();
  for (int frame = 0; frame < 3; ++frame) {
    engine_.Frame(0.01);
    ASSERT_EQ(ui.guiDraws().size(), 2u);  // each frame's own calls, never piling up
    EXPECT_EQ(ui.guiDraws()[0].texture, "blood_black");
    EXPECT_EQ(ui.guiDraws()[1].texture, "blood_green");
    EXPECT_EQ(ui.guiDraws()[1].rect.width, 25);
  }
  // With no calls made, the list must still be emptied, or the last frame's bars would stay.
  bar->show = false;
  engine_.Frame(0.01);
  EXPECT_TRUE(ui.guiDraws().empty());
}

// The inset edge runs from 40 to 1240 across and from the top inset to 680 down. A target outside
// is pulled along its line from the screen centre until it meets that edge. For the corner case
// the offset is (−3840, 3600); the top limits it first, as 320 / 3600 is less than 600 / 3840, so
// x = 640 − 341.3 = 298.7. Angles run anticlockwise from the right. A negative depth mirrors the
// point through the centre.
TEST(UiEdgeIndicator, PlacesOffScreenTargetsOnTheInsetEdge) {
  const Vector2 screen{1280, 720};
  const float m = 40;
  struct Case {
    const char* name;
    Vector3 projected;
    float top;  // inset of the top edge
    bool onScreen;
    Vector2 position;  // y from the top
    float angle;
  } cases[] = {
      {"on screen",
       {1000, 600, 5},
       m,
       true,
       {1000, 120},
       std::atan2(240.0f, 360.0f) * Mathf::Rad2Deg},
      {"right", {2000, 360, 5}, m, false, {1240, 360}, 0},
      {"above", {640, 2000, 5}, m, false, {640, 40}, 90},
      {"up-left corner way out",
       {-3200, 3960, 5},
       m,
       false,
       {640 - 3840 * 320.0f / 3600, 40},
       std::atan2(3600.0f, -3840.0f) * Mathf::Rad2Deg},
      {"behind, mirrored to the left", {2000, 360, -5}, m, false, {40, 360}, 180},
      {"dead behind points down", {640, 360, -5}, m, false, {640, 680}, -90},
      {"above, under a HUD bar", {640, 2000, 5}, 110, false, {640, 110}, 90},
      {"up-left, under a HUD bar",
       {-3200, 3960, 5},
       110,
       false,
       {640 - 3840 * 250.0f / 3600, 110},
       std::atan2(3600.0f, -3840.0f) * Mathf::Rad2Deg},
      {"below, a HUD bar changes nothing", {640, -2000, 5}, 110, false, {640, 680}, -90},
  };
  for (const Case& c : cases) {
    const EdgePlacement p = PlaceOnScreenEdge(c.projected, screen, m, c.top);
    EXPECT_EQ(p.onScreen, c.onScreen) << c.name;
    EXPECT_NEAR(p.position.x, c.position.x, 1e-2f) << c.name;
    EXPECT_NEAR(p.position.y, c.position.y, 1e-2f) << c.name;
    EXPECT_NEAR(p.angle, c.angle, 1e-3f) << c.name;
  }
}

TEST_F(UiWidgetsTest, EdgeIndicatorShowsOnlyWhileItsTargetIsOffScreen) {
  GameObject* cam = GameObject::Create("Main Camera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>();  // at the origin, looking along +z
  GameObject* leader = GameObject::Create("leader");
  leader->transform().SetPosition({0, 0, 10});
  ScreenEdgeIndicator* marker =
      GameObject::Create("HUDElement")->AddComponent<ScreenEdgeIndicator>();
  marker->target = &leader->transform();
  marker->label = "12";

  // The target projects to the screen centre. The placement is kept up to date even while the
  // marker is not visible.
  engine_.Frame(0.01);
  EXPECT_FALSE(marker->visible());
  EXPECT_NEAR(marker->placement().position.x, 640, 1e-2f);

  leader->transform().SetPosition({100, 0, 10});
  engine_.Frame(0.01);
  EXPECT_TRUE(marker->visible());
  EXPECT_NEAR(marker->placement().position.x, 1240, 1e-2f);
  EXPECT_NEAR(marker->placement().position.y, 360, 1e-2f);

  // The marker was given this object's transform and the test never clears it, so the marker has
  // to cope with a target that goes away.
  Destroy(leader);
  engine_.Frame(0.01);
  engine_.Frame(0.01);
  EXPECT_FALSE(marker->visible());
}

// A marker needs its radius of 36 clear of rectangles and 72 between centres. The score list spans
// y 100 to 268, so from y = 200 the way down to 304 is 104 long and the way up to 64 is 136; down
// wins. In the corner case, going left along the top costs 62, and going round the corner costs
// 82.
TEST(UiEdgeIndicator, SlidesAlongTheEdgeToTheNearestFreePlace) {
  const EdgeLoop loop{{1280, 720}, 40, 40};
  const float r = 36;
  const Rect scoreList{20, 100, 320, 168};
  struct Case {
    const char* name;
    Vector2 at;
    std::vector<Rect> keepOut;
    std::vector<EdgeDisc> others;
    Vector2 expected;
  } cases[] = {
      {"free stays", {1240, 360}, {scoreList}, {{{1240, 200}, r}}, {1240, 360}},
      {"off the score list, the short way", {40, 200}, {scoreList}, {}, {40, 268 + r}},
      {"beside a marker already there", {1240, 370}, {}, {{{1240, 360}, r}}, {1240, 360 + 2 * r}},
      {"round a marker in the corner, the short way",
       {1230, 40},
       {},
       {{{1240, 40}, r}},
       {1240 - 2 * r, 40}},
      {"past both", {40, 280}, {scoreList}, {{{40, 268 + r}, r}}, {40, 268 + 3 * r}},
      {"nowhere free: left where it was", {300, 40}, {{0, 0, 1280, 720}}, {}, {300, 40}},
  };
  // One scratch serves all cases, so anything left over from an earlier search would spoil a later
  // result.
  EdgeClearScratch scratch;
  for (const Case& c : cases) {
    const Vector2 p = ClearOnScreenEdge(c.at, loop, r, c.keepOut, c.others, scratch);
    EXPECT_NEAR(p.x, c.expected.x, 0.05f) << c.name;
    EXPECT_NEAR(p.y, c.expected.y, 0.05f) << c.name;
  }
}

TEST_F(UiWidgetsTest, EdgeIndicatorShowsForATargetBehindATallObstacle) {
  GameObject* cam = GameObject::Create("Main Camera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>();  // at the origin, looking along +z
  GameObject* leader = GameObject::Create("leader");
  leader->transform().SetPosition({0, 0, 10});
  ScreenEdgeIndicator* marker =
      GameObject::Create("HUDElement")->AddComponent<ScreenEdgeIndicator>();
  marker->target = &leader->transform();
  marker->occluderMinHeight = 4;
  auto box = [](Vector3 centre, Vector3 size, NavMeshSource::Kind kind) {
    auto* s = GameObject::Create("box")->AddComponent<NavMeshSource>();
    s->kind = kind;
    s->center = centre;
    s->size = size;
    return s;
  };
  // Hide nothing: a box round the camera, one too low, the ground, one off the line of sight.
  box({0, 0, 0}, {6, 6, 6}, NavMeshSource::Kind::Obstacle);
  // Height 3 is under the marker's minimum of 4, though the box stands right in the line of sight.
  box({0, 0, 5}, {4, 3, 1}, NavMeshSource::Kind::Obstacle);
  box({0, 0, 5}, {40, 10, 1}, NavMeshSource::Kind::Ground);
  box({5, 0, 5}, {2, 10, 1}, NavMeshSource::Kind::Obstacle);
  engine_.Frame(0.01);
  EXPECT_FALSE(marker->visible());

  // Same place and footprint as the low box, but 10 tall: height alone makes the difference.
  NavMeshSource* wall = box({0, 0, 5}, {4, 10, 1}, NavMeshSource::Kind::Obstacle);
  engine_.Frame(0.01);
  EXPECT_TRUE(marker->visible());
  EXPECT_TRUE(marker->hidden());
  EXPECT_NEAR(marker->placement().position.y, 680, 1e-2f);  // dead ahead: the bottom edge

  // Switching the wall off must bring the target back into view, so an inactive source no longer
  // counts as an obstacle.
  wall->gameObject().SetActive(false);
  engine_.Frame(0.01);
  EXPECT_FALSE(marker->visible());
}

}  // namespace
}  // namespace ht
