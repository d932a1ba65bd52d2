/*
 * Registers the engine's component classes under the names that scene data uses, plus an engine
 * method that persistent calls may invoke. The first call does all the work and later calls return
 * at once. Most classes are declared by type alone, while Transform and RectTransform list their
 * accessors here. RectTransform's entry is then fetched, changed and stored again, so that step
 * has to follow its declaration.
 */
#include "platform/engine/assets/engine_types.h"

#include "platform/engine/core/animation.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/particle_system.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/engine/render/renderer.h"
#include "platform/engine/render/sorting_group.h"
#include "platform/engine/render/virtual_camera.h"
#include "platform/engine/ui/ui_button.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_canvas_scaler.h"
#include "platform/engine/ui/ui_event_system.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_input_field.h"
#include "platform/engine/ui/ui_layout.h"
#include "platform/engine/ui/ui_layout_group.h"
#include "platform/engine/ui/ui_scroll_rect.h"
#include "platform/engine/ui/ui_text.h"

namespace engine {

void DeclareEngineTypes() {
  using S = SerializedTypes;
  // Set before the declarations run, so a nested or repeated call finds it true and registers
  // nothing twice.
  static bool done = false;
  if (done) return;
  done = true;
  S::Declare<UI::Image>("Image");
  S::Declare<UI::Text>("Text");
  S::Declare<SpriteRenderer>("SpriteRenderer");
  // Each field is a getter and setter pair instead of a data member, so a value read from a file
  // goes through the setter. The strings are the keys in scene data: renaming one stops existing
  // files from matching it.
  S::DeclareProperties<Transform>("Transform", [](FieldDeclaration<Transform>& d) {
    d.Value("localPosition", &Transform::localPosition, &Transform::set_localPosition)
        .Value("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
        .Value("localScale", &Transform::localScale, &Transform::set_localScale)
        .Value("position", &Transform::position, &Transform::set_position);
  });
  // A RectTransform listed among the components turns the object into a UI object, as
  // AddComponent does; its fields are the "rectTransform" key's.
  S::DeclareProperties<RectTransform>("RectTransform", [](FieldDeclaration<RectTransform>& d) {
    // Repeats Transform's four fields, since this declaration lists its own set, and adds the
    // anchor, pivot and size fields.
    d.Value("localPosition", &RectTransform::localPosition, &RectTransform::set_localPosition)
        .Value("localEulerAngles", &RectTransform::localEulerAngles,
               &RectTransform::set_localEulerAngles)
        .Value("localScale", &RectTransform::localScale, &RectTransform::set_localScale)
        .Value("position", &RectTransform::position, &RectTransform::set_position)
        .Value("anchoredPosition", &RectTransform::anchoredPosition,
               &RectTransform::set_anchoredPosition)
        .Value("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
        .Value("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
        .Value("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
        .Value("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax);
  });
  {
    // Works on a copy of the entry declared just above, which is why Find's result can be
    // dereferenced untested. Replacing add makes creation go through AddComponent<RectTransform>;
    // the fields stay as declared, and Add hands the changed entry back to the registry.
    ComponentTypeInfo rect = *S::Find("RectTransform");
    rect.add = [](GameObject& go) -> Component* { return go.AddComponent<RectTransform>(); };
    S::Add(std::move(rect));
  }
  // The registered names leave out the C++ namespace: UI::ScrollRect is "ScrollRect" in a file.
  S::Declare<Camera>("Camera");
  S::Declare<VirtualCamera>("VirtualCamera");
  S::Declare<UI::ScrollRect>("ScrollRect");
  S::Declare<BoxCollider2D>("BoxCollider2D");
  S::Declare<CircleCollider2D>("CircleCollider2D");
  S::Declare<CapsuleCollider2D>("CapsuleCollider2D");
  S::Declare<PolygonCollider2D>("PolygonCollider2D");
  S::Declare<Rigidbody2D>("Rigidbody2D");
  S::Declare<BoxCollider>("BoxCollider");
  S::Declare<SphereCollider>("SphereCollider");
  S::Declare<CapsuleCollider>("CapsuleCollider");
  S::Declare<Rigidbody>("Rigidbody");
  S::Declare<BoundingBox>("BoundingBox");
  S::Declare<MeshRenderer>("MeshRenderer");
  S::Declare<Animation>("Animation");
  S::Declare<ParticleSystem>("ParticleSystem");
  S::Declare<SortingGroup>("SortingGroup");
  S::Declare<UI::Canvas>("Canvas");
  S::Declare<UI::GraphicRaycaster>("GraphicRaycaster");
  S::Declare<UI::PhysicsRaycaster>("PhysicsRaycaster");
  S::Declare<UI::EventSystem>("EventSystem");
  S::Declare<UI::LayoutElement>("LayoutElement");
  S::Declare<UI::ContentSizeFitter>("ContentSizeFitter");
  S::Declare<UI::InputField>("InputField");
  S::Declare<UI::Button>("Button");
  S::Declare<UI::CanvasScaler>("CanvasScaler");
  S::Declare<UI::HorizontalLayoutGroup>("HorizontalLayoutGroup");
  S::Declare<UI::VerticalLayoutGroup>("VerticalLayoutGroup");
  // What persistent calls in scene data may invoke on engine objects.
  InvokableMethods::Register(
      "GameObject", "SetActive", CallArgKind::Bool,
      [](Object& o, const CallArgument& a) { static_cast<GameObject&>(o).SetActive(a.boolValue); });
}

}  // namespace engine
