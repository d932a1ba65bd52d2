/*
 * Applies stored values to named properties of scene objects and components, and converts the
 * items that hold them to and from scene-data records. Variants::excute resolves an item's target,
 * finds the declaration of the named property, asks the item for the value of that kind, checks
 * references against the declared type and then writes. Game objects take a separate path with a
 * small property table and WriteGameObject, while components use the setter in their declaration.
 * Loading and saving go through FromRecord and ToRecord, whose keys must match the record shape in
 * DeclareFields. VariantsControl runs the sets of a given name across a hierarchy.
 */
#include "host/presentation/variants.h"

#include <type_traits>
#include <typeinfo>

#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/engine_types.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/component.h"
#include "platform/engine/core/transform.h"

namespace AppFramework {
namespace {

using engine::FieldInfo;
using engine::FieldKind;
using engine::FieldValue;

// A scene object's own writable properties, declared the way components declare theirs.
const std::vector<FieldInfo>& GameObjectProperties() {
  // Built on first use and kept for the life of the program, so the FieldInfo pointers that excute
  // takes into it stay valid.
  static const std::vector<FieldInfo> props = [] {
    std::vector<FieldInfo> p;
    p.push_back({"name", FieldKind::String, {}, nullptr, nullptr, {}, {}, nullptr, {}});
    p.push_back({"tag", FieldKind::String, {}, nullptr, nullptr, {}, {}, nullptr, {}});
    // The "int" value type is needed: getValueByPropertyType refuses an Int property declared with
    // another one.
    p.push_back({"layer", FieldKind::Int, {}, nullptr, nullptr, "int", {}, nullptr, {}});
    return p;
  }();
  return props;
}

// Handles the names listed in GameObjectProperties, so a property added there needs a branch here
// too. std::get throws if the value holds another kind; excute avoids that by choosing the value
// from the kind of the same declaration.
void WriteGameObject(engine::GameObject& go, const std::string& name, const FieldValue& v) {
  if (name == "name")
    go.set_name(std::get<std::string>(v));
  else if (name == "tag")
    go.set_tag(std::get<std::string>(v));
  else if (name == "layer")
    go.set_layer(static_cast<int>(std::get<int64_t>(v)));
}

// Whether a scene object or component fits a reference field that accepts `type`.
bool FitsReference(engine::Object* o, const std::string& type) {
  // A null object fits, so an empty item can clear a reference; an empty type name accepts any
  // object.
  if (!o || type.empty()) return true;
  // Either form is accepted for both names because excute converts to the one the field wants
  // before writing.
  if (type == "GameObject" || type == "Transform")
    return dynamic_cast<engine::GameObject*>(o) || dynamic_cast<engine::Transform*>(o);
  // Exact name match: an object of a derived type with its own type name does not fit.
  return o->TypeName() == type;
}

}  // namespace

// The property's declared kind picks the member, whether or not anyone set it: a Bool property
// receives value_bool even if that is still the default false.
std::optional<FieldValue> VarientItem::getValueByPropertyType(const FieldInfo& t) const {
  switch (t.kind) {
    case FieldKind::Rect:
      return FieldValue(value_Rect);
    case FieldKind::Color:
      return FieldValue(value_Color);
    case FieldKind::Vector4:
      return FieldValue(value_Vector4);
    case FieldKind::Vector3:
      return FieldValue(value_Vector3);
    case FieldKind::Vector2:
      return FieldValue(value_Vector2);
    case FieldKind::Int:
      // The value is widened to int64_t, the integer type FieldValue carries. Int properties with
      // another value type get no value.
      if (t.valueType == "int") return FieldValue(static_cast<int64_t>(value_int));
      return std::nullopt;
    case FieldKind::Float:
      // "double" reads value_double; other Float properties read value_float, widened to double.
      if (t.valueType == "double") return FieldValue(value_double);
      return FieldValue(static_cast<double>(value_float));
    case FieldKind::String:
      return FieldValue(value_String);
    case FieldKind::Bool:
      return FieldValue(value_bool);
    case FieldKind::ObjectRef:
      // The two reference slots exclude each other: a set asset means the item has nothing for a
      // scene reference, and the Asset case tests the reverse. With both slots empty, the result
      // is a null reference rather than no value.
      if (value_ObjectAsset) return std::nullopt;
      return FieldValue(value_ObjectRef);
    case FieldKind::Asset:
      if (!value_ObjectRef.IsNull()) return std::nullopt;
      return FieldValue(value_ObjectAsset);
    default:
      return std::nullopt;
  }
}

// The numeric, vector, color and bool values keep their contents, as do the name and the target.
void VarientItem::reset() {
  value_String.clear();
  value_ObjectAsset.reset();
  value_ObjectRef = {};
}

std::unique_ptr<engine::Component> Variants::Clone() const {
  // Copying the Variants copies only the shared pointers, so at this point both sets still refer
  // to the same items. Null entries stay null.
  auto copy = std::make_unique<Variants>(*this);
  // Items are values: a copied set edits its own.
  for (auto& item : copy->vars)
    if (item) item = std::make_shared<VarientItem>(*item);
  return copy;
}

void Variants::excute() {
  // Must come before the Find below, which looks up component types by name; engine components
  // would otherwise depend on an earlier declaration.
  engine::DeclareEngineTypes();  // the engine's own property declarations
  for (const auto& item : vars) {
    if (!item) continue;
    engine::Object* target = engine::Object::Resolve(item->target);
    // An item whose target is unset or no longer resolves is passed over without a warning.
    if (!target) continue;
    auto* go = dynamic_cast<engine::GameObject*>(target);
    auto* component = dynamic_cast<engine::Component*>(target);
    const FieldInfo* field = nullptr;
    if (go) {
      for (const auto& f : GameObjectProperties())
        if (f.name == item->name) field = &f;
    } else if (component) {
      // Looked up by the component's runtime type name; a type that was not declared leaves
      // `field` null and ends in the warning below.
      if (const auto* info = engine::SerializedTypes::Find(component->TypeName()))
        field = info->Field(item->name);
    }
    const std::string where =
        "Variants '" + name + "': " + std::string(target->TypeName()) + "." + item->name;
    if (!field) {
      engine::Log::Warning(where + ": no such property");
      continue;
    }
    // For instance, an item named "layer" with value_int 5 on a game object finds the Int
    // declaration, gets int64_t 5 here and ends in set_layer(5).
    std::optional<FieldValue> value = item->getValueByPropertyType(*field);
    bool fits = value.has_value();
    // Having a value only means that the kind matches; a reference must also point to an object of
    // the declared type.
    if (fits && field->kind == FieldKind::ObjectRef)
      fits = FitsReference(engine::Object::Resolve(std::get<engine::ObjectHandle>(*value)),
                           field->targetType);
    if (fits && field->kind == FieldKind::Asset) {
      const auto& asset = std::get<engine::AssetPtr>(*value);
      // A null asset fits, so the property can be cleared.
      fits = !asset || engine::AssetIsA(*asset, field->targetType);
    }
    if (!fits) {
      engine::Log::Warning(where + ": the stored value does not fit a " +
                           std::string(engine::FieldKindName(field->kind)) + " property");
      continue;
    }
    if (field->kind == FieldKind::ObjectRef) {
      // A reference field takes the form it names: an object's transform, a component's object.
      engine::Object* o = engine::Object::Resolve(std::get<engine::ObjectHandle>(*value));
      // The handle is replaced, not just checked: a field declared as Transform must not receive
      // the handle of the game object itself, nor a GameObject field that of a component.
      if (auto* g = dynamic_cast<engine::GameObject*>(o); g && field->targetType == "Transform")
        value = FieldValue(g->transform()->handle());
      if (auto* c = dynamic_cast<engine::Component*>(o); c && field->targetType == "GameObject")
        value = FieldValue(c->gameObject()->handle());
    }
    // Game object properties are written by name here, not through field->set.
    if (go)
      WriteGameObject(*go, field->name, *value);
    else
      field->set(*component, *value);
  }
}

namespace {

engine::FieldRecord ToRecord(const VarientItem& i) {
  engine::FieldRecord r;
  // int32_t and float members are widened because FieldValue stores integers as int64_t and reals
  // as double. The scene object handle is saved under "value_Object", not under its member name.
  r.values = {{"name", i.name},
              {"target", i.target},
              {"value_Rect", i.value_Rect},
              {"value_Color", i.value_Color},
              {"value_Vector4", i.value_Vector4},
              {"value_Vector3", i.value_Vector3},
              {"value_Vector2", i.value_Vector2},
              {"value_int", static_cast<int64_t>(i.value_int)},
              {"value_float", static_cast<double>(i.value_float)},
              {"value_double", i.value_double},
              {"value_String", i.value_String},
              {"value_bool", i.value_bool},
              {"value_Object", i.value_ObjectRef},
              {"value_ObjectAsset", i.value_ObjectAsset}};
  return r;
}

// Starts from a default item, so a key that is absent or holds another type leaves the default: a
// record without value_Color yields white.
std::shared_ptr<VarientItem> FromRecord(const engine::FieldRecord& r) {
  auto i = std::make_shared<VarientItem>();
  auto get = [&r](const char* name, auto& out) {
    using T = std::decay_t<decltype(out)>;
    const FieldValue* v = r.Find(name);
    if (!v) return;
    if constexpr (std::is_same_v<T, int32_t>) {
      // Narrows back to the member's 32-bit type, the reverse of the widening in ToRecord. Testing
      // for int32_t would never match, since the record holds int64_t.
      if (auto* x = std::get_if<int64_t>(v)) out = static_cast<int32_t>(*x);
    } else if constexpr (std::is_same_v<T, float>) {
      if (auto* x = std::get_if<double>(v)) out = static_cast<float>(*x);
    } else {
      if (auto* x = std::get_if<T>(v)) out = *x;
    }
  };
  get("name", i->name);
  get("target", i->target);
  get("value_Rect", i->value_Rect);
  get("value_Color", i->value_Color);
  get("value_Vector4", i->value_Vector4);
  get("value_Vector3", i->value_Vector3);
  get("value_Vector2", i->value_Vector2);
  get("value_int", i->value_int);
  get("value_float", i->value_float);
  get("value_double", i->value_double);
  get("value_String", i->value_String);
  get("value_bool", i->value_bool);
  get("value_Object", i->value_ObjectRef);
  get("value_ObjectAsset", i->value_ObjectAsset);
  return i;
}

}  // namespace

void Variants::DeclareFields(engine::FieldDeclaration<Variants>& d) {
  d.Value(
       "name", [](const Variants& v) { return v.name; },
       [](Variants& v, const std::string& s) { v.name = s; })
      // value_Object names a scene object or component of the file; an asset goes in
      // value_ObjectAsset (scene data keeps the two kinds of reference apart).
      .RecordList(
          "vars",
          [](engine::RecordShape& s) {
            // These names are the keys used by ToRecord and FromRecord; a new item value has to be
            // added in all three places.
            s.Field("name", FieldKind::String)
                .Field("target", FieldKind::ObjectRef)
                .Field("value_Rect", FieldKind::Rect)
                .Field("value_Color", FieldKind::Color)
                .Field("value_Vector4", FieldKind::Vector4)
                .Field("value_Vector3", FieldKind::Vector3)
                .Field("value_Vector2", FieldKind::Vector2)
                .Field("value_int", FieldKind::Int, {}, "int")
                .Field("value_float", FieldKind::Float, {}, "float")
                .Field("value_double", FieldKind::Float, {}, "double")
                .Field("value_String", FieldKind::String)
                .Field("value_bool", FieldKind::Bool)
                .Field("value_Object", FieldKind::ObjectRef)
                .Field("value_ObjectAsset", FieldKind::Asset);
          },
          [](const Variants& v) {
            engine::FieldRecords out;
            // Null entries are left out, so a saved and reloaded list can be shorter than the
            // original.
            for (const auto& i : v.vars)
              if (i) out.push_back(ToRecord(*i));
            return out;
          },
          [](Variants& v, const engine::FieldRecords& records) {
            // Reading replaces the list rather than adding to it, and creates new items, so
            // pointers held to the old ones no longer belong to this set.
            v.vars.clear();
            for (const auto& r : records) v.vars.push_back(FromRecord(r));
          });
}

// A null object does nothing. Names are compared exactly, including case, and each matching set
// runs with its own warnings.
void VariantsControl::excute(engine::GameObject* gameobject, const std::string& str,
                             bool includeinvisible) {
  if (!gameobject) return;
  for (Variants* v : gameobject->GetComponentsInChildren<Variants>(includeinvisible))
    if (v && v->name == str) v->excute();
}

}  // namespace AppFramework
