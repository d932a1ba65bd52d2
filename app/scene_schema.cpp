/*
 * Describes the scene data format from the component types registered in the engine, once as a
 * JSON Schema and once as a Markdown table. Both start with ReadDefaults, which creates a probe
 * component of each type that can be added and reads its field values. Both then pass each field
 * through KindText for its wording and FieldDefaultJson for its default; the schema also uses
 * FieldSchema for the accepted shapes. A newly registered type or field thus shows up in both
 * without a change here, but a new field kind needs a case in FieldSchema.
 */
#include "app/scene_schema.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "host/presentation/scene_data_types.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/serialized_fields.h"

namespace apphost {
namespace {

using engine::ComponentTypeInfo;
using engine::FieldInfo;
using engine::FieldKind;
using engine::FieldValue;
using json = nlohmann::ordered_json;

// Floats are declared as float: six significant digits show them as written.
double Short(double v) {
  // A float 0.1 widened to double is 0.10000000149...; printing six digits gives "0.1", and
  // reading that back yields the double that JSON writes as 0.1. The longest such text is well
  // under 32 characters.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return std::strtod(buf, nullptr) + 0.0;  // + 0.0 turns -0 into 0
}

// The default as scene data would write it; nullopt where it has no JSON form (a built-in asset).
std::optional<json> DefaultJson(const FieldValue& v) {
  // The tests compare exact types, so a bool is never taken for an integer. An optional holding
  // JSON null is a real default of null, unlike nullopt, which means there is nothing to show.
  return std::visit(
      [](const auto& x) -> std::optional<json> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                      std::is_same_v<T, std::string>)
          return json(x);
        else if constexpr (std::is_same_v<T, double>)
          return json(Short(x));
        else if constexpr (std::is_same_v<T, engine::Vector2>)
          return json::array({Short(x.x), Short(x.y)});
        else if constexpr (std::is_same_v<T, engine::Vector3>)
          return json::array({Short(x.x), Short(x.y), Short(x.z)});
        else if constexpr (std::is_same_v<T, engine::Vector4>)
          return json::array({Short(x.x), Short(x.y), Short(x.z), Short(x.w)});
        else if constexpr (std::is_same_v<T, engine::Color>)
          return json::array({Short(x.r), Short(x.g), Short(x.b), Short(x.a)});
        else if constexpr (std::is_same_v<T, engine::Rect>)
          return json::array({Short(x.x), Short(x.y), Short(x.width), Short(x.height)});
        else if constexpr (std::is_same_v<T, engine::ObjectHandle>)
          return json(nullptr);
        else if constexpr (std::is_same_v<T, engine::AssetPtr>) {
          // A set asset has no form to write here: the schema then leaves the default out and the
          // table says "built-in".
          if (x) return std::nullopt;
          return json(nullptr);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>> ||
                             std::is_same_v<T, std::vector<std::string>>)
          return json(x);
        else if constexpr (std::is_same_v<T, std::vector<double>>) {
          json out = json::array();
          for (double d : x) out.push_back(Short(d));
          return out;
        } else if constexpr (std::is_same_v<T, std::vector<engine::AssetPtr>>) {
          if (!x.empty()) return std::nullopt;
          return json::array();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const engine::FieldRecords>>) {
          // A null pointer and an empty record list both count as the empty list.
          if (x && !x->empty()) return std::nullopt;
          return json::array();
        } else {
          if (!x.empty()) return std::nullopt;  // handle lists and call lists
          return json::array();
        }
      },
      v);
}

// An enum value as scene data writes it: its name, for flags the names of its bits.
json EnumJson(const engine::EnumNames& names, int64_t value) {
  // An exact match wins even for flags, so a named combination is written as its one name. With
  // A=1, B=2 and AB=3, the value 3 gives "AB"; without AB it gives ["A", "B"].
  if (const engine::EnumName* n = names.Find(value)) return n->name;
  // A plain enum value without a name stays a number.
  if (!names.flags()) return value;
  json out = json::array();
  // Only names of a single bit are listed: n & (n - 1) is zero for 4 but 4 for 6, so a name for 6
  // is skipped. An unnamed 0 ends as an empty array.
  for (const engine::EnumName& n : names)
    if (n.value != 0 && (value & n.value) == n.value && (n.value & (n.value - 1)) == 0)
      out.push_back(n.name);
  return out;
}

std::optional<json> FieldDefaultJson(const FieldInfo& f, const FieldValue& v) {
  // Names apply only when the value really is an integer; anything else takes the general path.
  if (f.enumNames && std::holds_alternative<int64_t>(v))
    return EnumJson(*f.enumNames, std::get<int64_t>(v));
  return DefaultJson(v);
}

