// Canvas scaling and RectTransform layout, in reference and window pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui.hpp"
#include "platform/ui/ui_test_scene.hpp"

namespace ht {
namespace {

using ui_test::Widget;

// Checks where widgets land in the window and in what order they are drawn. The layout tests hang
// widgets from a canvas with a 1280 × 720 reference size and compare GetScreenRect with rectangles
// worked out by hand, to within 1e-3 on each field. Anchors, pivots and anchored positions count y
// upwards, while window rectangles count it down from the top, hence the sums that start from 720
// or 1080.
void ExpectRect(const Rect& got, Rect want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

// Windows shaped like the reference have equal ratios, 1920 / 1280 = 1080 / 720 = 1.5, so match
// cannot matter there. The 1280 × 1024 rows tell the ratios apart: match 0 takes the width's 1,
// match 1 the height's 1.422, and 0.5 gives about 1.193.
TEST(UiLayout, ScaleFactorFollowsWidthHeightOrBoth) {
  struct Case {
    Vector2 screen;
    float match;
    float want;
  } cases[] = {
      {{1280, 720}, 0.5f, 1},
      {{1920, 1080}, 0.5f, 1.5f},
      {{640, 360}, 0, 0.5f},
      {{1280, 1024}, 0, 1},
      {{1280, 1024}, 1, 1024.0f / 720},
      // Half way on a log scale: the geometric mean of the two ratios.
      {{1280, 1024}, 0.5f, std::sqrt(1024.0f / 720)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CanvasScaleFactor(c.screen, {1280, 720}, c.match), c.want, 1e-5f)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

class UiLayoutTest : public ui_test::CanvasTest {};

TEST_F(UiLayoutTest, AnchoredWidgetsScaleWithTheWindow) {
  // Top-right corner, 10 reference pixels in from both edges.
  GameObject* corner = Widget("corner", &canvas_->transform(), {1, 1}, {-10, -10}, {200, 50});
  // The offset places the pivot, here the top-right corner: the right edge is at 1280 − 10 = 1270,
  // so x = 1270 − 200 = 1070.
  corner->GetComponent<RectTransform>()->pivot = {1, 1};
  // A bar along the bottom edge, 20 in from each side, lifted by 20.
  GameObject* bar = Widget("bar", &canvas_->transform(), {0, 0}, {0, 20}, {-40, 60});
  auto* barRt = bar->GetComponent<RectTransform>();
  // The anchors now span the parent's width, and sizeDelta is added to that span: 1280 − 40 =
  // 1240. Vertically they coincide, so 60 is the plain height.
  barRt->anchorMax = {1, 0};
  barRt->pivot = {0.5f, 0};
  // A centred panel, and a child in the panel's lower-left corner.
  GameObject* panel = Widget("panel", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {400, 300});
  GameObject* child = Widget("child", &panel->transform(), {0, 0}, {0, 0}, {100, 50});
  child->GetComponent<RectTransform>()->pivot = {0, 0};

  const RectTransform& c = *corner->GetComponent<RectTransform>();
  const RectTransform& p = *panel->GetComponent<RectTransform>();
  const RectTransform& k = *child->GetComponent<RectTransform>();
  ExpectRect(c.GetScreenRect(), {1070, 10, 200, 50}, "corner 720p");
  ExpectRect(barRt->GetScreenRect(), {20, 720 - 20 - 60, 1240, 60}, "bar 720p");
  ExpectRect(p.GetScreenRect(), {440, 210, 400, 300}, "panel 720p");
  ExpectRect(k.GetScreenRect(), {440, 720 - 210 - 50, 100, 50}, "child 720p");

  // No frame runs between the resize and the reads, so the rectangles must come from the current
  // window size.
  Screen::SetSize(1920, 1080);  // scale 1.5
  ExpectRect(c.GetScreenRect(), {1920 - 15 - 300, 15, 300, 75}, "corner 1080p");
  ExpectRect(barRt->GetScreenRect(), {30, 1080 - 30 - 90, 1860, 90}, "bar 1080p");
  ExpectRect(p.GetScreenRect(), {660, 315, 600, 450}, "panel 1080p");
  ExpectRect(k.GetScreenRect(), {660, 1080 - 315 - 75, 150, 75}, "child 1080p");
}

TEST_F(UiLayoutTest, LocalScaleShrinksAboutThePivotAndEverythingBelow) {
  GameObject* panel = Widget("panel", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {400, 200});
  GameObject* child = Widget("child", &panel->transform(), {0, 1}, {0, 0}, {100, 100});
  child->GetComponent<RectTransform>()->pivot = {0, 1};
  // Unscaled, the panel would start at (440, 260). The child's own scale is untouched, so its 50 ×
  // 50 comes from the parent.
  panel->transform().SetLocalScale({0.5f, 0.5f, 1});
  // Centred 200 × 100 about the screen centre; the child, halved too, hangs from its top-left.
  ExpectRect(panel->GetComponent<RectTransform>()->GetScreenRect(), {540, 310, 200, 100}, "panel");
  ExpectRect(child->GetComponent<RectTransform>()->GetScreenRect(), {540, 310, 50, 50}, "child");
}

TEST_F(UiLayoutTest, ObjectsWithoutARectTransformPassTheirParentsRectangleOn) {
  GameObject* group = GameObject::Create("group", &canvas_->transform());
  // The pivot stays at the centre, which lands 50 in and 50 down from the canvas corner; taking
  // off half of 20 gives (40, 40).
  GameObject* w = Widget("w", &group->transform(), {0, 1}, {50, -50}, {20, 20});
  ExpectRect(w->GetComponent<RectTransform>()->GetScreenRect(), {40, 40, 20, 20}, "w");
}

TEST_F(UiLayoutTest, DrawListRunsParentsBeforeChildrenAndCanvasesBySortingOrder) {
  GameObject* overlay = GameObject::Create("Overlay");
  // The shade panel is created before the others, so its last place in the list comes from this
  // number, not from creation order.
  overlay->AddComponent<Canvas>()->sortingOrder = 5;
  ui_test::Panel("shade", &overlay->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  Image* back = ui_test::Panel("back", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  ui_test::Panel("icon", &back->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  // Two ways to drop out of the list: an inactive object here, a disabled component on an active
  // object below.
  ui_test::Panel("hidden", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10})
      ->gameObject()
      .SetActive(false);
  ui_test::Panel("front", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10})
      ->set_enabled(false);
  GameObject* label = Widget("label", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  label->AddComponent<Text>();

  std::vector<UIDrawItem> items;
  UISystem::Get().BuildDrawList(items);
  std::vector<std::string> names;
  for (const UIDrawItem& i : items) names.push_back(i.graphic->gameObject().name());
  EXPECT_EQ(names, (std::vector<std::string>{"back", "icon", "label", "shade"}));
}

}  // namespace
}  // namespace ht
