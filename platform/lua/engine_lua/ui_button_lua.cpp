// Button as scripts see it. onClick reaches scripts as an event object:
// button.onClick:AddListener(fn), :RemoveListener(fn), :RemoveAllListeners(), :Invoke().
// Invoke runs the listeners only; a click (or button:Press()) runs the scene's calls first.
#include <memory>
#include <stdexcept>

#include "platform/engine/ui_button.h"
#include "platform/engine/ui_graphic.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using engine::UI::Button;

struct ButtonClickedEvent {
  engine::ObjectHandle button;

  Button::ClickEvent& Get() const {
    auto* b = engine::Object::ResolveAs<Button>(button);
    if (!b) throw std::runtime_error("Button.onClick: the button has been destroyed");
    return b->onClick;
  }
};

}  // namespace

void RegisterUIButton(State& state) {
  Class<ButtonClickedEvent>(state, "Engine", "ButtonClickedEvent")
      .Method("AddListener",
              [](ButtonClickedEvent* e, Function fn) {
                auto key = std::make_shared<Function>(fn);
                e->Get().AddListener([key] { key->Call(); }, key);
              })
      .Method("RemoveListener",
              [](ButtonClickedEvent* e, Function fn) {
                e->Get().RemoveFirstIf(
                    [&fn](void* key) { return *static_cast<Function*>(key) == fn; });
              })
      .Method("RemoveAllListeners", [](ButtonClickedEvent* e) { e->Get().RemoveAllListeners(); })
      .Method("Invoke", [](ButtonClickedEvent* e) { e->Get().Invoke(); });

  Class<Button, engine::Behaviour>(state, "Engine", "Button")
      .Property("interactable", &Button::interactable, &Button::set_interactable)
      .Property("targetGraphic", &Button::targetGraphic, &Button::set_targetGraphic)
      .Property("onClick", [](Button* b) { return ButtonClickedEvent{b->handle()}; })
      .Method("Press", &Button::Press);
  RegisterComponentType<Button>(state);
}

}  // namespace lua::engine_face