std::string EnumList(const engine::EnumNames& names) {
  std::string out;
  for (const engine::EnumName& n : names) out += (out.empty() ? "" : ", ") + std::string(n.name);
  return out;
}

// What a reader of the docs needs to know of a field's kind.
std::string KindText(const FieldInfo& f) {
  // An enum with known names returns early with its type and names. An integer merely declared as
  // an enum has no names to list and reads "enum (int)". For call lists targetType says what the
  // calls are raised with, so it gets its own wording instead of the plain parenthesis.
  std::string kind(engine::FieldKindName(f.kind));
  if (f.enumNames)
    return std::string(f.enumNames->flags() ? "flags " : "enum ") +
           std::string(f.enumNames->typeName()) + " (" + EnumList(*f.enumNames) + ")";
  if (f.kind == FieldKind::Int && f.valueType == "enum") kind = "enum (int)";
  if (!f.targetType.empty() && f.kind != FieldKind::CallList) kind += " (" + f.targetType + ")";
  if (f.kind == FieldKind::CallList) kind += " (raised with " + f.targetType + ")";
  return kind;
}

// Returns the schema of one value of this field, without its default, which the caller adds. Kinds
// with a fixed shape refer to a definition by name, and SceneDataSchema must define each name used
// here under "$defs".
json FieldSchema(const FieldInfo& f) {
  json s;
  switch (f.kind) {
    case FieldKind::Bool:
      s["type"] = "boolean";
      break;
    case FieldKind::Int:
      if (f.enumNames) {
        json names = json::array(), values = json::array();
        for (const engine::EnumName& n : *f.enumNames) {
          names.push_back(n.name);
          values.push_back(n.value);
        }
        // The JSON library reads a braced list as an object when each item is a pair starting with
        // a string, and as an array otherwise. `byName` becomes an object, so the lists below that
        // begin with it become arrays, as "anyOf" needs.
        json byName = {{"type", "string"}, {"enum", names}};
        // Flags may be one name, a list of names or a non-negative number of combined bits; a
        // plain enum may be one name or one of the declared numbers.
        if (f.enumNames->flags())
          s["anyOf"] = {byName,
                        {{"type", "array"}, {"items", byName}},
                        {{"type", "integer"}, {"minimum", 0}}};
        else
          s["anyOf"] = {byName, {{"type", "integer"}, {"enum", values}}};
        break;
      }
      s["type"] = "integer";
      break;
    case FieldKind::Float:
      s["type"] = "number";
      break;
    case FieldKind::String:
      s["type"] = "string";
      break;
    case FieldKind::Vector2:
      s["$ref"] = "#/$defs/Vector2";
      break;
    case FieldKind::Vector3:
      s["$ref"] = "#/$defs/Vector3";
      break;
    case FieldKind::Vector4:
      s["$ref"] = "#/$defs/Vector4";
      break;
    case FieldKind::Color:
      s["$ref"] = "#/$defs/Color";
      break;
    case FieldKind::Rect:
      s["$ref"] = "#/$defs/Rect";
      break;
    case FieldKind::ObjectRef:
      s["$ref"] = "#/$defs/Reference";
      break;
    case FieldKind::Asset:
      s["$ref"] = "#/$defs/Asset";
      break;
    case FieldKind::IntList:
      s = {{"type", "array"}, {"items", {{"type", "integer"}}}};
      break;
    case FieldKind::FloatList:
      s = {{"type", "array"}, {"items", {{"type", "number"}}}};
      break;
    case FieldKind::StringList:
      s = {{"type", "array"}, {"items", {{"type", "string"}}}};
      break;
    case FieldKind::ObjectRefList:
      s = {{"type", "array"}, {"items", {{"$ref", "#/$defs/Reference"}}}};
      break;
    case FieldKind::AssetList:
      s = {{"type", "array"}, {"items", {{"$ref", "#/$defs/Asset"}}}};
      break;
    case FieldKind::CallList:
      s = {{"type", "array"}, {"items", {{"$ref", "#/$defs/Call"}}}};
      break;
    case FieldKind::RecordList: {
      json record = {
          {"type", "object"}, {"additionalProperties", false}, {"properties", json::object()}};
      // Record members go through this same function, so they get the same checks and descriptions
      // as top-level fields, and a record within a record works too.
      for (const FieldInfo& r : f.recordFields) record["properties"][r.name] = FieldSchema(r);
      s = {{"type", "array"}, {"items", record}};
      break;
    }
  }
  // Must come after the switch, because the list cases assign `s` as a whole and would wipe it.
  // Draft 2020-12 allows a description beside "$ref".
  s["description"] = KindText(f);
  return s;
}

struct TypeDefaults {
  const ComponentTypeInfo* info;
  std::vector<FieldValue> defaults;  // one per field, in declaration order
};

