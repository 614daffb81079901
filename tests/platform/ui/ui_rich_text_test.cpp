// Rich-text tags of UI and world texts: colours, sizes, nesting, and tags shown as written.

#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/world_text.hpp"

namespace ht {
namespace {

// Runs marked-up strings through ParseRichText and compares the styled runs that come back, then
// checks that Text and TextMesh apply tags through runs(). The base colour and size stand for text
// outside the tags. They differ from the tag values in the table, so a tag wrongly applied or
// dropped shows up.
constexpr Color kBase{0.2f, 0.2f, 0.2f, 1};
constexpr int kSize = 14;
const Color kRed = Color::FromBytes(255, 0, 0);

struct RichCase {
  const char* name;
  const char* text;
  std::vector<TextRun> runs;
};

TEST(UiRichText, ParsesTagsAndShowsBrokenOnesLiterally) {
  const Color scoreboardGreen = Color::FromBytes(0x81, 0xC1, 0x94, 0xFF);
  const Color halfGreen = Color::FromBytes(0, 255, 0, 0x80);
  const Color blue = Color::FromBytes(0, 0, 255);
  // Styles nest, so a close tag returns to the style around it. In the crossed case the colour's
  // close tag pairs with the outer open tag, which leaves the size tag inside without a partner,
  // and its close tag after the pair without one too; both stay as text.
  const RichCase cases[] = {
      {"plain", "Horde", {{"Horde", kBase, kSize}}},
      {"empty", "", {}},
      {"nested colour and size",
       "<color=#81C194FF><size=10>'s Zombie</size></color>",
       {{"'s Zombie", scoreboardGreen, 10}}},
      {"six digits, style returns after each close",
       "a<color=#FF0000>b<size=20>c</size>d</color>e",
       {{"a", kBase, kSize},
        {"b", kRed, kSize},
        {"c", kRed, 20},
        {"d", kRed, kSize},
        {"e", kBase, kSize}}},
      {"eight digits carry alpha", "<color=#00ff0080>x</color>", {{"x", halfGreen, kSize}}},
      {"colour name", "<color=red>r</color>", {{"r", kRed, kSize}}},
      {"unclosed tag", "<color=#FF0000>open", {{"<color=#FF0000>open", kBase, kSize}}},
      {"close without open", "shut</color>", {{"shut</color>", kBase, kSize}}},
      {"five hex digits", "<color=#12345>x</color>", {{"<color=#12345>x</color>", kBase, kSize}}},
      {"not hex", "<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>", kBase, kSize}}},
      {"size not a number", "<size=abc>x</size>", {{"<size=abc>x</size>", kBase, kSize}}},
      {"size zero", "<size=0>x</size>", {{"<size=0>x</size>", kBase, kSize}}},
      {"unknown tags", "<b>bold</b>", {{"<b>bold</b>", kBase, kSize}}},
      {"angle brackets in prose", "1 < 2 > 0 <", {{"1 < 2 > 0 <", kBase, kSize}}},
      {"unclosed inside a closed pair is literal in its style",
       "<size=12>a<color=#0000FF>b</size>c",
       {{"a<color=#0000FF>b", kBase, 12}, {"c", kBase, kSize}}},
      {"crossed pairs keep the outer one",
       "<color=#0000FF>x<size=9>y</color>z</size>",
       {{"x<size=9>y", blue, kSize}, {"z</size>", kBase, kSize}}},
      {"bracket inside a tag value",
       "<color=<color=#FF0000>>r</color>",
       {{"<color=", kBase, kSize}, {">r", kRed, kSize}}},
  };
  for (const RichCase& c : cases) {
    // Equality covers the number of runs too: a broken tag must stay joined to the text around it,
    // not form a run of its own.
    EXPECT_EQ(ParseRichText(c.text, kBase, kSize), c.runs) << c.name;
  }
}

TEST(UiRichText, WidgetsParseOnlyWithTheFlagAndFollowChanges) {
  Engine engine;
  GameObject* o = GameObject::Create("label");
  Text* text = o->AddComponent<Text>();
  text->text = "<size=30>big</size>";
  text->fontSize = 20;
  // An ASSERT, because indexing an empty vector on the next line would be undefined.
  ASSERT_EQ(text->runs().size(), 1u);
  EXPECT_EQ(text->runs()[0], (TextRun{"big", text->color, 30}));

  // The string itself is not assigned again; runs() has to notice the flag and return the text
  // whole, tags included.
  text->richText = false;
  EXPECT_EQ(text->runs()[0].text, "<size=30>big</size>");

  // A change of the base colour reaches text outside the tags on the next read.
  text->richText = true;
  text->text = "a<size=30>b</size>";
  text->color = Color::white();
  ASSERT_EQ(text->runs().size(), 2u);
  EXPECT_EQ(text->runs()[0], (TextRun{"a", Color::white(), 20}));

  // World text takes the same colour tag. No base colour is set here, so the red has to come from
  // the tag.
  TextMesh* mesh = o->AddComponent<TextMesh>();
  mesh->text = "<color=#FF0000>12</color>";
  ASSERT_EQ(mesh->runs().size(), 1u);
  EXPECT_EQ(mesh->runs()[0].color, kRed);
}

}  // namespace
}  // namespace ht
