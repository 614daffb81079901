#pragma once
// A one-line text field (the team name). A click focuses it; while focused it takes the text
// typed since the last frame, Backspace removes the last character, and Return — or a click
// anywhere else, or the field being switched off — ends the edit and reports the text.

#include <string>

#include "platform/ref.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_event.hpp"

namespace ht {

class InputField : public Selectable {
 public:
  /// Most characters (Unicode code points) the field holds; 0 for no limit.
  int characterLimit = 0;
  /// Shows the field's text; rewritten whenever the text changes.
  Ref<Text> textComponent;
  /// Shown (enabled) only while the field is empty.
  Ref<Graphic> placeholder;

  /// Each change of the text, by typing or SetText.
  UIEvent<std::string> onValueChanged;
  /// The text when an edit ends (Return, focus moving elsewhere, the field switched off).
  UIEvent<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  /// Replaces the text (malformed UTF-8 replaced, control characters dropped, cut to
  /// characterLimit); does not end an edit.
  void SetText(std::string text);

  bool isFocused() const;
  /// Gives the field the focus (taking it from any other field, which ends that edit).
  void ActivateInputField();
  /// Ends the edit, if this field has the focus.
  void DeactivateInputField();

  void Start() override;
  void OnDisable() override;
  void OnPointerClick() override { ActivateInputField(); }

  /// Applies one frame of typing: text typed (UTF-8; '\b' removes, '\r' or '\n' ends the edit)
  /// and whether Backspace and Return went down. Called by the UI system for the focused field.
  void ApplyTyping(const std::string& typed, bool backspace, bool submit);

 private:
  void Changed();
  std::string text_;
};

/// Code points in a UTF-8 string (continuation bytes are not counted).
size_t Utf8Length(const std::string& s);
/// Removes the last code point.
void Utf8PopBack(std::string& s);

}  // namespace ht
