// The variant sets as scripts see them: Variants, VarientItem and VariantsControl.
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "host/presentation/presentation_lua.h"
#include "host/presentation/variants.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
// Any engine object from Lua: an asset owned by its Lua value, or a scene object / component.
struct AnyObject {
  // Set for an asset and empty for a scene object or component; this is what tells the two apart.
  std::shared_ptr<engine::Object> owned;
  // Not owning: it is used while the value passes between Lua and C++ and is not kept. The item
  // stores a handle instead.
  engine::Object* object = nullptr;
};
}  // namespace AppFramework

namespace lua {
// Lets AnyObject be used as a property type in the bindings below, by building on the existing
// conversion for engine objects.
template <>
struct Stack<AppFramework::AnyObject> {
  static bool Is(lua_State* L, int idx) { return Stack<engine::Object*>::Is(L, idx); }
  static AppFramework::AnyObject Get(lua_State* L, int idx) {
    // nil or a missing argument gives an empty AnyObject, which is how a script clears
    // value_Object.
    if (lua_isnoneornil(L, idx)) return {};
    if (!Stack<engine::Object*>::Is(L, idx)) throw ArgError(idx, "engine object");
    // Both forms are taken: the shared pointer so that an asset can be kept alive, and the raw
    // pointer so that a scene object can be identified.
    return {ToOwnedObject(L, idx), Stack<engine::Object*>::Get(L, idx)};
  }
  static void Push(lua_State* L, const AppFramework::AnyObject& o) {
    // An asset is pushed with its shared ownership, so the Lua value keeps it alive.
    if (o.owned)
      PushOwnedObject(L, o.owned);
    else
      Stack<engine::Object*>::Push(L, o.object);
  }
};
}  // namespace lua

namespace AppFramework {
namespace {

using Item = std::shared_ptr<VarientItem>;

// A property type by the name scripts give it: a value kind, "int" (32-bit), "float",
// "double", "string", "bool", or an engine type name for objects.
engine::FieldInfo PropertyTypeNamed(const std::string& t) {
  using engine::FieldKind;
  engine::FieldInfo f;
  // Serves as the "unknown" marker: getValueByPropertyType has no case for this kind, so a name
  // that matches nothing below ends as nil in Lua.
  f.kind = FieldKind::IntList;  // no stored value fits
  static const std::pair<const char*, FieldKind> kinds[] = {
      {"Rect", FieldKind::Rect},       {"Color", FieldKind::Color},
      {"Vector4", FieldKind::Vector4}, {"Vector3", FieldKind::Vector3},
      {"Vector2", FieldKind::Vector2}, {"string", FieldKind::String},
      {"bool", FieldKind::Bool}};
  for (const auto& [name, kind] : kinds)
    if (t == name) f.kind = kind;
  if (t == "int") {
    f.kind = FieldKind::Int;
    // Without this value type, getValueByPropertyType would refuse the Int kind.
    f.valueType = "int";
  } else if (t == "float" || t == "double") {
    f.kind = FieldKind::Float;
    // Both names share the Float kind, and the value type decides between value_float and
    // value_double.
    f.valueType = t == "float" ? "float" : "double";
  } else if (!t.empty() && std::isupper(static_cast<unsigned char>(t[0])) &&
             f.kind == FieldKind::IntList) {
    // Reached only if the table above did not match, so "Rect" stays a Rect while a name such as
    // "Sprite" becomes an Asset. A lowercase unknown name keeps the marker and gives nil. The type
    // name is not stored in the result.
    f.kind = FieldKind::Asset;  // an engine object type
  }
  return f;
}

// Turns whichever alternative the variant holds into one Lua value. Handles are resolved to
// objects first, assets are pushed with ownership, and alternatives not listed become nil, so
// exactly one value is pushed in each case.
void PushFieldValue(lua_State* L, const engine::FieldValue& v) {
  std::visit(
      [L](const auto& x) {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, engine::ObjectHandle>)
          lua::Stack<engine::Object*>::Push(L, engine::Object::Resolve(x));
        else if constexpr (std::is_same_v<V, engine::AssetPtr>)
          lua::PushOwnedObject(L, x);
        else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int64_t> ||
                           std::is_same_v<V, double> || std::is_same_v<V, std::string> ||
                           std::is_same_v<V, engine::Vector2> ||
                           std::is_same_v<V, engine::Vector3> ||
                           std::is_same_v<V, engine::Vector4> || std::is_same_v<V, engine::Color> ||
                           std::is_same_v<V, engine::Rect>)
          lua::Stack<V>::Push(L, x);
        else
          lua_pushnil(L);
      },
      v);
}