// Every declared component type with its fields' defaults, read from a fresh component on an
// inactive object (so no Awake or OnEnable has changed them).
std::vector<TypeDefaults> ReadDefaults() {
  // The types must be declared before All() is asked for them below.
  AppFramework::DeclareSceneDataTypes();
  std::unique_ptr<engine::Engine> own;
  // Probes need an engine. A running one is used as it is; otherwise a temporary one lives until
  // this function returns.
  if (!engine::Engine::Current()) own = std::make_unique<engine::Engine>();
  std::vector<TypeDefaults> out;
  for (const ComponentTypeInfo* info : engine::SerializedTypes::All()) {
    // A type that cannot be added to an object has no component to read, so it appears in neither
    // output, and the schema's list of type names leaves it out.
    if (!info->add) continue;
    // A new probe for each type keeps one component from affecting the defaults of another.
    engine::GameObject* probe = engine::GameObject::CreateUI("Probe");
    probe->SetActive(false);
    engine::Component* c = info->add(*probe);
    TypeDefaults t{info, {}};
    // If no component came back, empty values fill the places: callers use one index for both
    // `fields` and `defaults`, so the two must have equal length.
    for (const FieldInfo& f : info->fields) t.defaults.push_back(c ? f.get(*c) : FieldValue{});
    engine::Object::DestroyImmediate(probe);
    out.push_back(std::move(t));
  }
  return out;
}

// Equal minimum and maximum fix the length at exactly n numbers.
json NumberArray(int n) {
  return {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", n}, {"maxItems", n}};
}

}  // namespace

// Builds the shared definitions first, then one "fields.<type>" definition per component type, and
// joins these in "Component". The ordered JSON type keeps keys in the order they are assigned, so
// the output follows the order of the code and of the field declarations.
json SceneDataSchema() {
  const std::vector<TypeDefaults> types = ReadDefaults();
  json schema;
  schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  schema["$id"] = "apphost-scene.schema.json";
  schema["title"] = "apphost scene data";
  schema["description"] =
      "Scenes (.scene), prefabs (.prefab): an object tree whose components list their serialized "
      "fields (docs/scene-data.md).";
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  // Unknown keys are refused, so "$schema" has to be listed for a file to name its schema. The
  // empty schemas of "format" and "version" accept any value.
  schema["properties"] = {
      {"$schema", {{"type", "string"}}},
      {"format", json::object()},
      {"version", json::object()},
      {"objects", {{"type", "array"}, {"items", {{"$ref", "#/$defs/Object"}}}}}};
  json defs;
  defs["Vector2"] = NumberArray(2);
  defs["Vector3"] = NumberArray(3);
  defs["Vector4"] = NumberArray(4);
  defs["Rect"] = NumberArray(4);
  defs["Rect"]["description"] = "[x, y, width, height]";
  // Lowering the minimum makes alpha optional: [1, 0, 0] and [1, 0, 0, 1] pass, [1, 0] does not.
  // The string form needs six or eight hex digits, so "#fff" fails.
  json rgb = NumberArray(4);
  rgb["minItems"] = 3;
  defs["Color"] = {
      {"oneOf", {rgb, {{"type", "string"}, {"pattern", "^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"}}}},
      {"description", "[r, g, b], [r, g, b, a] (0..1) or \"#rrggbb\" / \"#rrggbbaa\""}};
  // Shared by "Reference" and by the target of a call. "Reference" adds null as an alternative; a
  // call uses this directly, so its target can't be null.
  const json refObject = {{"type", "object"},
                          {"properties", {{"ref", {{"type", "integer"}, {"minimum", 1}}}}},
                          {"required", {"ref"}},
                          {"additionalProperties", false}};
  defs["Reference"] = {
      {"oneOf", {refObject, {{"type", "null"}}}},
      {"description", "{\"ref\": id} of an object or component of the file, or null"}};
  // Only the type is checked; that the string is an asset path is said in the description alone.
  defs["Asset"] = {{"type", {"string", "null"}},
                   {"description", "an asset path (Assets/...) or null"}};
  // The argument may be any JSON value, since the schema does not tie it to the mode.
  defs["Call"] = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", {"target", "method"}},
      {"properties",
       {{"target", refObject},
        {"method", {{"type", "string"}, {"minLength", 1}}},
        {"mode", {{"enum", {"void", "int", "float", "string", "bool", "object", "dynamic"}}}},
        {"argument", json::object()}}}};
  json transform = {{"type", "object"},
                    {"additionalProperties", false},
                    {"properties",
                     {{"localPosition", {{"$ref", "#/$defs/Vector3"}}},
                      {"localEulerAngles", {{"$ref", "#/$defs/Vector3"}}},
                      {"localRotation", {{"$ref", "#/$defs/Vector4"}}},
                      {"localScale", {{"$ref", "#/$defs/Vector3"}}}}}};
  // A copy with five more properties rather than a reference to "Transform":
  // "additionalProperties": false sees only the properties beside it, so a combination of the two
  // would refuse the added ones.
  json rect = transform;
  for (const char* key : {"anchoredPosition", "sizeDelta", "pivot", "anchorMin", "anchorMax"})
    rect["properties"][key] = {{"$ref", "#/$defs/Vector2"}};
  defs["Transform"] = transform;
  defs["RectTransform"] = rect;
  // Only the name is required. "children" refers back to this definition, which lets the tree nest
  // to any depth. The defaults are notes for readers and editors; validation does not fill them
  // in.
  defs["Object"] = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", {"name"}},
      {"properties",
       {{"name", {{"type", "string"}}},
        {"id", {{"type", "integer"}, {"minimum", 1}}},
        {"active", {{"type", "boolean"}, {"default", true}}},
        {"layer", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}, {"default", 0}}},
        {"tag", {{"type", "string"}, {"default", "Untagged"}}},
        {"transform", {{"$ref", "#/$defs/Transform"}}},
        {"rectTransform", {{"$ref", "#/$defs/RectTransform"}}},
        {"components", {{"type", "array"}, {"items", {{"$ref", "#/$defs/Component"}}}}},
        {"children", {{"type", "array"}, {"items", {{"$ref", "#/$defs/Object"}}}}}}}};
  json names = json::array();
  json cases = json::array();
  for (const TypeDefaults& t : types) {
    names.push_back(t.info->typeName);
    json fields = {
        {"type", "object"}, {"additionalProperties", false}, {"properties", json::object()}};
    for (size_t i = 0; i < t.info->fields.size(); ++i) {
      json f = FieldSchema(t.info->fields[i]);
      // A default of null is written; only nullopt leaves the key out.
      if (auto d = FieldDefaultJson(t.info->fields[i], t.defaults[i])) f["default"] = *d;
      fields["properties"][t.info->fields[i].name] = f;
    }
    defs["fields." + t.info->typeName] = fields;
    // One rule per type: if "type" is this name, "fields" must fit this type's definition. For
    // other type names the condition fails and the rule demands nothing, so all the rules can
    // stand together in "allOf".
    cases.push_back(
        {{"if", {{"properties", {{"type", {{"const", t.info->typeName}}}}}}},
         {"then",
          {{"properties", {{"fields", {{"$ref", "#/$defs/fields." + t.info->typeName}}}}}}}});
  }
  // "fields" is only called an object here; its members are checked by the matching rule in
  // "allOf". A type name outside the enum is refused.
  defs["Component"] = {{"type", "object"},
                       {"additionalProperties", false},
                       {"required", {"type"}},
                       {"properties",
                        {{"type", {{"enum", names}}},
                         {"id", {{"type", "integer"}, {"minimum", 1}}},
                         {"enabled", {{"type", "boolean"}, {"default", true}}},
                         {"fields", {{"type", "object"}}}}},
                       {"allOf", cases}};
  schema["$defs"] = defs;
  return schema;
}

