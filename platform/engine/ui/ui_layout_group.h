// Layout groups: place the active children of their RectTransform in a row (horizontal) or a
// column (vertical) inside `padding` (left, right, top, bottom), with `spacing` between them.
// A child keeps its own size on an axis unless the group controls it: along the group's axis it
// then takes its preferred size (LayoutUtility), across it the group's inner size (or, without
// force-expand, its preferred size up to the inner size). Room left along the axis goes to the
// children: with childForceExpand each gets an equal share (a child whose size the group does
// not control keeps its size and sits in its wider slot), and controlled children with a
// flexible size share it by weight; room nobody takes, and room across the axis, place the
// children by childAlignment. Children with a LayoutElement set to ignoreLayout are left alone.
// Applied when enabled and at every LateUpdate.
#pragma once

#include <string_view>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/text/text_generator.h"

namespace engine {
namespace UI {

class HorizontalOrVerticalLayoutGroup : public Behaviour {
 public:
  static void DeclareFields(FieldDeclaration<HorizontalOrVerticalLayoutGroup>& d);

  Vector4 padding;  // left, right, top, bottom
  float spacing = 0;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Places the children now.
  void Apply();

 protected:
  explicit HorizontalOrVerticalLayoutGroup(int axis) : axis_(axis) {}
  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }

 private:
  int axis_;  // 0 horizontal, 1 vertical
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(0) {}
  std::string_view TypeName() const override { return "HorizontalLayoutGroup"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  static void DeclareFields(FieldDeclaration<HorizontalLayoutGroup>& d) {
    d.Inherit<HorizontalOrVerticalLayoutGroup>();
  }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(1) {}
  std::string_view TypeName() const override { return "VerticalLayoutGroup"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  static void DeclareFields(FieldDeclaration<VerticalLayoutGroup>& d) {
    d.Inherit<HorizontalOrVerticalLayoutGroup>();
  }
};

}  // namespace UI
}  // namespace engine
