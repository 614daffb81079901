/*
 * Builds screen elements in layers: Widget makes a placed rectangle, FullScreen one stretched over
 * its parent, and the other builders put an image, a text or a button on one of these. Each
 * returns the object or component it made, so the caller can adjust it further or attach
 * listeners.
 */
#include "content/ui_builders.hpp"

namespace ht::scene_ui {

GameObject* Widget(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                   Vector2 size) {
  GameObject* o = GameObject::Create(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  rt->SetAnchor(anchor);
  // With the pivot equal to the anchor, the matching points of widget and parent meet at `pos`
  // zero: anchor {1, 1} and pos {-10, -10} leave the top right corner 10 units inside the
  // parent's.
  rt->pivot = anchor;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

GameObject* FullScreen(const std::string& name, Transform* parent) {
  GameObject* o = GameObject::Create(name, parent);
  o->AddComponent<RectTransform>()->Stretch();
  return o;
}

Image* Panel(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
             Color color, bool takesClicks) {
  auto* img = Widget(name, parent, anchor, pos, size)->AddComponent<Image>();
  img->color = color;
  img->raycastTarget = takesClicks;
  return img;
}

Text* Label(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
            const std::string& text, int fontSize, Color color, TextAnchor align) {
  auto* t = Widget(name, parent, anchor, pos, size)->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
  return t;
}

Text* Caption(Transform* parent, const std::string& text, int fontSize, Color color) {
  GameObject* o = FullScreen("Label", parent);
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = TextAnchor::MiddleCenter;
  return t;
}

Button* MakeButton(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                   Vector2 size, const std::string& text, Color color, int fontSize) {
  GameObject* o = Widget(name, parent, anchor, pos, size);
  o->AddComponent<Image>()->color = color;
  auto* b = o->AddComponent<Button>();
  // No colour is passed, so the caption stays white whatever the button's colour.
  Caption(&o->transform(), text, fontSize);
  return b;
}

}  // namespace ht::scene_ui
