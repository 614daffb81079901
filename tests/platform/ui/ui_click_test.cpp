// Clicks on buttons: by point and by name, through covers, hidden objects and disabled buttons,
// and from the pointer as a window reports it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/log.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/ui_test_scene.hpp"

namespace ht {
namespace {

using ui_test::MakeButton;
using ui_test::Panel;

/// Stands in for a game component whose operation a button is bound to.
class Recorder : public Component {
 public:
  std::vector<int> got;
  void Take(int value) { got.push_back(value); }
};

/// A canvas with one button "Play" (200 × 80, centred at (640, 360)) bound to Recorder::Take(7).
class UiClickTest : public ::testing::Test {
 protected:
  ui_test::ScreenSizeGuard screen_;
  Engine engine_;
  GameObject* canvas_ = nullptr;
  Recorder* recorder_ = nullptr;
  Button* play_ = nullptr;
  const Vector2 centre_{640, 360};

  void SetUp() override {
    canvas_ = GameObject::Create("Canvas");
    canvas_->AddComponent<Canvas>();
    recorder_ = GameObject::Create("GameManager")->AddComponent<Recorder>();
    play_ = MakeButton("Play", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {200, 80});
    play_->onClick.AddListener(recorder_, &Recorder::Take, 7);
  }
  UISystem& ui() { return UISystem::Get(); }
};

TEST_F(UiClickTest, ClickOnAVisibleButtonRunsItsOperationWithItsArgument) {
  EXPECT_TRUE(ui().Click(centre_));
  EXPECT_EQ(recorder_->got, std::vector<int>{7});
  // Just inside the left edge, and just outside the right edge (540..740).
  EXPECT_TRUE(ui().Click({540, 360}));
  EXPECT_FALSE(ui().Click({740, 360}));
  EXPECT_EQ(recorder_->got, (std::vector<int>{7, 7}));
}

TEST_F(UiClickTest, LabelOnTheButtonDoesNotStopTheClick) {
  GameObject* label =
      ui_test::Widget("Label", &play_->transform(), {0.5f, 0.5f}, {0, 0}, {200, 80});
  label->AddComponent<Text>()->text = "PLAY";
  EXPECT_TRUE(ui().Click(centre_));
  // A label that is a raycast target still hands the click up to its button.
  label->GetComponent<Text>()->raycastTarget = true;
  EXPECT_TRUE(ui().Click(centre_));
  EXPECT_EQ(recorder_->got.size(), 2u);
}

// Each case builds its own scene (and engine), so this one runs without the fixture.
TEST(UiClick, HiddenCoveredOrDisabledButtonsDoNothing) {
  ui_test::ScreenSizeGuard screen;
  struct Case {
    const char* name;
    void (*arrange)(GameObject& canvas, Button& play);
  } cases[] = {
      {"button switched off", [](GameObject&, Button& b) { b.gameObject().SetActive(false); }},
      {"parent switched off", [](GameObject& c, Button&) { c.SetActive(false); }},
      {"button component off", [](GameObject&, Button& b) { b.set_enabled(false); }},
      {"not interactable", [](GameObject&, Button& b) { b.interactable = false; }},
      {"covered by a later sibling",
       [](GameObject& c, Button&) {
         Panel("Popup", &c.transform(), {0.5f, 0.5f}, {0, 0}, {400, 300});
       }},
      {"covered by a canvas drawn later",
       [](GameObject&, Button&) {
         GameObject* top = GameObject::Create("Top");
         top->AddComponent<Canvas>()->sortingOrder = 1;
         Panel("Shade", &top->transform(), {0.5f, 0.5f}, {0, 0}, {1280, 720});
       }},
  };
  for (const Case& c : cases) {
    Engine engine;
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    Recorder* rec = GameObject::Create("GameManager")->AddComponent<Recorder>();
    Button* play = MakeButton("Play", &canvas->transform(), {0.5f, 0.5f}, {0, 0}, {200, 80});
    play->onClick.AddListener(rec, &Recorder::Take, 7);
    c.arrange(*canvas, *play);
    EXPECT_FALSE(UISystem::Get().Click(Vector2{640, 360})) << c.name;
    EXPECT_FALSE(UISystem::Get().Click("Play")) << c.name;
    EXPECT_TRUE(rec->got.empty()) << c.name;
  }
}

TEST_F(UiClickTest, WhatDoesNotTakeClicksLetsThemThrough) {
  Image* cover = Panel("Glow", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {400, 300});
  cover->raycastTarget = false;
  EXPECT_TRUE(ui().Click(centre_));
  cover->raycastTarget = true;
  cover->gameObject().SetActive(false);
  EXPECT_TRUE(ui().Click(centre_));
  EXPECT_EQ(recorder_->got.size(), 2u);
  // A dialog's own image lies under the buttons on it.
  Image* dialog = Panel("Dialog", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {600, 400});
  Button* ok = MakeButton("Ok", &dialog->transform(), {0.5f, 0.5f}, {0, 0}, {100, 50});
  ok->onClick.AddListener(recorder_, &Recorder::Take, 3);
  EXPECT_TRUE(ui().Click(centre_));
  EXPECT_FALSE(ui().Click(Vector2{400, 200}));  // on the dialog, off its button
  EXPECT_EQ(recorder_->got, (std::vector<int>{7, 7, 3}));
}

TEST_F(UiClickTest, ClickByNameMatchesAClickAtTheButtonsCentre) {
  // Visible: both press it.
  EXPECT_TRUE(ui().Click("Play"));
  EXPECT_TRUE(ui().Click(centre_));
  EXPECT_EQ(recorder_->got, (std::vector<int>{7, 7}));

  // Moved to a corner: the name follows the button, the old point no longer hits it.
  play_->GetComponent<RectTransform>()->SetAnchor({0, 0});
  play_->GetComponent<RectTransform>()->anchoredPosition = {150, 100};
  EXPECT_FALSE(ui().Click(centre_));
  EXPECT_TRUE(ui().Click("Play"));
  EXPECT_TRUE(ui().Click(Vector2{150, 720 - 100}));
  EXPECT_EQ(recorder_->got.size(), 4u);

  // Covered by another button: a click at the centre presses the cover, the name presses nothing.
  Recorder* other = GameObject::Create("Other")->AddComponent<Recorder>();
  Button* cover = MakeButton("Close", &canvas_->transform(), {0, 0}, {150, 100}, {300, 300});
  cover->onClick.AddListener(other, &Recorder::Take, 1);
  EXPECT_FALSE(ui().Click("Play"));
  EXPECT_TRUE(other->got.empty());
  EXPECT_TRUE(ui().Click(Vector2{150, 620}));
  EXPECT_EQ(other->got, std::vector<int>{1});
  EXPECT_EQ(recorder_->got.size(), 4u);

  LogCapture log;
  EXPECT_FALSE(ui().Click("Nope"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "Nope"), 1);
}

TEST_F(UiClickTest, SeveralButtonsOfOneNamePressTheOneAClickReaches) {
  Recorder* second = GameObject::Create("Second")->AddComponent<Recorder>();
  Button* row = MakeButton("Play", &canvas_->transform(), {0.5f, 0.5f}, {0, 200}, {200, 80});
  row->onClick.AddListener(second, &Recorder::Take, 2);
  play_->gameObject().SetActive(false);
  EXPECT_TRUE(ui().Click("Play"));
  EXPECT_EQ(second->got, std::vector<int>{2});
  EXPECT_TRUE(recorder_->got.empty());
}

TEST_F(UiClickTest, RemovedTargetOfABoundOperationIsSkipped) {
  Destroy(&recorder_->gameObject());
  engine_.Frame(0.01);
  EXPECT_TRUE(ui().Click(centre_));  // the button took the click; nothing is left to run
  EXPECT_EQ(play_->onClick.size(), 0u);
}

TEST_F(UiClickTest, BoundComponentArgumentsArriveAsPointersWhileTheyLive) {
  struct Overlay : Component {};
  struct Skills : Component {
    std::vector<Overlay*> used;
    void btnRecover(Overlay* o) { used.push_back(o); }
  };
  Skills* skills = GameObject::Create("gameManage")->AddComponent<Skills>();
  Overlay* overlay = GameObject::Create("lock")->AddComponent<Overlay>();
  Button* recover = MakeButton("btnRecover", &canvas_->transform(), {0, 0}, {50, 50}, {100, 100});
  recover->onClick.AddListener(skills, &Skills::btnRecover, Ref<Overlay>(overlay));
  EXPECT_TRUE(ui().Click("btnRecover"));
  EXPECT_EQ(skills->used, std::vector<Overlay*>{overlay});
  Destroy(&overlay->gameObject());
  engine_.Frame(0.01);
  EXPECT_TRUE(ui().Click("btnRecover"));
  EXPECT_EQ(skills->used.size(), 1u);
}

TEST_F(UiClickTest, PointerPressAndReleaseOverTheButtonClicksOnce) {
  InputState& in = engine_.input();
  in.ReportPointer(centre_, false);
  engine_.Frame(0.01);
  EXPECT_EQ(play_->state(), ButtonState::Hover);

  in.ReportPointer(centre_, true);
  engine_.Frame(0.01);
  EXPECT_EQ(play_->state(), ButtonState::Pressed);
  EXPECT_TRUE(recorder_->got.empty());  // a click happens on release
  engine_.Frame(0.01);                  // held: still no click
  in.ReportPointer(centre_, false);
  engine_.Frame(0.01);
  EXPECT_EQ(recorder_->got, std::vector<int>{7});
  EXPECT_EQ(play_->state(), ButtonState::Hover);

  // Pressed on the button, dragged off and released elsewhere: no click.
  in.ReportPointer(centre_, true);
  engine_.Frame(0.01);
  in.ReportPointer({10, 10}, true);
  engine_.Frame(0.01);
  EXPECT_EQ(play_->state(), ButtonState::Normal);
  in.ReportPointer({10, 10}, false);
  engine_.Frame(0.01);
  EXPECT_EQ(recorder_->got.size(), 1u);

  // A tap between two frames still clicks.
  in.ReportPointer(centre_, true);
  in.ReportPointer(centre_, false);
  engine_.Frame(0.01);
  EXPECT_EQ(recorder_->got.size(), 2u);

  play_->interactable = false;
  EXPECT_EQ(play_->state(), ButtonState::Disabled);
  EXPECT_TRUE(ui().IsPointerOverUI());
}

}  // namespace
}  // namespace ht
