// Layout groups: place the active children of their RectTransform in a row (horizontal) or a
// column (vertical) from the top-left corner inside `padding` (left, right, top, bottom), with
// `spacing` between them. A child keeps its own size on an axis unless the group controls it:
// along the group's axis it then takes its preferred size (LayoutUtility), across it the
// group's inner size. Children with a LayoutElement set to ignoreLayout are left alone.
// Applied when enabled and at every LateUpdate.
#pragma once

#include <string_view>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/base/math.h"

namespace engine {
namespace UI {

class HorizontalOrVerticalLayoutGroup : public Behaviour {
 public:
  static void DeclareFields(FieldDeclaration<HorizontalOrVerticalLayoutGroup>& d);

  Vector4 padding;  // left, right, top, bottom
  float spacing = 0;
  bool childControlWidth = false;
  bool childControlHeight = false;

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
