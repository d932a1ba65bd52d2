// Per-state bookkeeping of registered classes (internal to the binding layer).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "platform/lua/class_info.h"

namespace lua {

class State;
struct Binding;

namespace detail {

struct OverloadSet {
  std::string name;
  std::vector<Binding*> items;
};

// An enum as registered: its values in registration order.
struct EnumInfo {
  std::string name, space, fullName, doc, source;
  std::vector<std::pair<std::string, double>> values;
};

struct ClassRegistry {
  std::vector<std::unique_ptr<ClassInfo>> classes;
  std::unordered_map<const void*, ClassInfo*> byKey;
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::unordered_map<std::string, ClassInfo*> byName;
  std::map<std::tuple<ClassInfo*, bool, std::string>, std::unique_ptr<OverloadSet>> overloads;
  std::vector<std::unique_ptr<Binding>> bindings;  // property bindings and other owned ones
  std::vector<EnumInfo> enums;
  // Development mode: reads of members that do not exist are logged once per type and name.
  bool warnUnknownMembers = false;
  // The state runs with the compiler (State::OpenLibs): FFI wrappers pay off only then.
  bool compiled = true;
  std::set<std::pair<const ClassInfo*, std::string>> warnedMembers;
  int unknownHook = LUA_NOREF;  // table whose field `warn` the index closures call on a miss

  // Registry slots of shared Lua values.
  int instanceIndexFactory = LUA_NOREF;
  int classIndexFactory = LUA_NOREF;
  int classNewIndexFactory = LUA_NOREF;
  int instanceNewIndexFactory = LUA_NOREF;
  int eqFunction = LUA_NOREF;
  int tostringFunction = LUA_NOREF;
  int gcFunction = LUA_NOREF;
  int equalsFunction = LUA_NOREF;
  int handleCache = LUA_NOREF;    // slot -> userdata (weak values)
  int objectCache = LUA_NOREF;    // identity light userdata -> userdata (weak values)
  int classTables = LUA_NOREF;    // class table -> ClassInfo light userdata
  int instanceMetas = LUA_NOREF;  // every class's instance metatable -> true
  // Compiled makers of value-returning wrappers, by value kind.
  std::map<int, int> valueWrapperMakers;
  // Compiled makers of fast-entry wrappers, by their source.
  std::map<std::string, int> fastWrapperMakers;
  // Value-returning bindings registered before the value metatables existed; wrapped by
  // WrapPendingValueReturns once they do.
  struct PendingWrap {
    int tableRef;
    std::string key;
    Binding* binding;
    lua_CFunction entry;  // the closure in place now
    void* fast;
    int kind;
    // What the wrapper is for: a value-returning function (fast, kind) or a fast entry.
    FastEntry fastEntry{};
    enum Shape { kValueReturn, kSetter, kMethod };
    int shape = kValueReturn;
  };
  std::vector<PendingWrap> pendingWraps;

  ~ClassRegistry();
};

// Creates the shared tables and functions; called once by State.
void InstallClassRegistry(lua_State* L, ClassRegistry& reg);
// The registry of the state L belongs to (null outside a lua::State).
ClassRegistry* RegistryOf(lua_State* L);
// Pushes the registry value at ref.
void PushRef(lua_State* L, int ref);
// The class registered for the object's dynamic type, else staticCls.
ClassInfo* ResolveDynamicClass(ClassRegistry& reg, engine::Object* obj, ClassInfo* staticCls);
// Turns the unknown-member warnings on or off.
void SetUnknownMemberWarnings(lua_State* L, ClassRegistry& reg, bool on);
// Called by State once the value-type metatables exist.
void WrapPendingValueReturns(lua_State* L, ClassRegistry& reg);

}  // namespace detail
}  // namespace lua
