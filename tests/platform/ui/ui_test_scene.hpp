#pragma once
// Small UI scenes for the UI tests: a canvas and widgets placed in reference pixels.

#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/ui.hpp"

namespace ht::ui_test {

/// A widget anchored at `anchor` of its parent, its pivot offset by `pos`, `size` big.
inline GameObject* Widget(const char* name, Transform* parent, Vector2 anchor, Vector2 pos,
                          Vector2 size) {
  GameObject* o = GameObject::Create(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  rt->SetAnchor(anchor);
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

/// A widget with an image that takes clicks.
inline Image* Panel(const char* name, Transform* parent, Vector2 anchor, Vector2 pos,
                    Vector2 size) {
  return Widget(name, parent, anchor, pos, size)->AddComponent<Image>();
}

/// A clickable button: an image and a Button on one object.
inline Button* MakeButton(const char* name, Transform* parent, Vector2 anchor, Vector2 pos,
                          Vector2 size) {
  GameObject* o = Widget(name, parent, anchor, pos, size);
  o->AddComponent<Image>();
  return o->AddComponent<Button>();
}

/// Keeps the process-wide screen size at the reference size for every test that changes it.
class ScreenSizeGuard {
 public:
  ScreenSizeGuard() { Screen::SetSize(1280, 720); }
  ~ScreenSizeGuard() { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }
};

/// An engine with a canvas at the reference screen size.
class CanvasTest : public ::testing::Test {
 protected:
  ScreenSizeGuard screen_;
  Engine engine_;
  GameObject* canvas_ = nullptr;
  void SetUp() override {
    canvas_ = GameObject::Create("Canvas");
    canvas_->AddComponent<Canvas>();
  }
};

}  // namespace ht::ui_test
