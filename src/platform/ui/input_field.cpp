/*
 * Holds the text of an editable field and mirrors it to its text component and placeholder.
 * SetText and ApplyTyping store the new text first and then call Changed, so listeners already see
 * it. Focus lives in the UISystem, which knows one focused field; the methods here only ask for it
 * or give it up.
 */
#include "platform/ui/input_field.hpp"

#include "platform/engine.hpp"
#include "platform/ui/ui_system.hpp"
#include "platform/utf8.hpp"

namespace ht {

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9, so only C3 counts.
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

void Utf8PopBack(std::string& s) {
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) return;  // reached the lead byte
  }
}

void InputField::SetText(std::string text) {
  // The text may come from a file: keep it one line of valid UTF-8 within the limit.
  text = PrintableLine(text, characterLimit > 0 ? static_cast<size_t>(characterLimit) : 0);
  // Unchanged text raises no event, so a listener that sets the same text again does not recurse.
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}

void InputField::Changed() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
  onValueChanged.Invoke(text_);
}

// Shows the initial text without invoking onValueChanged.
void InputField::Start() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
}

bool InputField::isFocused() const {
  return Engine::current().Service<UISystem>().focusedField() == this;
}

void InputField::ActivateInputField() { Engine::current().Service<UISystem>().Focus(this); }

void InputField::DeactivateInputField() {
  // Checked first so that another field's focus is left alone.
  if (isFocused()) Engine::current().Service<UISystem>().Focus(nullptr);
}

void InputField::OnDisable() { DeactivateInputField(); }

// Edits a copy and commits once, so a batch raises at most one event. With limit 3 and text "ab",
// typing "cd\b" adds c, refuses d and removes c; the text is unchanged and no event fires.
void InputField::ApplyTyping(const std::string& typed, bool backspace, bool submit) {
  std::string next = text_;
  size_t length = Utf8Length(next);
  bool end = false;
  for (size_t i = 0; i < typed.size() && !end;) {
    char32_t c = 0;
    const size_t n = DecodeUtf8(typed, i, c);
    if (n == 0) {  // a malformed byte is dropped, not stored
      ++i;
      continue;
    }
    if (c == '\b') {
      Utf8PopBack(next);
      if (length > 0) --length;
    } else if (c == '\r' || c == '\n') {
      // Ends the loop, so characters after the line break are dropped.
      end = true;
    } else if (!IsControl(c) &&
               (characterLimit <= 0 || length < static_cast<size_t>(characterLimit))) {
      next.append(typed, i, n);
      ++length;
    }
    i += n;
  }
  if (backspace) Utf8PopBack(next);
  if (next != text_) {
    text_ = std::move(next);
    Changed();
  }
  // Focus goes last, after listeners have received the final text.
  if (end || submit) DeactivateInputField();
}

}  // namespace ht
