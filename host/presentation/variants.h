// Named variant sets: a Variants behaviour holds items that each name a property of a target
// (a scene object or a component) and carry one stored value per kind; executing the set writes
// into each property the stored value that fits the property's type. Properties are the ones the
// target's type declares for scene data (serialized_fields.h), plus a scene object's name, tag
// and layer. An item naming no such property, or whose stored value does not fit it (an object
// of the wrong type), is skipped with a warning; the others are still written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

class VarientItem {
 public:
  std::string name;
  engine::ObjectHandle target;  // a scene object or a component
  engine::Rect value_Rect;
  engine::Color value_Color = engine::Color::white();
  engine::Vector4 value_Vector4;
  engine::Vector3 value_Vector3;
  engine::Vector2 value_Vector2;
  int32_t value_int = 0;
  float value_float = 0;
  double value_double = 0;
  std::string value_String;
  bool value_bool = false;
  // value_Object: an asset, or a scene object or component by handle (at most one is set).
  engine::AssetPtr value_ObjectAsset;
  engine::ObjectHandle value_ObjectRef;

  // The stored value for a property of that declaration; none for a type no value fits.
  std::optional<engine::FieldValue> getValueByPropertyType(const engine::FieldInfo& t) const;
  // Clears value_String and value_Object.
  void reset();
};

class Variants final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Variants"; }
  std::unique_ptr<engine::Component> Clone() const override;

  std::string name;
  std::vector<std::shared_ptr<VarientItem>> vars;

  // Writes every item whose target is set.
  void excute();

  static void DeclareFields(engine::FieldDeclaration<Variants>& d);
};

class VariantsControl {
 public:
  // Runs excute() on every Variants named `str` on the object and below it (inactive ones too
  // when includeinvisible).
  static void excute(engine::GameObject* gameobject, const std::string& str,
                     bool includeinvisible = true);
};

}  // namespace AppFramework