// Written as a raw Lua function because its result type depends on the type name passed in.
// Argument 1 is the item and argument 2 the name.
int GetValueByPropertyType(lua_State* L) {
  Item item = lua::Stack<Item>::Get(L, 1);
  const char* t = luaL_checkstring(L, 2);
  std::optional<engine::FieldValue> v;
  // A null item leaves `v` empty and so returns nil.
  if (item) {
    engine::FieldInfo f = PropertyTypeNamed(t);
    v = item->getValueByPropertyType(f);
    // Objects: whichever of the asset and the scene object is set.
    if (v && f.kind == engine::FieldKind::Asset && !item->value_ObjectRef.IsNull())
      v = engine::FieldValue(item->value_ObjectRef);
  }
  if (v)
    PushFieldValue(L, *v);
  else
    lua_pushnil(L);
  return 1;
}

}  // namespace

void RegisterVariants(lua::State& L) {
  // Items are held by shared pointer, so a script and a Variants that contains the item edit the
  // same object.
  lua::Class<VarientItem>(L, "AppFramework", "VarientItem")
      .Constructor([] { return std::make_shared<VarientItem>(); })
      .Property("name", &VarientItem::name)
      .Property(
          "target", [](const Item& i) { return engine::Object::Resolve(i->target); },
          [](const Item& i, engine::Object* o) {
            // Stored as a handle, so the item does not keep its target alive; nil clears it.
            i->target = o ? o->handle() : engine::ObjectHandle{};
          })
      .Property("value_Rect", &VarientItem::value_Rect)
      .Property("value_Color", &VarientItem::value_Color)
      .Property("value_Vector4", &VarientItem::value_Vector4)
      .Property("value_Vector3", &VarientItem::value_Vector3)
      .Property("value_Vector2", &VarientItem::value_Vector2)
      .Property("value_int", &VarientItem::value_int)
      .Property("value_float", &VarientItem::value_float)
      .Property("value_double", &VarientItem::value_double)
      .Property("value_String", &VarientItem::value_String)
      .Property("value_bool", &VarientItem::value_bool)
      .Property(
          "value_Object",
          [](const Item& i) {
            // Reads back whichever slot is set, with the asset taking precedence.
            return AnyObject{i->value_ObjectAsset,
                             i->value_ObjectAsset ? i->value_ObjectAsset.get()
                                                  : engine::Object::Resolve(i->value_ObjectRef)};
          },
          [](const Item& i, AnyObject o) {
            // Both slots are written on each assignment, so setting one form clears the other and
            // nil clears both. getValueByPropertyType relies on this: it gives no value for a
            // reference kind while the other slot is set.
            i->value_ObjectAsset = o.owned;
            i->value_ObjectRef =
                (!o.owned && o.object) ? o.object->handle() : engine::ObjectHandle{};
          })
      .Method("reset", &VarientItem::reset)
      // The stored value that fits the named property of the item's target (nil when none).
      .Method("getValueByPropertyType", &GetValueByPropertyType);

  // Reading `vars` returns a copy of the list with shared items: changing an item's field takes
  // effect at once, but adding or removing entries needs the list assigned back.
  lua::Class<Variants, engine::Behaviour>(L, "AppFramework", "Variants")
      .Property(
          "name", [](Variants* v) { return v->name; },
          [](Variants* v, std::string n) { v->name = std::move(n); })
      .Property(
          "vars", [](Variants* v) { return v->vars; },
          [](Variants* v, std::vector<Item> items) { v->vars = std::move(items); })
      .Method("excute", &Variants::excute);
  lua::RegisterComponentType<Variants>(L);

  lua::Class<VariantsControl>(L, "AppFramework", "VariantsControl")
      .StaticFunction("excute", [](engine::GameObject* go, std::string str,
                                   std::optional<bool> includeinvisible) {
        // A missing or nil flag counts as true, the same default as in C++.
        VariantsControl::excute(go, str, includeinvisible.value_or(true));
      });
}

}  // namespace AppFramework
