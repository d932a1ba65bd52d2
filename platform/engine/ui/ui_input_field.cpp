/*
 * Holds the text of input fields and the one focus they share, kept as a handle in gFocused.
 * TypeText cleans the typed text and passes it to the focused field, whose Type edits a copy and
 * commits it through set_text, which clips, updates the text component and raises onValueChanged.
 * Focus ends through DeactivateInputField, which raises onEndEdit.
 */
#include "platform/engine/ui/ui_input_field.h"

#include "platform/engine/text/utf8.h"
#include "platform/engine/ui/ui_text.h"

namespace engine {
namespace UI {
namespace {

ObjectHandle gFocused;

// The first `limit` code points of valid UTF-8 text (all of it for 0).
std::string Clip(std::string text, int limit) {
  if (limit > 0) text.resize(text::ByteOffsetOfCodePoint(text, static_cast<size_t>(limit)));
  return text;
}

}  // namespace

InputField::~InputField() {
  if (Focused() == this) gFocused = {};
}

InputField* InputField::Focused() {
  return Object::ResolveAs<InputField>(gFocused);
}

Text* InputField::textComponent() const {
  return Object::ResolveAs<Text>(textComponent_);
}

void InputField::set_textComponent(Text* text) {
  textComponent_ = text ? text->handle() : ObjectHandle{};
  if (text) text->set_text(text_);
}

void InputField::set_characterLimit(int limit) {
  characterLimit_ = limit < 0 ? 0 : limit;
  // Trims existing text to the new limit; listeners hear of it only if something was cut.
  if (characterLimit_ > 0) set_text(text_);
}

void InputField::set_text(std::string text) {
  text = Clip(text::SanitizeUtf8(text), characterLimit_);
  // Compared after clipping: with limit 3 and text "abc", setting "abcd" raises nothing.
  if (text == text_) return;
  text_ = std::move(text);
  if (Text* shown = textComponent()) shown->set_text(text_);
  // Listeners see the field's text at the time of the event; one may set it again.
  const std::string now = text_;
  onValueChanged.Invoke(now);
}

void InputField::ActivateInputField() {
  if (!isActiveAndEnabled()) return;
  // The other field's onEndEdit runs before this one takes the focus.
  if (InputField* other = Focused(); other && other != this) other->DeactivateInputField();
  gFocused = handle();
}

void InputField::DeactivateInputField() {
  if (Focused() != this) return;
  // Released before the event, so a listener that deactivates the field again returns at once
  // instead of recursing.
  gFocused = {};
  const std::string now = text_;
  onEndEdit.Invoke(now);
}

void InputField::OnDisable() {
  DeactivateInputField();
}

bool InputField::TypeText(std::string_view typed) {
  InputField* field = Focused();
  if (!field) return false;
  field->Type(text::SanitizeUtf8(typed));
  return true;
}

void InputField::Type(std::string_view typed) {
  std::string text = text_;
  size_t run = 0;  // start of the plain characters not yet appended
  auto flush = [&](size_t upTo) {
    text.append(typed.substr(run, upTo - run));
    run = upTo + 1;
  };
  for (size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c == '\b') {
      flush(i);
      // Drops UTF-8 continuation bytes, then the lead byte below: for "é" (C3 A9), A9 goes here
      // and C3 after.
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
      if (!text.empty()) text.pop_back();
    } else if (c == '\n' || c == '\r') {
      flush(i);
      // Commits before ending the edit, so onValueChanged precedes onEndEdit. Typed text after the
      // line break is dropped.
      set_text(text);
      DeactivateInputField();
      return;
    }
  }
  flush(typed.size());
  set_text(text);
}

}  // namespace UI
}  // namespace engine