// Writes one row per field in declaration order, with the type name only in the first row of its
// group. It reads the defaults afresh, independently of the schema.
std::string SceneDataFieldTable() {
  std::ostringstream out;
  out << "| component type | field | kind | default |\n|---|---|---|---|\n";
  for (const TypeDefaults& t : ReadDefaults()) {
    // A type without fields still gets a row, or the table would not show that it exists.
    if (t.info->fields.empty()) {
      out << "| " << t.info->typeName << " | (no fields) | | |\n";
      continue;
    }
    for (size_t i = 0; i < t.info->fields.size(); ++i) {
      const FieldInfo& f = t.info->fields[i];
      const std::optional<json> d = FieldDefaultJson(f, t.defaults[i]);
      std::string shown = d ? d->dump() : "built-in";
      // Puts a space after each comma, so [0,0,1] reads [0, 0, 1]. The step of 2 passes the comma
      // and the new space; without it the search would find the same comma forever.
      for (size_t p = 0; (p = shown.find(',', p)) != std::string::npos; p += 2)
        shown.insert(p + 1, " ");
      out << "| " << (i == 0 ? t.info->typeName : std::string()) << " | " << f.name << " | "
          << KindText(f) << " | " << (shown.empty() || shown == "\"\"" ? "\"\"" : shown) << " |\n";
      // Record members follow their list as "field[].member", one level deep and with the default
      // left blank, because they have no value until a record exists.
      for (const FieldInfo& r : f.recordFields)
        out << "| | " << f.name << "[]." << r.name << " | " << KindText(r) << " | |\n";
    }
  }
  return out.str();
}

}  // namespace apphost
