// Text layout, headless: a made-up font whose every glyph is 5 bake pixels wide (at a bake size
// of 10), so positions can be worked out by hand.

#include "platform/ui/text_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ht {
namespace {

class BoxFont : public FontMetrics {
 public:
  float bakeSize() const override { return 10; }
  float ascent() const override { return 8; }
  float descent() const override { return 2; }
  float lineHeight() const override { return 12; }
  const GlyphMetrics* Find(char32_t cp) const override {
    if (cp < ' ') return nullptr;  // control codes draw nothing
    return cp == 0xFFFD ? &replacement_ : &box_;
  }
  const GlyphMetrics* replacement() const { return &replacement_; }

 private:
  GlyphMetrics box_{0, -8, 5, 2, 5};
  GlyphMetrics replacement_{0, -8, 5, 2, 5};
};

struct TextLayoutTest : ::testing::Test {
  BoxFont font;
  TextLayout out;
  /// Lays out one run of `size` reference pixels at scale 1 (so 10 is the bake size).
  void Lay(const std::string& text, Rect r, TextAnchor align = TextAnchor::UpperLeft,
           bool wrap = true, int size = 10) {
    LayOutText(font, {TextRun{text, Color::white(), size}}, r, align, {1, 1}, wrap, size, out);
  }
  std::vector<float> Xs() const {
    std::vector<float> x;
    for (const LaidGlyph& g : out.glyphs) x.push_back(g.x);
    return x;
  }
  std::vector<float> Baselines() const {
    std::vector<float> y;
    for (const LaidGlyph& g : out.glyphs) y.push_back(g.baseline);
    return y;
  }
};

TEST_F(TextLayoutTest, LinesBreakAtTheLastSpaceAndALongWordBreaksWhereItRunsOut) {
  // 30 pixels hold six glyphs: "ab cd" fits, "ef" goes to the next line; spaces are not drawn.
  Lay("ab cd ef", {0, 0, 30, 100});
  EXPECT_EQ(out.lines, 2);
  EXPECT_EQ(Xs(), (std::vector<float>{0, 5, 15, 20, 0, 5}));
  EXPECT_EQ(Baselines(), (std::vector<float>{8, 8, 8, 8, 20, 20}));

  Lay("abcdefghij", {0, 0, 30, 100});
  EXPECT_EQ(out.lines, 2);
  EXPECT_EQ(Xs(), (std::vector<float>{0, 5, 10, 15, 20, 25, 0, 5, 10, 15}));

  Lay("ab cd ef", {0, 0, 30, 100}, TextAnchor::UpperLeft, false);  // no wrapping: one line
  EXPECT_EQ(out.lines, 1);
  EXPECT_EQ(out.glyphs.back().x, 35);
  EXPECT_EQ(MeasureText(font, "ab cd ef", 10), 40);
  EXPECT_EQ(MeasureText(font,
                        "a\x01"
                        "b",
                        20),
            20)
      << "control codes take no room";
}

struct AnchorCase {
  const char* name;
  TextAnchor anchor;
  float first_x, first_baseline;
};

class TextLayoutAnchorTest : public TextLayoutTest,
                             public ::testing::WithParamInterface<AnchorCase> {};

// "abcd" is 20 wide, a block of one line 10 tall (ascent + descent) in a 100 × 50 box at (10, 20).
TEST_P(TextLayoutAnchorTest, TheBlockSitsWhereItsAnchorSays) {
  Lay("abcd", {10, 20, 100, 50}, GetParam().anchor);
  ASSERT_EQ(out.glyphs.size(), 4u);
  EXPECT_EQ(out.glyphs[0].x, GetParam().first_x);
  EXPECT_EQ(out.glyphs[0].baseline, GetParam().first_baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, TextLayoutAnchorTest,
    ::testing::Values(AnchorCase{"UpperLeft", TextAnchor::UpperLeft, 10, 28},
                      AnchorCase{"MiddleCenter", TextAnchor::MiddleCenter, 50, 48},
                      AnchorCase{"LowerRight", TextAnchor::LowerRight, 90, 68}),
    [](const ::testing::TestParamInfo<AnchorCase>& c) { return std::string(c.param.name); });

TEST_F(TextLayoutTest, NewlinesAndEmptyLinesKeepTheTextsSizeAndBigRunsMakeTheirLineTaller) {
  Lay("a\n\nb", {0, 0, 100, 100});
  EXPECT_EQ(out.lines, 3);
  EXPECT_EQ(Baselines(), (std::vector<float>{8, 32})) << "the empty line is 12 tall too";

  // A run twice the size: its line takes its ascent and height, the small glyphs share its
  // baseline.
  LayOutText(font,
             {TextRun{"a", Color::white(), 10}, TextRun{"B", {1, 0, 0, 1}, 20},
              TextRun{"\nc", Color::white(), 10}},
             {0, 0, 100, 100}, TextAnchor::UpperLeft, {1, 1}, true, 10, out);
  ASSERT_EQ(out.glyphs.size(), 3u);
  EXPECT_EQ(Baselines(), (std::vector<float>{16, 16, 32}));
  EXPECT_EQ(out.glyphs[1].x, 5);
  EXPECT_EQ(out.glyphs[1].sx, 2);
  EXPECT_EQ(out.glyphs[1].color, (Color{1, 0, 0, 1})) << "each glyph keeps its run's colour";
}

TEST_F(TextLayoutTest, TheCaretFollowsTheLastGlyphAndAnEmptyTextHasOneOfItsOwnSize) {
  Lay("ab", {0, 0, 100, 40}, TextAnchor::MiddleLeft);
  EXPECT_EQ(out.caret.x, 11);  // after 10 pixels of text, one pixel of room
  EXPECT_EQ(out.caret.y, 15);
  EXPECT_EQ(out.caret.height, 10);

  Lay("", {0, 0, 100, 40}, TextAnchor::MiddleLeft, true, 20);
  EXPECT_TRUE(out.glyphs.empty());
  EXPECT_EQ(out.lines, 1);
  EXPECT_EQ(out.caret.x, 1);
  EXPECT_EQ(out.caret.height, 20);
}

TEST_F(TextLayoutTest, MalformedUtf8ReadsAsReplacementCharactersAndNeverRunsPastTheText) {
  struct Case {
    std::string text;
    std::vector<char32_t> want;
  };
  const Case cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},               // two-byte é
      {"\xE2\x80\x94", {0x2014}},               // three-byte dash
      {"\xF0\x9F\x98\x80", {0x1F600}},          // four bytes
      {"\xC3", {0xFFFD}},                       // cut short
      {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},  // a bad continuation byte
      {"\xFF"
       "a",
       {0xFFFD, 'a'}},  // never a lead byte
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    for (size_t i = 0; i < c.text.size();) got.push_back(NextCodepoint(c.text, i));
    EXPECT_EQ(got, c.want) << c.text;
  }
  Lay("\xC3", {0, 0, 100, 40});
  ASSERT_EQ(out.glyphs.size(), 1u);
  EXPECT_EQ(out.glyphs[0].glyph, font.replacement());
}

}  // namespace
}  // namespace ht
