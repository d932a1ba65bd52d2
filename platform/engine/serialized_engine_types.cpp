// The engine's own component types with serialized fields, declared once for the scene reader,
// Instantiate and variant sets. It sits above the types it lists, so the assets layer below
// them stays generic.
#include "platform/engine/core/animation.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/core/particle_system.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/engine/render/sorting_group.h"
#include "platform/engine/ui/ui_button.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_canvas_scaler.h"
#include "platform/engine/ui/ui_layout_group.h"
#include "platform/engine/ui/ui_event_system.h"
#include "platform/engine/ui/ui_input_field.h"
#include "platform/engine/ui/ui_layout.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/render/renderer.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/ui/ui_scroll_rect.h"
#include "platform/engine/render/virtual_camera.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_text.h"

namespace engine {

// Fills the type registry with one entry per component type, looked up by the string given here.
// Repeat calls return at once, so code that needs the registry can call this first without
// registering the types twice. A new engine component needs its header among the includes and a
// line in this list.
void SerializedTypes::DeclareEngineTypes() {
  static bool done = false;
  if (done) return;
  // Set before the declarations rather than after them, so a call that came back here while they
  // run would return instead of starting the list again.
  done = true;
  Declare<UI::Image>("Image");
  Declare<UI::Text>("Text");
  Declare<SpriteRenderer>("SpriteRenderer");
  // Transform is described by getter and setter pairs instead of data members, so a value is
  // applied through the setter and not written into the object directly.
  DeclareProperties<Transform>("Transform", [](FieldDeclaration<Transform>& d) {
    d.Value("localPosition", &Transform::localPosition, &Transform::set_localPosition)
        .Value("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
        .Value("localScale", &Transform::localScale, &Transform::set_localScale)
        .Value("position", &Transform::position, &Transform::set_position);
  });
  // A RectTransform listed among the components turns the object into a UI object, as
  // AddComponent does; its fields are the "rectTransform" key's.
  DeclareProperties<RectTransform>("RectTransform", [](FieldDeclaration<RectTransform>& d) {
    // The first four properties are listed again under the names Transform uses, bound to
    // RectTransform's accessors, so both types share those keys.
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
    // Works on a copy of the entry made just above, so the declared properties are kept and only
    // the way the component is added changes. The result of Find is dereferenced unchecked, so
    // this block must stay after the declaration of RectTransform.
    ComponentTypeInfo rect = *Find("RectTransform");
    rect.add = [](GameObject& go) -> Component* { return go.AddComponent<RectTransform>(); };
    Add(std::move(rect));
  }
  Declare<Camera>("Camera");
  Declare<VirtualCamera>("VirtualCamera");
  // UI types are registered without their namespace, so UI::ScrollRect is plain "ScrollRect". The
  // names share one list, so each must stand for one type, as the 2D suffix keeps BoxCollider2D
  // apart from BoxCollider.
  Declare<UI::ScrollRect>("ScrollRect");
  Declare<BoxCollider2D>("BoxCollider2D");
  Declare<CircleCollider2D>("CircleCollider2D");
  Declare<CapsuleCollider2D>("CapsuleCollider2D");
  Declare<PolygonCollider2D>("PolygonCollider2D");
  Declare<Rigidbody2D>("Rigidbody2D");
  Declare<BoxCollider>("BoxCollider");
  Declare<SphereCollider>("SphereCollider");
  Declare<CapsuleCollider>("CapsuleCollider");
  Declare<Rigidbody>("Rigidbody");
  Declare<BoundingBox>("BoundingBox");
  Declare<MeshRenderer>("MeshRenderer");
  Declare<Animation>("Animation");
  Declare<ParticleSystem>("ParticleSystem");
  Declare<SortingGroup>("SortingGroup");
  Declare<UI::Canvas>("Canvas");
  Declare<UI::GraphicRaycaster>("GraphicRaycaster");
  Declare<UI::PhysicsRaycaster>("PhysicsRaycaster");
  Declare<UI::EventSystem>("EventSystem");
  Declare<UI::LayoutElement>("LayoutElement");
  Declare<UI::ContentSizeFitter>("ContentSizeFitter");
  Declare<UI::InputField>("InputField");
  Declare<UI::Button>("Button");
  Declare<UI::CanvasScaler>("CanvasScaler");
  Declare<UI::HorizontalLayoutGroup>("HorizontalLayoutGroup");
  Declare<UI::VerticalLayoutGroup>("VerticalLayoutGroup");
  // What persistent calls in scene data may invoke on engine objects.
  InvokableMethods::Register("GameObject", "SetActive", CallArgKind::Bool,
                             [](Object& o, const CallArgument& a) {
                               // The cast is unchecked and relies on the target being a
                               // GameObject, the type name the method is registered under. Only
                               // boolValue is read, which matches the Bool kind declared for the
                               // argument.
                               static_cast<GameObject&>(o).SetActive(a.boolValue);
                             });
}

}  // namespace engine
