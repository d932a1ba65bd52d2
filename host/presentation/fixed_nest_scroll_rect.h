// Nested scroll views: on the object of an inner scroll view, hands each drag to the enclosing
// scroll view as well and lets only the one that scrolls in the drag's direction follow it. So a
// vertical list inside a horizontal pager scrolls the list on up/down drags and the pager on
// sideways drags, and the reverse for a horizontal list in a vertical view. The two views are
// found again whenever the object moves to another parent.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_event_system.h"

namespace engine {
namespace UI {
class ScrollRect;
}
class Transform;
}  // namespace engine

namespace AppFramework {

class FixedNestScrollRect final : public engine::Behaviour,
                                  public engine::UI::IBeginDragHandler,
                                  public engine::UI::IDragHandler,
                                  public engine::UI::IEndDragHandler {
 public:
  std::string_view TypeName() const override { return "FixedNestScrollRect"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  engine::UI::ScrollRect* thisScrollRect() const;
  void set_thisScrollRect(engine::UI::ScrollRect* s);
  engine::UI::ScrollRect* anotherScrollRect() const;
  void set_anotherScrollRect(engine::UI::ScrollRect* s);
  engine::Transform* parent() const;
  bool thisIsUpAndDown = true;

  // Whether a drag by delta counts as sideways: strictly between 45 and 135 degrees from up.
  static bool IsSideways(engine::Vector2 delta);

  void OnBeginDrag(engine::UI::PointerEventData& e) override;
  void OnDrag(engine::UI::PointerEventData& e) override;
  void OnEndDrag(engine::UI::PointerEventData& e) override;

  static void DeclareFields(engine::FieldDeclaration<FixedNestScrollRect>& d);

 protected:
  void Start() override { FindScrollRects(); }
  void Update() override { FindScrollRects(); }

 private:
  void FindScrollRects();

  engine::ObjectHandle thisScrollRect_, anotherScrollRect_, parent_;
};

}  // namespace AppFramework
