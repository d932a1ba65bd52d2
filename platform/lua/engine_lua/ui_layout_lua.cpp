// LayoutElement and ContentSizeFitter (with its FitMode enum) as scripts see them.
#include "platform/engine/ui/ui_layout.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Setters are bound as member pointers while the sizing getters are wrapped in lambdas that take
// LayoutElement*. A property given only a getter is read-only to scripts, so a new sizing value
// needs both halves here.
void RegisterUILayout(State& state) {
  using engine::UI::ContentSizeFitter;
  using engine::UI::LayoutElement;
  // Naming engine::Behaviour as the base ties the script class to the engine's own hierarchy, so
  // members Behaviour has do not have to be listed again.
  Class<LayoutElement, engine::Behaviour>(state, "Engine", "LayoutElement")
      .Property("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::set_ignoreLayout)
      .Property(
          "minWidth", [](LayoutElement* e) { return e->minWidth(); }, &LayoutElement::set_minWidth)
      .Property(
          "minHeight", [](LayoutElement* e) { return e->minHeight(); },
          &LayoutElement::set_minHeight)
      .Property(
          "preferredWidth", [](LayoutElement* e) { return e->preferredWidth(); },
          &LayoutElement::set_preferredWidth)
      .Property(
          "preferredHeight", [](LayoutElement* e) { return e->preferredHeight(); },
          &LayoutElement::set_preferredHeight)
      .Property(
          "flexibleWidth", [](LayoutElement* e) { return e->flexibleWidth(); },
          &LayoutElement::set_flexibleWidth)
      .Property(
          "flexibleHeight", [](LayoutElement* e) { return e->flexibleHeight(); },
          &LayoutElement::set_flexibleHeight)
      .Property(
          "layoutPriority", [](LayoutElement* e) { return e->layoutPriority(); },
          &LayoutElement::set_layoutPriority);
  RegisterComponentType<LayoutElement>(state);

  // The names come from the engine's own kFitModeNames table, so a mode added there needs no edit
  // here. FitMode sits directly in Engine, beside ContentSizeFitter rather than inside it.
  Enum(state, "Engine", "FitMode").Values(ContentSizeFitter::kFitModeNames);
  // Each axis has its own fit mode and its own layout call, so a script that wants both sizes
  // applied calls both methods.
  Class<ContentSizeFitter, engine::Behaviour>(state, "Engine", "ContentSizeFitter")
      .Property("horizontalFit", &ContentSizeFitter::horizontalFit,
                &ContentSizeFitter::set_horizontalFit)
      .Property("verticalFit", &ContentSizeFitter::verticalFit, &ContentSizeFitter::set_verticalFit)
      .Method("SetLayoutHorizontal", &ContentSizeFitter::SetLayoutHorizontal)
      .Method("SetLayoutVertical", &ContentSizeFitter::SetLayoutVertical);
  RegisterComponentType<ContentSizeFitter>(state);
}

}  // namespace lua::engine_face
