/*
 * Keeps the process-wide table of component types, keyed by type name, and gives field kinds
 * readable names. Add fills the table; Find and All hand out pointers into it, and Field then
 * looks up one field of a type by linear search.
 */
#include "platform/engine/core/serialized_fields.h"

#include <map>

namespace engine {
namespace {

// The map is allocated once and never destroyed, so lookups still work while other statics are
// torn down. The transparent comparator lets Find search by string_view without building a string.
std::map<std::string, ComponentTypeInfo, std::less<>>& Types() {
  static auto* types = new std::map<std::string, ComponentTypeInfo, std::less<>>();
  return *types;
}

}  // namespace

std::string_view FieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool:
      return "bool";
    case FieldKind::Int:
      return "int";
    case FieldKind::Float:
      return "float";
    case FieldKind::String:
      return "string";
    case FieldKind::Vector2:
      return "Vector2";
    case FieldKind::Vector3:
      return "Vector3";
    case FieldKind::Vector4:
      return "Vector4";
    case FieldKind::Color:
      return "Color";
    case FieldKind::Rect:
      return "Rect";
    case FieldKind::ObjectRef:
      return "reference";
    case FieldKind::Asset:
      return "asset";
    case FieldKind::IntList:
      return "int list";
    case FieldKind::FloatList:
      return "float list";
    case FieldKind::StringList:
      return "string list";
    case FieldKind::ObjectRefList:
      return "reference list";
    case FieldKind::AssetList:
      return "asset list";
    case FieldKind::CallList:
      return "call list";
    case FieldKind::RecordList:
      return "record list";
  }
  return "?";
}

const FieldInfo* ComponentTypeInfo::Field(std::string_view name) const {
  for (const auto& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

void SerializedTypes::Add(ComponentTypeInfo info) {
  std::string name = info.typeName;
  // Redeclaring a name assigns into the existing map node, so pointers already handed out stay
  // valid but now show the new declaration.
  Types()[name] = std::move(info);
}

const ComponentTypeInfo* SerializedTypes::Find(std::string_view typeName) {
  auto& t = Types();
  auto it = t.find(typeName);
  return it == t.end() ? nullptr : &it->second;
}

std::vector<const ComponentTypeInfo*> SerializedTypes::All() {
  std::vector<const ComponentTypeInfo*> out;
  for (const auto& [name, info] : Types()) out.push_back(&info);
  return out;
}

}  // namespace engine
