#pragma once
// Small builders for the scenes' screens: widgets placed in reference pixels (1280×720).

#include <string>

#include "platform/math.hpp"
#include "platform/ui/ui.hpp"

namespace ht::scene_ui {

/// An empty widget anchored (and pivoted) at `anchor` of its parent, so `pos` reads as a margin.
GameObject* Widget(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                   Vector2 size);
/// A widget filling its parent.
GameObject* FullScreen(const std::string& name, Transform* parent);
/// A coloured image; it lets clicks through unless `takesClicks`.
Image* Panel(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
             Color color, bool takesClicks = false);
Text* Label(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
            const std::string& text, int fontSize, Color color = Color::white(),
            TextAnchor align = TextAnchor::MiddleCenter);
/// A centred text filling its parent.
Text* Caption(Transform* parent, const std::string& text, int fontSize,
              Color color = Color::white());
/// A coloured button with a centred caption.
Button* MakeButton(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                   Vector2 size, const std::string& text, Color color, int fontSize = 26);

}  // namespace ht::scene_ui
