#pragma once
// Inline rich-text tags of UI and world-space texts: <color=#RRGGBB>, <color=#RRGGBBAA>,
// <color=name> and <size=N>, closed by </color> and </size>, nested in any depth.
// A tag that is malformed, never closed, or closed without having been opened is shown as
// literal text; parsing never fails.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math.hpp"

namespace ht {

/// A stretch of text drawn in one colour and one size.
struct TextRun {
  std::string text;
  Color color;
  int size = 0;  ///< font size in reference pixels
  bool operator==(const TextRun&) const = default;
};

/// Splits `text` into runs; text outside every tag takes `baseColor` and `baseSize`.
/// Adjacent characters with the same style share one run; empty runs are left out.
void ParseRichText(std::string_view text, Color baseColor, int baseSize, std::vector<TextRun>& out);
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, int baseSize);

/// Reads "#RRGGBB" or "#RRGGBBAA" (hex digits in either case) or one of the colour names the
/// tag accepts ("red", "white", ...). False when `value` is neither.
bool ParseTagColor(std::string_view value, Color& out);

/// Parsed runs of a text, redone only when the text or its base style changes, so a widget
/// that is drawn every frame parses once per change.
class RichTextCache {
 public:
  const std::vector<TextRun>& Get(const std::string& text, Color color, int size, bool rich);

 private:
  std::vector<TextRun> runs_;
  std::string text_;
  Color color_;
  int size_ = -1;
  bool rich_ = false;
  bool valid_ = false;
};

}  // namespace ht
