/*
 * Bakes a font file into one single-channel image and maps codepoints to glyph boxes in it. Load
 * first falls back to a small opaque image, so after a failure solid areas can still be sampled
 * while Find returns null. On success the glyphs take the first rows and an opaque block the rows
 * after them, so text and plain fills can share one texture. Latin-1 is found by direct index, the
 * extra characters by binary search.
 */
#include "app/render/font_atlas.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/log.hpp"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace ht {
namespace {

constexpr int kAtlasWidth = 1024;
constexpr int kGlyphRows = 1024;  // rows the packer may use
constexpr int kSolidRows = 16;    // below them: the opaque block
constexpr int kPadding = 4;       // keeps mip levels 0..2 from bleeding between glyphs
constexpr char32_t kFirstLatin = 32, kLastLatin = 255;

// Beyond Latin-1: dashes, quotes, bullet, ellipsis, euro, arrows, triangles, star, tick.
constexpr char32_t kExtraCodepoints[] = {
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC,
    0x2190, 0x2191, 0x2192, 0x2193, 0x25B2, 0x25BC, 0x2605, 0x2713, 0xFFFD,
};

// Texture coordinates are fractions of the whole image, solid rows included: row 520 of 1040 gives
// v = 0.5. The x0 to y1 offsets stay in pixels at the bake size, relative to the pen position.
Glyph FromPacked(const stbtt_packedchar& p) {
  const float w = kAtlasWidth, h = kGlyphRows + kSolidRows;
  Glyph g;
  g.u0 = p.x0 / w;
  g.v0 = p.y0 / h;
  g.u1 = p.x1 / w;
  g.v1 = p.y1 / h;
  g.x0 = p.xoff;
  g.y0 = p.yoff;
  g.x1 = p.xoff2;
  g.y1 = p.yoff2;
  g.advance = p.xadvance;
  return g;
}

}  // namespace

void FontAtlas::MakeSolidOnly() {
  width_ = 4;
  height_ = 4;
  pixels_.assign(16, 255);
  solid_u_ = 0.5f;
  solid_v_ = 0.5f;
  has_font_ = false;
  latin_.clear();
  latin_present_.clear();
  extra_.clear();
  extra_cp_.clear();
}

bool FontAtlas::Load(const std::string& path) {
  MakeSolidOnly();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("Font {} could not be opened; text will not be drawn", path);
    return false;
  }
  // Both info and the packer read from this buffer, so it has to live until Load returns.
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (data.empty() || stbtt_GetNumberOfFonts(data.data()) < 1 ||
      !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    Log::Error("Font {} is not a TrueType font; text will not be drawn", path);
    return false;
  }

  std::vector<int> extras;
  // Glyph index 0 means the font lacks the character; such extras are left out and Find falls back
  // for them.
  for (char32_t cp : kExtraCodepoints)
    if (stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) != 0)
      extras.push_back(static_cast<int>(cp));

  const int rows = kGlyphRows + kSolidRows;
  std::vector<uint8_t> pixels(static_cast<size_t>(kAtlasWidth) * rows, 0);
  std::vector<stbtt_packedchar> latin(kLastLatin - kFirstLatin + 1), extra(extras.size());
  // Zeroed so the first range's codepoint array stays null, which makes stb_truetype count up from
  // the first codepoint instead.
  stbtt_pack_range ranges[2] = {};
  ranges[0].font_size = kBakeSize;
  ranges[0].first_unicode_codepoint_in_range = static_cast<int>(kFirstLatin);
  ranges[0].num_chars = static_cast<int>(latin.size());
  ranges[0].chardata_for_range = latin.data();
  ranges[1].font_size = kBakeSize;
  ranges[1].array_of_unicode_codepoints = extras.data();
  ranges[1].num_chars = static_cast<int>(extras.size());
  ranges[1].chardata_for_range = extra.data();

  stbtt_pack_context pack;
  bool ok = stbtt_PackBegin(&pack, pixels.data(), kAtlasWidth, kGlyphRows, kAtlasWidth, kPadding,
                            nullptr) != 0;
  if (ok) {
    stbtt_PackSetOversampling(&pack, 1, 1);
    ok = stbtt_PackFontRanges(&pack, data.data(), 0, ranges, extras.empty() ? 1 : 2) != 0;
    stbtt_PackEnd(&pack);
  }
  if (!ok) {
    Log::Error("Font {} did not fit its glyph atlas; text will not be drawn", path);
    return false;
  }

  // Opaque block in the reserved rows, sampled at its centre.
  for (int y = kGlyphRows + 1; y < rows - 1; ++y)
    for (int x = 1; x < kSolidRows - 1; ++x) pixels[static_cast<size_t>(y) * kAtlasWidth + x] = 255;
  // The centre is texel (8, 1032), with opaque texels from 1 to 14 across and 1025 to 1038 down,
  // so filtering around it meets only 255.
  solid_u_ = (kSolidRows * 0.5f) / kAtlasWidth;
  solid_v_ = (kGlyphRows + kSolidRows * 0.5f) / static_cast<float>(rows);

  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
  ascent_ = static_cast<float>(asc) * scale;
  // The font's descent is negative below the baseline and is stored as a positive distance. With
  // ascent 1600, descent -400, gap 0 and scale 0.02, the results are 32, 8 and a line height of
  // 40.
  descent_ = static_cast<float>(-desc) * scale;
  line_height_ = static_cast<float>(asc - desc + gap) * scale;

  latin_.assign(kLastLatin + 1, Glyph{});
  latin_present_.assign(kLastLatin + 1, false);
  for (size_t k = 0; k < latin.size(); ++k) {
    const char32_t cp = kFirstLatin + static_cast<char32_t>(k);
    latin_[cp] = FromPacked(latin[k]);
    // The packed data does not tell whether the font really has the character, so that is recorded
    // separately for Find.
    latin_present_[cp] = stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) != 0;
  }
  // Kept sorted for the binary search in Find.
  std::vector<size_t> order(extras.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorts indices rather than the codepoints themselves, so each codepoint stays paired with its
  // packed box.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return extras[a] < extras[b]; });
  for (size_t k : order) {
    extra_cp_.push_back(static_cast<char32_t>(extras[k]));
    extra_.push_back(FromPacked(extra[k]));
  }

  pixels_ = std::move(pixels);
  width_ = kAtlasWidth;
  height_ = rows;
  has_font_ = true;
  return true;
}

// The pointer refers into the atlas's own vectors, so loading again invalidates it.
const Glyph* FontAtlas::Find(char32_t cp) const {
  if (!has_font_) return nullptr;
  if (cp <= kLastLatin) {
    if (cp >= kFirstLatin && latin_present_[cp]) return &latin_[cp];
    if (cp < kFirstLatin) return nullptr;  // control codes draw nothing
  } else {
    auto it = std::lower_bound(extra_cp_.begin(), extra_cp_.end(), cp);
    if (it != extra_cp_.end() && *it == cp)
      return &extra_[static_cast<size_t>(it - extra_cp_.begin())];
  }
  // Reached by characters the font or the extras list lacks: a missing 233 shows as a question
  // mark instead of vanishing.
  return &latin_['?'];
}

}  // namespace ht
