#include "platform/ui/input_field.hpp"

#include "platform/engine.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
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

namespace {

// Cuts `s` to at most `limit` code points (0: no limit).
void Truncate(std::string& s, int limit) {
  if (limit <= 0) return;
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (++count > static_cast<size_t>(limit)) {
      s.resize(i);
      return;
    }
  }
}

// Length in bytes of the UTF-8 sequence that starts with `lead`.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void InputField::SetText(std::string text) {
  Truncate(text, characterLimit);
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}

void InputField::Changed() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
  onValueChanged.Invoke(text_);
}

void InputField::Start() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
}

bool InputField::isFocused() const {
  return Engine::current().Service<UISystem>().focusedField() == this;
}

void InputField::ActivateInputField() { Engine::current().Service<UISystem>().Focus(this); }

void InputField::DeactivateInputField() {
  if (isFocused()) Engine::current().Service<UISystem>().Focus(nullptr);
}

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::ApplyTyping(const std::string& typed, bool backspace, bool submit) {
  std::string next = text_;
  bool end = false;
  for (size_t i = 0; i < typed.size() && !end;) {
    const unsigned char c = static_cast<unsigned char>(typed[i]);
    const size_t n = SequenceLength(c);
    if (c == '\b') {
      Utf8PopBack(next);
    } else if (c == '\r' || c == '\n') {
      end = true;
    } else if (c >= 0x20 && c != 0x7F &&
               (characterLimit <= 0 || Utf8Length(next) < static_cast<size_t>(characterLimit))) {
      next.append(typed, i, n);
    }
    i += n;
  }
  if (backspace) Utf8PopBack(next);
  if (next != text_) {
    text_ = std::move(next);
    Changed();
  }
  if (end || submit) DeactivateInputField();
}

}  // namespace ht
