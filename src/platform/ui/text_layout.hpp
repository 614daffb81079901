#pragma once
// Text layout: rich-text runs to glyph positions in a rectangle, with line breaks at spaces (or
// inside a word too long for a line), line heights from the largest size on each line, and the
// block aligned by its anchor. It needs only a font's metrics, so it runs headless; the front end
// rasterises the glyphs it places.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math.hpp"
#include "platform/ui/rect.hpp"
#include "platform/ui/rich_text.hpp"
#include "platform/ui/text.hpp"

namespace ht {

/// One glyph at the font's bake size, pixels: the quad's corners from the pen on the baseline
/// (y down) and the pen's step.
struct GlyphMetrics {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float advance = 0;
};

/// What layout needs of a font.
class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  /// Pixel height the metrics are given at.
  virtual float bakeSize() const = 0;
  /// Above the baseline, below it (both positive) and baseline to baseline, bake pixels.
  virtual float ascent() const = 0;
  virtual float descent() const = 0;
  virtual float lineHeight() const = 0;
  /// The glyph for a code point (a stand-in for one the font lacks); null when it draws nothing.
  virtual const GlyphMetrics* Find(char32_t codepoint) const = 0;
};

/// One glyph placed for drawing.
struct LaidGlyph {
  const GlyphMetrics* glyph;
  float x, baseline;  ///< pen position, pixels (y down)
  float sx, sy;       ///< bake pixels to pixels
  Color color;
};

/// A laid-out text. Keeps its storage between layouts.
struct TextLayout {
  std::vector<LaidGlyph> glyphs;  ///< spaces and line breaks left out
  /// Where an edit caret goes: after the last glyph of the last line, as tall as that line.
  Rect caret;
  int lines = 0;

  // Working storage.
  struct Pen {
    const GlyphMetrics* glyph;
    float x;  // from the line start, pixels
    float advance;
    float sx, sy;
    Color color;
    int line;
    bool space;
  };
  struct Line {
    float width = 0, ascent = 0, height = 0, descent = 0;
  };
  std::vector<Pen> pens;
  std::vector<Line> line_info;
};

/// Lays `runs` out in `r` (pixels, y down; a zero-size rect anchors the block at its corner).
/// `scale` turns the runs' reference sizes into pixels; `wrap` breaks lines wider than r;
/// `baseSize` sizes an empty line (and the caret of an empty text).
void LayOutText(const FontMetrics& font, const std::vector<TextRun>& runs, const Rect& r,
                TextAnchor align, Vector2 scale, bool wrap, int baseSize, TextLayout& out);

/// Width of a single line of UTF-8 text at `pixelSize`, pixels.
float MeasureText(const FontMetrics& font, std::string_view utf8, float pixelSize);

/// Decodes the next UTF-8 code point at `i` and advances `i`; a malformed byte reads as
/// U+FFFD and is skipped alone.
char32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace ht
