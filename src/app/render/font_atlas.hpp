#pragma once
// A glyph atlas baked from a TrueType font with stb_truetype: one 8-bit coverage image, the
// metrics of each glyph, and a small opaque block so untextured shapes can share the texture
// (and with it the UI's single draw call). The atlas is CPU data only; the UI renderer uploads it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/text_layout.hpp"

namespace ht {

/// One baked glyph: its metrics (atlas pixels at the bake size) and where it lies in the atlas.
struct Glyph : GlyphMetrics {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  ///< texture coordinates, 0..1
};

class FontAtlas final : public FontMetrics {
 public:
  /// Pixel height the glyphs are baked at; text of any size scales them (bilinear, mipmapped).
  static constexpr float kBakeSize = 48;

  /// Bakes the font at `path`. On failure (missing or unreadable file, not a font) logs one
  /// error line and keeps an atlas that holds only the opaque block: shapes still draw, text
  /// does not.
  bool Load(const std::string& path);

  bool hasFont() const { return has_font_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

  /// Texture coordinates of a point inside the opaque block.
  float solidU() const { return solid_u_; }
  float solidV() const { return solid_v_; }

  /// Font-wide metrics at the bake size, pixels: ascent above the baseline (positive),
  /// descent below it (positive), and the baseline-to-baseline distance.
  float bakeSize() const override { return kBakeSize; }
  float ascent() const override { return ascent_; }
  float descent() const override { return descent_; }
  float lineHeight() const override { return line_height_; }

  /// The glyph for a code point; '?' for one the atlas lacks; null when there is no font.
  const Glyph* Find(char32_t codepoint) const override;

 private:
  void MakeSolidOnly();

  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0;
  float solid_u_ = 0, solid_v_ = 0;
  float ascent_ = 0, descent_ = 0, line_height_ = 0;
  bool has_font_ = false;
  std::vector<Glyph> latin_;        // code points 0..255 (control codes hold empty glyphs)
  std::vector<char32_t> extra_cp_;  // sorted
  std::vector<Glyph> extra_;
  std::vector<bool> latin_present_;
};

}  // namespace ht
