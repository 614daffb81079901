#pragma once
// World-space text and sprites: plain data the renderer draws at their object's pose (billboard
// names and counters, the plus-one text, plates under the names).

#include <memory>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ui/rich_text.hpp"
#include "platform/ui/text.hpp"

namespace ht {

class TextMesh : public Component {
 public:
  std::string text;
  Color color = Color::white();
  /// World units per font pixel: the height of a line is fontSize × characterSize / 10.
  float characterSize = 1;
  int fontSize = 13;  ///< font pixels
  /// Which point of the text block sits at the object's position.
  TextAnchor anchor = TextAnchor::MiddleCenter;
  bool richText = true;

  const std::vector<TextRun>& runs() {
    if (!cache_) cache_ = std::make_unique<RichTextCache>();
    return cache_->Get(text, color, fontSize, richText);
  }

 private:
  // Made when first drawn: every crowd creature carries a label that a headless town never
  // draws, and most are never shown at all.
  std::unique_ptr<RichTextCache> cache_;
};

class SpriteRenderer : public Component {
 public:
  /// Sprite name, resolved by the renderer.
  std::string sprite;
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;
  /// Sprites draw in increasing order; equal orders by distance from the camera.
  int sortingOrder = 0;
};

}  // namespace ht
