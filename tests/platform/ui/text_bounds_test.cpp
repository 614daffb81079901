// Text from outside (files, the keyboard): malformed UTF-8, control characters, length bounds.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui_test_scene.hpp"
#include "platform/utf8.hpp"

namespace ht {
namespace {

// Checks how outside text is cleaned, first by PrintableLine and then through an InputField.
// Control characters vanish and limits count characters, not bytes. Malformed bytes become U+FFFD
// in PrintableLine and SetText, but are dropped when they arrive as typed text.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Test, PrintableLineReplacesMalformedBytesDropsControlsAndKeepsTheBound) {
  struct Case {
    const char* what;
    std::string in;
    size_t bound;
    std::string out;
  };
  // A bound of 0 means no limit. Each malformed byte yields its own U+FFFD, so the three-byte
  // surrogate gives three. Literals are split after a hex escape where the next letter would be
  // read as another hex digit.
  const Case cases[] = {
      {"plain", "Zé Horde 🧟", 0, "Zé Horde 🧟"},
      {"stray continuation byte", "a\x80z", 0, "a" + kBad + "z"},
      {"lead byte cut short", "a\xE2\x82", 0, "a" + kBad + kBad},
      {"overlong slash", "\xC0\xAF", 0, kBad + kBad},
      {"surrogate", "\xED\xA0\x80", 0, kBad + kBad + kBad},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, kBad + kBad + kBad + kBad},
      {"C0, DEL and C1 controls",
       "\x1b[2Ja\x7f\xC2\x9B"
       "b\r\n",
       0, "[2Jab"},
      {"bound in characters, not bytes", std::string(20, 'e') + "\xC3\xA9", 21,
       std::string(20, 'e') + "é"},
      {"bound cuts multibyte text whole", "éééé", 3, "ééé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintableLine(c.in, c.bound), c.out);
  }
}

class TextInputTest : public ui_test::CanvasTest {};

TEST_F(TextInputTest, TheFieldTakesOnlyWellFormedPrintableTextUpToItsLimit) {
  GameObject* o =
      ui_test::Widget("NameTeam", &canvas_->transform(), {0.5f, 0.5f}, {0, 0}, {300, 50});
  o->AddComponent<Image>();
  InputField* field = o->AddComponent<InputField>();
  field->characterLimit = 5;
  field->ActivateInputField();
  engine_.input().ReportText(
      "A\xFF\xC3"
      "B\xC2\x9B\x1b"
      "C\xE2\x82");
  engine_.Frame(0.01);
  EXPECT_EQ(field->text(), "ABC");
  engine_.input().ReportText("déjà vu");
  engine_.Frame(0.01);
  EXPECT_EQ(field->text(), "ABCdé");

  // Text set from a file is held to the same rules.
  field->SetText("Zed\x1b[0m\xFF!!!!");
  // The escape byte is dropped without using up the limit, so the five characters are Z, e, d, [
  // and 0; the malformed byte lies past the cut.
  EXPECT_EQ(field->text(), "Zed[0");
  field->SetText("\xC0\xAF");
  EXPECT_EQ(field->text(), kBad + kBad);
}

}  // namespace
}  // namespace ht
