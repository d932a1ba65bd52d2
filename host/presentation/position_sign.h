// Named local positions on a map that scripts read to place things. Entries are shared records,
// so a script that changes an entry it got from Signs changes the component's entry.
//
// In scene data the list is two parallel fields, "Signs.name" (strings) and
// "Signs.localPosition" (x, y, z per entry, flattened); either may come first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

struct SignInfo {
  std::string name;
  engine::Vector3 localPosition;
};

class PositionSign final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "PositionSign"; }
  // Copies get their own entries.
  std::unique_ptr<engine::Component> Clone() const override;

  std::vector<std::shared_ptr<SignInfo>> Signs;
  bool objectSettingsFoldout = false;  // a scene-editor display setting

  static void DeclareFields(engine::FieldDeclaration<PositionSign>& d);

 private:
  SignInfo& Entry(size_t i);  // grows the list as needed
};

}  // namespace AppFramework
