// InputField as scripts see it. Its two events reach scripts as event objects:
// field.onValueChanged:AddListener(fn), :RemoveListener(fn), :RemoveAllListeners(), :Invoke(s).
// An event object names its field by handle, so one kept past the field's end fails cleanly.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/ui/ui_input_field.h"
#include "platform/engine/ui/ui_text.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using engine::UI::InputField;

// Lets scripts read and drive a text field and listen to its two text events. One event type
// serves both: it carries the field's handle and a flag that says which event is meant. Each
// method call resolves the handle again through Get and then works on the listeners stored in the
// field, so separate event objects for the same event see the same listeners.
struct InputFieldEvent {
  engine::ObjectHandle field;
  bool endEdit = false;

  // Throws if the handle no longer leads to an InputField. The returned reference points into the
  // field and should be used at once, not kept.
  InputField::StringEvent& Get() const {
    auto* f = engine::Object::ResolveAs<InputField>(field);
    if (!f) throw std::runtime_error("InputField event: the input field has been destroyed");
    // Both events have the same type, so the choice yields a reference to the real member and not
    // a copy; listeners added to a copy would be lost.
    return endEdit ? f->onEndEdit : f->onValueChanged;
  }
};

}  // namespace

void RegisterUIInputField(State& state) {
  // GetPersistentEventCount reports the event's listenerCount() as an int.
  Class<InputFieldEvent>(state, "Engine", "InputFieldEvent")
      .Method("AddListener",
              [](InputFieldEvent* e, Function fn) {
                // The shared function is both what the listener calls and the key that identifies
                // it for RemoveListener.
                auto key = std::make_shared<Function>(fn);
                e->Get().AddListener([key](const std::string& s) { key->Call(s); }, key);
              })
      .Method(
          "RemoveListener",
          [](InputFieldEvent* e, Function fn) {
            // The cast depends on AddListener having stored a Function as the key, so the two must
            // change together.
            e->Get().RemoveFirstIf([&fn](void* key) { return *static_cast<Function*>(key) == fn; });
          })
      .Method("RemoveAllListeners", [](InputFieldEvent* e) { e->Get().RemoveAllListeners(); })
      .Method("Invoke", [](InputFieldEvent* e, std::string s) { e->Get().Invoke(s); })
      .Method("GetPersistentEventCount",
              [](InputFieldEvent* e) { return static_cast<int>(e->Get().listenerCount()); });

  // Both event properties lack a setter, and isFocused does too: focus is changed through the two
  // methods at the end.
  Class<InputField, engine::Behaviour>(state, "Engine", "InputField")
      .Property("text", &InputField::text,
                [](InputField* f, std::string s) { f->set_text(std::move(s)); })
      .Property("characterLimit", &InputField::characterLimit, &InputField::set_characterLimit)
      .Property("textComponent", &InputField::textComponent, &InputField::set_textComponent)
      .Property("isFocused", &InputField::isFocused)
      .Property("onValueChanged",
                [](InputField* f) {
                  // The flag picks the event in Get: false leads to onValueChanged, true to
                  // onEndEdit.
                  return InputFieldEvent{f->handle(), false};
                })
      .Property("onEndEdit",
                [](InputField* f) {
                  return InputFieldEvent{f->handle(), true};
                })
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField);
  RegisterComponentType<InputField>(state);
}

}  // namespace lua::engine_face
