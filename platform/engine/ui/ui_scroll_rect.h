// A scroll view: dragging inside it moves its `content` along the axes it scrolls. The drag is
// followed one to one in screen pixels; with Clamped movement the content stops where its edge
// meets the edge of the view (the `viewport`, or the scroll view's own rectangle), and a
// content no larger than the view does not move along that axis. A disabled scroll view
// ignores drags (the event system delivers none to it).
#pragma once

#include <memory>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_event.h"
#include "platform/engine/ui/ui_event_system.h"

namespace engine {
namespace UI {

class ScrollRect : public Behaviour,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted = 0, Clamped = 2 };
  static constexpr EnumNames kMovementTypeNames{
      "MovementType",
      {{"Unrestricted", MovementType::Unrestricted}, {"Clamped", MovementType::Clamped}}};
  friend constexpr const EnumNames& EnumNamesOf(MovementType) { return kMovementTypeNames; }

  std::string_view TypeName() const override { return "ScrollRect"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  bool horizontal() const { return horizontal_; }
  void set_horizontal(bool v) { horizontal_ = v; }
  bool vertical() const { return vertical_; }
  void set_vertical(bool v) { vertical_ = v; }
  MovementType movementType() const { return movementType_; }
  void set_movementType(MovementType t) { movementType_ = t; }
  RectTransform* content() const { return Object::ResolveAs<RectTransform>(content_); }
  void set_content(RectTransform* t) { content_ = t ? t->handle() : ObjectHandle{}; }
  RectTransform* viewport() const { return Object::ResolveAs<RectTransform>(viewport_); }
  void set_viewport(RectTransform* t) { viewport_ = t ? t->handle() : ObjectHandle{}; }
  // The content's anchored position after each move.
  Event<Vector2>& onValueChanged() { return onValueChanged_; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  bool dragging() const { return dragging_; }

  static void DeclareFields(FieldDeclaration<ScrollRect>& d);

 private:
  // The move of `wanted` screen pixels that the axes and the clamp allow.
  Vector2 Allowed(Vector2 wanted) const;

  bool horizontal_ = true;
  bool vertical_ = true;
  MovementType movementType_ = MovementType::Clamped;
  ObjectHandle content_;
  ObjectHandle viewport_;
  Event<Vector2> onValueChanged_;
  bool dragging_ = false;
  Vector2 lastPointer_;
};

}  // namespace UI
}  // namespace engine
