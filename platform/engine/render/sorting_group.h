// Draws a subtree of world renderers together at one sorting order.
#pragma once

#include <string>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

// Holds a sorting order and a sorting layer name for the object it sits on. Both are plain stored
// values, 0 and "Default" at first, and setting them triggers no other work here. DeclareFields
// binds them by name to the same getters and setters that code calls, and Clone copies the
// component.
class SortingGroup final : public Behaviour {
 public:
  std::string_view TypeName() const override { return "SortingGroup"; }
  static void DeclareFields(FieldDeclaration<SortingGroup>& d) {
    d.Value("sortingOrder", &SortingGroup::sortingOrder, &SortingGroup::set_sortingOrder)
        .Value("sortingLayerName", &SortingGroup::sortingLayerName,
               &SortingGroup::set_sortingLayerName);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int order) { sortingOrder_ = order; }
  const std::string& sortingLayerName() const { return sortingLayerName_; }
  void set_sortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }

 private:
  int sortingOrder_ = 0;
  std::string sortingLayerName_ = "Default";
};

}  // namespace engine
