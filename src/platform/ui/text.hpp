#pragma once
// UI text on a canvas, and the alignment shared with world-space text.

#include <string>
#include <vector>

#include "platform/ui/graphic.hpp"
#include "platform/ui/rich_text.hpp"

namespace ht {

/// Where a text sits inside its rectangle (or, for world-space text, around its position).
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

/// Horizontal part of an anchor: 0 left, 0.5 centre, 1 right.
float HorizontalFraction(TextAnchor a);
/// Vertical part of an anchor, from the top: 0 upper, 0.5 middle, 1 lower.
float VerticalFraction(TextAnchor a);

class Text : public Graphic {
 public:
  Text() {
    color = Color(0.196f, 0.196f, 0.196f, 1);
    // Labels let clicks through to what lies under them; a label on a button still reaches it
    // through the button's own image.
    raycastTarget = false;
  }

  std::string text;
  int fontSize = 14;  ///< reference pixels
  TextAnchor alignment = TextAnchor::UpperLeft;
  /// Reads <color> and <size> tags; off, the tags are shown as written.
  bool richText = true;

  /// The runs to draw, parsed once per change of text, colour, size or the rich-text flag.
  const std::vector<TextRun>& runs() { return cache_.Get(text, color, fontSize, richText); }

 private:
  RichTextCache cache_;
};

}  // namespace ht
