/*
 * Turns UTF-8 runs into positioned glyphs in three passes that share the pens and lines kept in
 * the output. The first pass decodes each run and gives every character a pen position and a line
 * number, the second derives line sizes from those pens, and the third aligns the block and emits
 * the visible glyphs and the caret. The order matters, since alignment needs the final widths and
 * heights. Pens stay in line order, which lets the last pass step through the lines once.
 */
#include "platform/ui/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace ht {

char32_t NextCodepoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  int extra = 0;
  char32_t cp = 0;
  if (b < 0x80) {
    ++i;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    cp = b & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // The last continuation byte sits at i + extra, so a three-byte lead at 4 needs a size of at
  // least 7.
  if (i + static_cast<size_t>(extra) >= s.size()) {  // cut short
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = byte(i + static_cast<size_t>(k));
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh on
      // the next call.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

float MeasureText(const FontMetrics& font, std::string_view utf8, float pixelSize) {
  float w = 0;
  const float s = pixelSize / font.bakeSize();
  // Each decode moves i on by at least one byte, even on malformed input, so the loop ends.
  for (size_t i = 0; i < utf8.size();)
    if (const GlyphMetrics* g = font.Find(NextCodepoint(utf8, i))) w += g->advance * s;
  return w;
}

void LayOutText(const FontMetrics& font, const std::vector<TextRun>& runs, const Rect& r,
                TextAnchor align, Vector2 scale, bool wrap, int baseSize, TextLayout& out) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<TextLayout::Pen>& pens = out.pens;
  std::vector<TextLayout::Line>& lines = out.line_info;
  out.glyphs.clear();
  pens.clear();
  const float bake = font.bakeSize();

  // 1. Pen positions along lines, breaking where a line runs out of room.
  int line = 0;
  float pen = 0;
  size_t lineStart = 0, lastSpace = kNone;
  for (const TextRun& run : runs) {
    const float sx = static_cast<float>(run.size) * scale.x / bake;
    const float sy = static_cast<float>(run.size) * scale.y / bake;
    for (size_t i = 0; i < run.text.size();) {
      const char32_t cp = NextCodepoint(run.text, i);
      if (cp == '\n') {
        // A break is kept as a pen without a glyph: it gives an otherwise empty line the height of
        // its run, while the space flag keeps it out of the width and the drawing.
        pens.push_back({nullptr, pen, 0, sx, sy, run.color, line, true});
        ++line;
        pen = 0;
        lineStart = pens.size();
        lastSpace = kNone;
        continue;
      }
      const GlyphMetrics* g = font.Find(cp);
      if (!g) continue;
      const float adv = g->advance * sx;
      const bool space = cp == ' ' || cp == '\t';
      // Spaces never start a new line; they may run past the edge. A line must already hold a pen
      // before it can break, so a glyph wider than the rectangle is still placed instead of
      // leaving an empty line before it.
      if (wrap && !space && r.width > 0 && pen + adv > r.width && pens.size() > lineStart) {
        // Break at the last space of the line, or before this glyph for one long word.
        const size_t from =
            (lastSpace != kNone && lastSpace >= lineStart) ? lastSpace + 1 : pens.size();
        // The pens after the space move down with their spacing kept: if the first is at 60 and
        // the pen at 95, the shift is 60 and the pen goes on from 35. With nothing to move, the
        // shift is the whole pen and the new line starts at 0.
        const float shift = from < pens.size() ? pens[from].x : pen;
        ++line;
        for (size_t k = from; k < pens.size(); ++k) {
          pens[k].x -= shift;
          pens[k].line = line;
        }
        pen -= shift;
        lineStart = from;
        lastSpace = kNone;
      }
      if (space) lastSpace = pens.size();
      pens.push_back({g, pen, adv, sx, sy, run.color, line, space});
      pen += adv;
    }
  }

  // 2. Each line as wide as its last visible glyph, as tall as its largest size.
  lines.assign(static_cast<size_t>(line) + 1, TextLayout::Line{});
  const float baseSy = static_cast<float>(baseSize) * scale.y / bake;
  for (const TextLayout::Pen& l : pens) {
    TextLayout::Line& ln = lines[static_cast<size_t>(l.line)];
    if (!l.space) ln.width = std::max(ln.width, l.x + l.advance);
    ln.ascent = std::max(ln.ascent, font.ascent() * l.sy);
    ln.descent = std::max(ln.descent, font.descent() * l.sy);
    ln.height = std::max(ln.height, font.lineHeight() * l.sy);
  }
  float block = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    TextLayout::Line& ln = lines[k];
    if (ln.height <= 0) {  // empty line: the text's own size
      ln.ascent = font.ascent() * baseSy;
      ln.descent = font.descent() * baseSy;
      ln.height = font.lineHeight() * baseSy;
    }
    // The last line counts without its line gap: two lines of height 20, ascent 14 and descent 4
    // make a block of 20 + 18 = 38.
    block += k + 1 < lines.size() ? ln.height : ln.ascent + ln.descent;
  }

  // 3. The block placed by its anchor. Baselines and line starts on whole pixels keep small
  //    text crisp.
  const float hf = HorizontalFraction(align), vf = VerticalFraction(align);
  float top = std::round(r.y + (r.height - block) * vf);
  size_t li = 0;
  // There is at least one line even when no run gave a pen, so index 0 is valid.
  float baseline = top + lines[0].ascent;
  float lineX = std::round(r.x + (r.width - lines[0].width) * hf);
  for (const TextLayout::Pen& l : pens) {
    while (li < static_cast<size_t>(l.line)) {
      top += lines[li].height;
      ++li;
      baseline = std::round(top + lines[li].ascent);
      lineX = std::round(r.x + (r.width - lines[li].width) * hf);
    }
    if (!l.glyph || l.space) continue;
    out.glyphs.push_back({l.glyph, lineX + l.x, baseline, l.sx, l.sy, l.color});
  }
  const size_t last = lines.size() - 1;
  // After a trailing line break the last line has no pens, so the loop above stops short of it;
  // the remaining heights are added here to put the caret on that line.
  while (li < last) {
    top += lines[li].height;
    ++li;
  }
  const TextLayout::Line& ln = lines[last];
  out.caret = {std::round(r.x + (r.width - ln.width) * hf) + ln.width + 1, std::round(top),
               std::max(1.0f, std::round(2 * scale.x)), ln.ascent + ln.descent};
  out.lines = static_cast<int>(lines.size());
}

}  // namespace ht
