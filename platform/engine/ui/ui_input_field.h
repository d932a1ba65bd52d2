// A single-line text input field. Typed text reaches the focused field (one at a time) through
// TypeText, which the platform's keyboard, a window or a test injection calls: characters are
// appended up to characterLimit (code points, 0 = none), '\b' deletes the last character, and a
// line break ends the edit. Every change of the text, typed or set, raises onValueChanged with
// the new text; setting the same text again raises nothing. The field shows its text through
// its text component.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_event.h"
#include "platform/engine/ui/ui_event_system.h"

namespace engine {
namespace UI {

class Text;

// A click on the field (through the event system) gives it the focus.
class InputField : public Behaviour, public IPointerClickHandler {
 public:
  using StringEvent = Event<const std::string&>;

  ~InputField() override;
  std::string_view TypeName() const override { return "InputField"; }
  static void DeclareFields(FieldDeclaration<InputField>& d) {
    d.Value("text", &InputField::text, &InputField::set_text)
        .Value("characterLimit", &InputField::characterLimit, &InputField::set_characterLimit)
        .Reference(
            "textComponent", "Text", [](const InputField& f) { return f.textComponent_; },
            [](InputField& f, ObjectHandle h) { f.textComponent_ = h; });
  }

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  int characterLimit() const { return characterLimit_; }
  void set_characterLimit(int limit);
  Text* textComponent() const;
  void set_textComponent(Text* text);

  StringEvent onValueChanged;
  StringEvent onEndEdit;

  bool isFocused() const { return Focused() == this; }
  void ActivateInputField();
  void OnPointerClick(PointerEventData&) override { ActivateInputField(); }
  void DeactivateInputField();

  // The focused field, or null.
  static InputField* Focused();
  // Feeds typed text to the focused field; false when no field has focus.
  static bool TypeText(std::string_view typed);

 protected:
  void OnDisable() override;

 private:
  void Type(std::string_view typed);
  ObjectHandle textComponent_;
  std::string text_;
  int characterLimit_ = 0;
};

}  // namespace UI
}  // namespace engine
