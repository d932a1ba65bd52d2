// Button, CanvasScaler and the layout groups as scripts see them. onClick reaches scripts as an
// event object: button.onClick:AddListener(fn), :RemoveListener(fn), :RemoveAllListeners(),
// :Invoke(). Invoke runs the listeners only; a click (or button:Press()) runs the scene's calls
// first.
#include <memory>
#include <stdexcept>

#include "platform/engine/ui/ui_button.h"
#include "platform/engine/ui/ui_canvas_scaler.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/ui/ui_layout_group.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using engine::UI::Button;

// Gives scripts access to buttons, canvas scaling and layout groups. An event object stores the
// handle of its button instead of a pointer, and its methods go through Get, which looks the
// button up again on every call. The listeners live in the button, so it does not matter which
// event object added them. Scaler setters store a value and apply it at once, while layout group
// setters store it and leave Apply to the script.
struct ButtonClickedEvent {
  engine::ObjectHandle button;

  // The reference points into the button itself, so it is good for immediate use but must not be
  // stored: the button may be gone by the next script call.
  Button::ClickEvent& Get() const {
    auto* b = engine::Object::ResolveAs<Button>(button);
    // Thrown instead of returning an empty event, so that a script holding an old event object
    // gets an error and not a silent no-op.
    if (!b) throw std::runtime_error("Button.onClick: the button has been destroyed");
    return b->onClick;
  }
};

}  // namespace

// Base classes are registered before the classes that name them, as with the layout groups at the
// end.
void RegisterUIButton(State& state) {
  Class<ButtonClickedEvent>(state, "Engine", "ButtonClickedEvent")
      .Method("AddListener",
              [](ButtonClickedEvent* e, Function fn) {
                // A lambda cannot be compared with another, so the function is kept in a shared
                // object that serves twice: the listener calls it, and the event keeps it as the
                // key by which RemoveListener finds the entry.
                auto key = std::make_shared<Function>(fn);
                e->Get().AddListener([key] { key->Call(); }, key);
              })
      .Method(
          "RemoveListener",
          [](ButtonClickedEvent* e, Function fn) {
            // The key arrives as a void pointer, and the cast is right because AddListener above
            // stores a Function there. Changing the key type in one place means changing it in the
            // other. Scripts should keep the function they added and pass that same one here.
            e->Get().RemoveFirstIf([&fn](void* key) { return *static_cast<Function*>(key) == fn; });
          })
      .Method("RemoveAllListeners", [](ButtonClickedEvent* e) { e->Get().RemoveAllListeners(); })
      .Method("Invoke", [](ButtonClickedEvent* e) { e->Get().Invoke(); });

  // onClick has a getter and no setter, so scripts can change the listeners but not replace the
  // event. Each read builds a new small event object from the handle.
  Class<Button, engine::Behaviour>(state, "Engine", "Button")
      .Property("interactable", &Button::interactable, &Button::set_interactable)
      .Property("targetGraphic", &Button::targetGraphic, &Button::set_targetGraphic)
      .Property("onClick", [](Button* b) { return ButtonClickedEvent{b->handle()}; })
      .Method("Press", &Button::Press);
  RegisterComponentType<Button>(state);

  using engine::UI::CanvasScaler;
  // The names come from the table in CanvasScaler, so they are maintained there.
  Enum(state, "Engine", "CanvasScalerScaleMode").Values(CanvasScaler::kScaleModeNames);
  // Each setter runs Apply by itself. A script that sets uiScaleMode, referenceResolution and
  // matchWidthOrHeight causes three runs, the first two with settings that are still partly old.
  Class<CanvasScaler, engine::Behaviour>(state, "Engine", "CanvasScaler")
      .Property(
          "uiScaleMode", [](CanvasScaler* c) { return c->uiScaleMode; },
          [](CanvasScaler* c, CanvasScaler::ScaleMode m) {
            c->uiScaleMode = m;
            // Apply has to follow the assignment, or it would work with the previous mode. The
            // other setters keep this order too.
            c->Apply();
          })
      .Property(
          "scaleFactor", [](CanvasScaler* c) { return c->scaleFactor; },
          [](CanvasScaler* c, float s) {
            c->scaleFactor = s;
            c->Apply();
          })
      .Property(
          "referenceResolution", [](CanvasScaler* c) { return c->referenceResolution; },
          [](CanvasScaler* c, engine::Vector2 r) {
            c->referenceResolution = r;
            c->Apply();
          })
      .Property(
          "matchWidthOrHeight", [](CanvasScaler* c) { return c->matchWidthOrHeight; },
          [](CanvasScaler* c, float m) {
            c->matchWidthOrHeight = m;
            c->Apply();
          });
  RegisterComponentType<CanvasScaler>(state);

  using engine::UI::HorizontalOrVerticalLayoutGroup;
  // The parameter is auto&& so that the lambda can take the temporary Class object passed to it
  // below.
  auto group = [](auto&& cls) {
    // These setters do not call Apply, so a script can change padding, spacing and alignment and
    // then call group:Apply() once for all of them.
    cls.Property(
           "padding", [](HorizontalOrVerticalLayoutGroup* g) { return g->padding; },
           [](HorizontalOrVerticalLayoutGroup* g, engine::Vector4 p) { g->padding = p; })
        .Property(
            "spacing", [](HorizontalOrVerticalLayoutGroup* g) { return g->spacing; },
            [](HorizontalOrVerticalLayoutGroup* g, float s) { g->spacing = s; })
        .Property(
            "childControlWidth",
            [](HorizontalOrVerticalLayoutGroup* g) { return g->childControlWidth; },
            [](HorizontalOrVerticalLayoutGroup* g, bool v) { g->childControlWidth = v; })
        .Property(
            "childControlHeight",
            [](HorizontalOrVerticalLayoutGroup* g) { return g->childControlHeight; },
            [](HorizontalOrVerticalLayoutGroup* g, bool v) { g->childControlHeight = v; })
        .Property(
            "childForceExpandWidth",
            [](HorizontalOrVerticalLayoutGroup* g) { return g->childForceExpandWidth; },
            [](HorizontalOrVerticalLayoutGroup* g, bool v) { g->childForceExpandWidth = v; })
        .Property(
            "childForceExpandHeight",
            [](HorizontalOrVerticalLayoutGroup* g) { return g->childForceExpandHeight; },
            [](HorizontalOrVerticalLayoutGroup* g, bool v) { g->childForceExpandHeight = v; })
        .Property(
            "childAlignment", [](HorizontalOrVerticalLayoutGroup* g) { return g->childAlignment; },
            [](HorizontalOrVerticalLayoutGroup* g, engine::TextAnchor a) { g->childAlignment = a; })
        .Method("Apply", &HorizontalOrVerticalLayoutGroup::Apply);
  };
  // The shared properties are bound once, on the base class.
  group(Class<HorizontalOrVerticalLayoutGroup, engine::Behaviour>(
      state, "Engine", "HorizontalOrVerticalLayoutGroup"));
  // The two concrete groups add no members; what scripts use on them comes from the base named
  // here.
  Class<engine::UI::HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup>(
      state, "Engine", "HorizontalLayoutGroup");
  Class<engine::UI::VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup>(state, "Engine",
                                                                          "VerticalLayoutGroup");
  // The concrete groups are registered as component types, their common base is not.
  RegisterComponentType<engine::UI::HorizontalLayoutGroup>(state);
  RegisterComponentType<engine::UI::VerticalLayoutGroup>(state);
}

}  // namespace lua::engine_face
