/*
 * Builds the Lua side of registered C++ classes and enums and routes script calls back into C++.
 * InstallClassRegistry has to run first: it compiles the Lua factories and keeps the shared
 * metamethods and tables as registry references, which RegisterClass combines into an instance
 * metatable and a class table. AddFunction and AddProperty give a Binding to its class and store a
 * closure holding its raw pointer, so the ClassInfo must outlive those closures. Some closures are
 * swapped for FFI wrappers, at once or later by WrapPendingValueReturns. Function and property
 * registrations also append to memberEvents, which Members() replays on demand.
 */
#include "platform/lua/class_registry.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <set>
#include <string>

#include "platform/engine/base/closest_name.h"
#include "platform/engine/base/log.h"
#include "platform/lua/class.h"
#include "platform/lua/state.h"

namespace lua {
namespace detail {
namespace {

// Closures built once per state; each class gets its own instances with its tables as upvalues.
// The instance __index looks in the method table first so method calls never reach a getter.
constexpr const char kFactories[] = R"lua(
-- Runs before any library is open: the helpers it needs come in as arguments. A miss calls
-- hook.warn, which is set in development mode only.
local rawset, readonly, rawget, hook = ...
local function instance_index(methods, getters, cls)
  return function(self, k)
    local m = methods[k]
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(self) end
    local warn = hook.warn
    if warn ~= nil then warn(cls, k, false) end
    return nil
  end
end
-- Static getters and methods chain to the base classes' own; `bases` (nearest first) holds the
-- base class tables for fields stored in them directly (static functions, script additions).
local function class_index(methods, sgetters, bases, cls)
  return function(t, k)
    local g = sgetters[k]
    if g ~= nil then return g() end
    local m = methods[k]
    if m ~= nil then return m end
    for i = 1, #bases do
      local v = rawget(bases[i], k)
      if v ~= nil then return v end
    end
    local warn = hook.warn
    if warn ~= nil then warn(cls, k, true) end
    return nil
  end
end
-- A setter is a function taking (self, key, value); false marks a read-only property that hides
-- a base class's setter. Anything else is refused (read-only or unknown) by `refuse`.
local function instance_newindex(setters, refuse)
  return function(self, k, v)
    local s = setters[k]
    if s then return s(self, k, v) end
    return refuse(self, k, v)
  end
end
local function class_newindex(ssetters, sgetters, name)
  return function(t, k, v)
    local s = ssetters[k]
    -- false marks a read-only static that hides a base class's setter
    if s then return s(v) end
    if sgetters[k] ~= nil then readonly(k, name) end
    rawset(t, k, v)
  end
end
return instance_index, class_index, class_newindex, instance_newindex
)lua";

State* StateOf(lua_State* L) {
  return State::From(L);
}

}  // namespace

ClassRegistry* RegistryOf(lua_State* L) {
  State* s = StateOf(L);
  return s ? &s->classes() : nullptr;
}

namespace {

// Pops the top value and returns its registry slot, which also keeps the value from being
// collected. Callers that still need the value push a copy first.
int NewRef(lua_State* L) {
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

void PushRef(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

namespace {

// Creates a table whose metatable's __index is the table at baseRef (when set).
int NewChainedTable(lua_State* L, int baseRef) {
  lua_newtable(L);
  // The chain makes a plain methods[k] or setters[k] in the factories see inherited members
  // without a walk over the classes. Only a nil falls through to the base; a stored false stops
  // the lookup, which AddProperty relies on.
  if (baseRef != LUA_NOREF) {
    lua_createtable(L, 0, 1);
    PushRef(L, baseRef);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
  }
  return NewRef(L);
}

// A Handle block ends before the identity field, so the kind has to be tested before that field is
// read.
const void* IdentityOfHolder(const Holder* h) {
  return h->kind == HolderKind::Handle ? nullptr : h->identity;
}

// Handles compare by their whole value and the other kinds by most-derived address; a Handle
// holder never equals a Shared or Raw one.
bool SameObject(const Holder* a, const Holder* b) {
  if (a->kind == HolderKind::Handle || b->kind == HolderKind::Handle)
    return a->kind == b->kind && a->handle == b->handle;
  return IdentityOfHolder(a) == IdentityOfHolder(b);
}

// A Handle is resolved anew on each call, so the answer changes as soon as the engine object is
// destroyed. Shared and Raw holders are judged by their own fields alone.
bool HolderIsNull(const Holder* h) {
  switch (h->kind) {
    case HolderKind::Handle:
      return engine::Object::Resolve(h->handle) == nullptr;
    case HolderKind::Shared:
      return h->dead || !h->owner;
    case HolderKind::Raw:
      return h->dead || !h->ptr;
  }
  return true;
}

// Lua asks this only for two distinct userdata blocks. Values that are not holders compare unequal
// instead of raising an error.
int MetaEq(lua_State* L) {
  Holder* a = ToHolder(L, 1);
  Holder* b = ToHolder(L, 2);
  lua_pushboolean(L, a && b && SameObject(a, b));
  return 1;
}

int MetaToString(lua_State* L) {
  Holder* h = ToHolder(L, 1);
  if (!h) {
    lua_pushstring(L, "?");
    return 1;
  }
  // A live engine object prints as class and object name, such as "GameObject: Player"; one that
  // no longer resolves prints "null". The other kinds print the identity address, even after
  // finalisation.
  if (h->kind == HolderKind::Handle) {
    engine::Object* o = engine::Object::Resolve(h->handle);
    if (o)
      lua_pushfstring(L, "%s: %s", h->cls->name.c_str(), o->name().c_str());
    else
      lua_pushstring(L, "null");
  } else {
    lua_pushfstring(L, "%s: %p", h->cls->name.c_str(), h->identity);
  }
  return 1;
}

// Finalises Shared and Raw holders. It reads identity and owner, which a Handle block has no room
// for, so RegisterClass leaves __gc out of the metatables of Handle classes.
int MetaGc(lua_State* L) {
  Holder* h = ToHolder(L, 1);
  if (!h || h->dead) return 0;
  // Set first, so a second run returns early and PushPlain no longer accepts this holder from the
  // cache.
  h->dead = true;
  // Drop the cache entry only if it still names this userdata.
  if (ClassRegistry* reg = RegistryOf(L); reg && h->identity) {
    PushRef(L, reg->objectCache);
    lua_pushlightuserdata(L, const_cast<void*>(h->identity));
    lua_rawget(L, -2);
    // A newer holder of the same object may already occupy the entry. The comparison must be raw:
    // one that honours __eq would reach MetaEq, find equal identities and delete the newer
    // holder's entry.
    bool self = lua_rawequal(L, -1, 1);
    lua_pop(L, 1);
    if (self) {
      lua_pushlightuserdata(L, const_cast<void*>(h->identity));
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
  }
  // Lua frees the block without running C++ destructors, so the share is given up by hand, which
  // may destroy the object. The empty pointer built in its place keeps the field valid for later
  // reads such as HolderIsNull.
  h->owner.~shared_ptr();
  new (&h->owner) std::shared_ptr<void>();
  return 0;
}

// obj:Equals(other): true for the same object; Equals(nil) is true for a destroyed object.
int MethodEquals(lua_State* L) {
  Holder* self = ToHolder(L, 1);
  if (!self)
    return luaL_error(L, "bad argument #1 to 'Equals' (object expected, got %s)", TypeNameAt(L, 1));
  // Lua does not consult __eq when comparing userdata with nil, so obj == nil stays false for a
  // destroyed object; Equals(nil), or Equals() with no argument, is the way to ask.
  if (lua_isnoneornil(L, 2)) {
    lua_pushboolean(L, HolderIsNull(self));
    return 1;
  }
  Holder* other = ToHolder(L, 2);
  lua_pushboolean(L, other && SameObject(self, other));
  return 1;
}

int GlobalIsNull(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  // A value that is neither nil nor a holder, such as a number or a table, is reported as not
  // null.
  Holder* h = ToHolder(L, 1);
  lua_pushboolean(L, h && HolderIsNull(h));
  return 1;
}

// An instance assignment no setter takes: upvalues getters, class info.
int RefuseInstanceSet(lua_State* L) {
  const ClassInfo* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  lua_pushvalue(L, 2);
  // lua_gettable, unlike a raw read, follows the chain to inherited getters. Only getters are
  // consulted, so assigning to a method's name ends in the "does not exist" message.
  lua_gettable(L, lua_upvalueindex(1));
  bool readable = !lua_isnil(L, -1);
  lua_pop(L, 1);
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
  if (readable) return luaL_error(L, "property '%s' of %s is read-only", key, cls->name.c_str());
  return luaL_error(L, "field or property '%s' does not exist in %s", key, cls->name.c_str());
}

// Handed to the factories as rawset. The write in class_newindex has to skip metamethods, as an
// ordinary assignment of a new key would call class_newindex again without end. Setting the top to
// 3 leaves exactly table, key and value.
int RawSet(lua_State* L) {
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Raises instead of returning, so the rawset that follows the check in class_newindex is not
// reached for a read-only static and the getter is not hidden by a field.
int StaticReadOnly(lua_State* L) {
  const char* key = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : luaL_typename(L, 1);
  luaL_where(L, 3);  // the script that assigned, past the __newindex closure
  lua_pushfstring(L, "property '%s' of %s is read-only", key, lua_tostring(L, 2));
  lua_concat(L, 2);
  return lua_error(L);
}

// Handed to the factories as rawget. An ordinary read of a base class table would run that class's
// own __index, which could warn in the base's name before class_index has tried the remaining
// bases.
int RawGet(lua_State* L) {
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

// Walks from the class towards its root, so names come out nearest class first, and a member
// redefined in a derived class is listed once.
void CollectNames(const ClassInfo* cls, bool isStatic, std::vector<std::string>* names) {
  std::set<std::string> seen;
  for (const ClassInfo* c = cls; c; c = c->base)
    for (const MemberInfo& m : c->Members()) {
      // A class table reaches static members and methods; an instance, methods and properties.
      const bool reachable = isStatic ? m.kind != MemberInfo::Kind::Property : !m.IsStatic();
      if (reachable && seen.insert(m.name).second) names->push_back(m.name);
    }
}

// hook.warn(cls, key, isStatic): logs a read of a member that does not exist, once per type and
// name, with the closest existing names.
int WarnUnknownMember(lua_State* L) {
  ClassRegistry* reg = RegistryOf(L);
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, 1));
  // Only string keys are checked. The flag is tested here as well as through the hook's warn
  // field.
  if (!reg || !cls || lua_type(L, 2) != LUA_TSTRING || !reg->warnUnknownMembers) return 0;
  std::string key = lua_tostring(L, 2);
  // emplace reports whether the pair was new. The pair does not record isStatic, so a miss on the
  // class table also silences the same name on instances.
  if (!reg->warnedMembers.emplace(cls, key).second) return 0;
  std::vector<std::string> names;
  CollectNames(cls, lua_toboolean(L, 3) != 0, &names);
  const std::vector<std::string> close = engine::ClosestNames(key, names);
  luaL_where(L, 2);  // the script that read it, past the index closure
  std::string message = lua_tostring(L, -1);
  lua_pop(L, 1);
  message += "field '" + key + "' does not exist in " + cls->name;
  // Three suggestions a, b and c come out as "; did you mean 'a', 'b' or 'c'?", and a single one
  // as "; did you mean 'a'?".
  for (size_t i = 0; i < close.size(); ++i) {
    message += i == 0 ? "; did you mean '" : (i + 1 == close.size() ? " or '" : ", '");
    message += close[i] + "'";
  }
  if (!close.empty()) message += "?";
  engine::Log::Warning(message);
  return 0;
}

// A lua_CFunction registered as a method runs inside the trampoline too, so C++ exceptions
// from its conversions become Lua errors naming the argument.
struct RawBinding : Binding {
  lua_CFunction fn = nullptr;
};

int RawEntry(lua_State* L) {
  auto* b = static_cast<RawBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Protect<false>(L, b, [L, b] { return b->fn(L); });
}

// Finds the member of this name and kind, or appends a new one after removing a member of the same
// name on the same static or instance side. A method and a static function may therefore share a
// name. The reference lasts only until the vector next changes.
MemberInfo& MemberFor(std::vector<MemberInfo>& members, std::string_view name,
                      MemberInfo::Kind kind) {
  for (MemberInfo& m : members)
    if (m.name == name && m.kind == kind) return m;
  // A name registered again under another kind replaces the earlier member.
  const bool isStatic =
      kind == MemberInfo::Kind::StaticFunction || kind == MemberInfo::Kind::StaticProperty;
  for (auto it = members.begin(); it != members.end(); ++it)
    if (it->name == name && it->IsStatic() == isStatic) {
      members.erase(it);
      break;
    }
  MemberInfo& m = members.emplace_back();
  m.name = std::string(name);
  m.kind = kind;
  return m;
}

// The members as registration left them: its record replayed. A function joins the overloads
// of its name registered since the last raw function of that name, as dispatch does.
void MakeMembers(const ClassInfo& cls, std::vector<MemberInfo>& members) {
  members.clear();
  // Keyed by static flag and name, and kept apart from members because a set must survive its
  // member being replaced: AddProperty leaves reg.overloads alone, so functions added before and
  // after a property of the same name still dispatch together.
  std::map<std::pair<bool, std::string>, std::vector<const Binding*>> sets;
  using Event = ClassInfo::MemberEvent;
  size_t note = 0;
  // Applies the notes written when at most `done` events existed. Notes are recorded in order, so
  // the cursor only moves forward and each note is applied once.
  auto applyNotes = [&](size_t done) {
    for (; note < cls.memberNotes.size() && cls.memberNotes[note].at <= done; ++note) {
      const ClassInfo::MemberNote& n = cls.memberNotes[note];
      // Searching from the back finds the newest member of that name. An empty doc leaves the
      // earlier text, while an empty calls text does overwrite when hasCalls is set.
      for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->name != n.member) continue;
        if (!n.doc.empty()) it->doc = n.doc;
        if (n.hasCalls) it->calls = n.calls;
        break;
      }
    }
  };
  for (size_t i = 0; i < cls.memberEvents.size(); ++i) {
    // Runs before event i is replayed: a note with at = 2 is applied when i is 2, after events 0
    // and 1, so it describes the member as it stood when the note was given.
    applyNotes(i);
    const Event& e = cls.memberEvents[i];
    // This event carries no binding, so it has to be handled before e.binding is read below.
    if (e.op == Event::Equals) {
      MemberInfo& equals = members.emplace_back();
      equals.name = "Equals";
      equals.raw = true;
      equals.doc = "(other) true for the same object; Equals(nil) is true once it is destroyed";
      continue;
    }
    const std::string& name = e.binding->name;
    if (e.op == Event::Property) {
      const auto kind = e.isStatic ? MemberInfo::Kind::StaticProperty : MemberInfo::Kind::Property;
      MemberInfo& m = MemberFor(members, name, kind);
      m.getter = e.binding;
      m.setter = e.setter;
      continue;
    }
    MemberInfo& m = MemberFor(
        members, name, e.isStatic ? MemberInfo::Kind::StaticFunction : MemberInfo::Kind::Method);
    auto& set = sets[{e.isStatic, name}];
    if (e.op == Event::RawFunction) {
      set.clear();  // a raw function replaces the overloads, as the plain field it becomes does
      m.overloads = {e.binding};
      m.raw = true;
    } else {
      // The member shows the whole set, not just this binding, because MemberFor may have returned
      // a fresh member with no overloads yet.
      set.push_back(e.binding);
      if (m.raw) m.overloads.clear();
      m.raw = false;
      m.overloads = set;
    }
  }
  // Picks up the notes given after the last event, whose `at` equals the number of events.
  applyNotes(cls.memberEvents.size());
}

// Tries the overloads in registration order and calls the first one that fits, so when two accept
// the same arguments the earlier registration wins. The count is of stack values, so self is
// included for a call with a colon.
int OverloadEntry(lua_State* L) {
  OverloadSet* set = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  int top = lua_gettop(L);
  Binding* first = nullptr;
  for (Binding* b : set->items) {
    // A negative maxArgs means no upper limit.
    if (top < b->minArgs || (b->maxArgs >= 0 && top > b->maxArgs)) continue;
    if (!first) first = b;
    // An overload without a match function is taken on the argument count alone and hides later
    // ones that accept the same count.
    if (!b->match || b->match(L)) return InvokeProtected(L, b);
  }
  // A count fits but no types do: the first such overload reports its bad argument.
  if (first) return InvokeProtected(L, first);
  return luaL_error(L, "no overload of '%s' takes %d argument%s", set->name.c_str(), top,
                    top == 1 ? "" : "s");
}

// Upvalue 1 has to stay the Binding pointer: WrapPendingValueReturns compares it to tell whether a
// table still holds this closure.
int BindingEntry(lua_State* L) {
  Binding* b = static_cast<Binding*>(lua_touserdata(L, lua_upvalueindex(1)));
  return InvokeProtected(L, b);
}

void SetNamed(lua_State* L, std::string_view space, std::string_view name) {
  // Class or enum table on top; leaves the stack as it found it minus that value.
  std::string n(name);
  // With space "Engine" and name "GameObject" the value is stored both as Engine.GameObject and as
  // the global GameObject. When two spaces use one name, the plain global belongs to the later
  // registration.
  if (!space.empty()) {
    std::string s(space);
    lua_getfield(L, LUA_GLOBALSINDEX, s.c_str());
    // A global of that name which is not a table is replaced by a new table.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, LUA_GLOBALSINDEX, s.c_str());
    }
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, n.c_str());
    lua_pop(L, 1);
  }
  lua_setfield(L, LUA_GLOBALSINDEX, n.c_str());
}

}  // namespace

// Matches the exact dynamic type only. An object of an unregistered subclass gets staticCls, not
// its nearest registered base. obj must not be null, since typeid dereferences it.
ClassInfo* ResolveDynamicClass(ClassRegistry& reg, engine::Object* obj, ClassInfo* staticCls) {
  auto it = reg.byType.find(std::type_index(typeid(*obj)));
  if (it != reg.byType.end()) return it->second;
  return staticCls;
}

namespace {

// Replaces the C closure on top with the function scripts see for a binding returning a value
// type: a Lua wrapper that calls `fast` through the FFI and makes the table from the fields,
// with the kind's shared metatable, and calls the closure itself for whatever `fast` declines.
// Leaves the closure alone when there is no metatable yet (no base scripts), no base library
// or no FFI.
void WrapValueReturn(lua_State* L, ClassRegistry& reg, ValueKind kind, Binding* b, void* fast) {
  const int slow = lua_gettop(L);
  // Dropping everything above the closure makes the closure itself the result, so every early exit
  // leaves the caller a working function.
  auto restore = [&] { lua_settop(L, slow); };
  // The chunk is compiled once per kind and kept as a reference; zero or a negative number means
  // there is none yet.
  int& maker = reg.valueWrapperMakers[static_cast<int>(kind)];
  if (maker <= 0) {
    int count = 0;
    const char* const* names = ValueFieldNames(kind, &count);
    std::string fields;
    // Builds the table constructor's contents: field names x and y give "x = out[0], y = out[1]".
    // The generated buffer has four doubles, so a kind may have at most four fields.
    for (int i = 0; i < count; ++i)
      fields += std::string(i ? ", " : "") + names[i] + " = out[" + std::to_string(i) + "]";
    const std::string code =
        "local ffi, setmetatable, getmetatable, ours, mt, fast, binding, slow = ...\n"
        "local call = ffi.cast('int (*)(void *, void *, double *)', fast)\n"
        "local bound = ffi.cast('void *', binding)\n"
        "local out = ffi.new('double[4]')\n"
        "return function(self)\n"
        "  if ours[getmetatable(self)] and call(bound, self, out) == 0 then\n"
        "    return setmetatable({" +
        fields +
        "}, mt)\n"
        "  end\n"
        "  return slow(self)\n"
        "end\n";
    if (luaL_loadbuffer(L, code.data(), code.size(), "=binding") != 0) {
      engine::Log::Error(std::string("binding layer: ") + lua_tostring(L, -1));
      return restore();
    }
    maker = NewRef(L);
  }
  // The cached chunk is run again for every binding, which gives each wrapper its own upvalues and
  // its own `out` buffer. The values pushed from here on must follow the order of the chunk's
  // parameter line.
  PushRef(L, maker);
  lua_getfield(L, LUA_GLOBALSINDEX, "require");
  lua_pushliteral(L, "ffi");
  if (!lua_isfunction(L, -2) || lua_pcall(L, 1, 1, 0) != 0) return restore();
  lua_getfield(L, LUA_GLOBALSINDEX, "setmetatable");
  lua_getfield(L, LUA_GLOBALSINDEX, "getmetatable");
  PushRef(L, reg.instanceMetas);
  PushValueMetatable(L, kind);
  // Counting from slow: +1 is the chunk, +2 ffi, +3 setmetatable, +4 getmetatable, +5 the instance
  // metatables and +6 the value metatable. A setmetatable or getmetatable that a script has
  // replaced with a Lua function is refused.
  if (!lua_istable(L, slow + 2) || !lua_iscfunction(L, slow + 3) || !lua_iscfunction(L, slow + 4) ||
      !lua_istable(L, slow + 6))
    return restore();
  lua_pushlightuserdata(L, fast);
  lua_pushlightuserdata(L, b);
  lua_pushvalue(L, slow);
  if (lua_pcall(L, 8, 1, 0) != 0) {
    engine::Log::Error(std::string("binding layer: ") + lua_tostring(L, -1));
    return restore();
  }
  // Moves the wrapper into the closure's position, so the stack is as high as on entry; the
  // closure lives on as the wrapper's `slow` upvalue.
  lua_replace(L, slow);
}

// Pushes the function for binding `b`, stored at `key` of the table at `tableRef`: the wrapper
// when it can be made now, else the plain closure, remembered for wrapping later.
void PushValueReturning(lua_State* L, ClassRegistry& reg, int tableRef, const std::string& key,
                        Binding* b, lua_CFunction entry, ValueReturn value) {
  lua_pushlightuserdata(L, b);
  lua_pushcclosure(L, entry, 1);
  void* fast = reinterpret_cast<void*>(value.fast);
  WrapValueReturn(L, reg, value.kind, b, fast);
  // The wrapper is a Lua function, so a C function still on top means that wrapping did not
  // happen.
  if (lua_iscfunction(L, -1))
    reg.pendingWraps.push_back({tableRef, key, b, entry, fast, static_cast<int>(value.kind)});
}

// The Lua source of the wrapper for a fast entry: a setter (self, key, value) or a method
// (self, a1..an). It passes numbers to the entry through the FFI when the Lua types fit, and
// calls the ordinary closure `slow` for anything else or anything the entry declines.
std::string FastWrapperCode(const FastEntry& fast, bool setter) {
  const std::string head =
      "local ffi, getmetatable, type, ours, mt, fast, binding, slow = ...\n"
      "local call = ffi.cast('int (*)(void *, void *, double *, double, double, double, "
      "double)', fast)\n"
      "local bound = ffi.cast('void *', binding)\n";
  // Self is one of ours: the class's own metatable (one compare in a trace), or a derived one.
  const std::string ours =
      "type(self) == 'userdata' and (getmetatable(self) == mt or ours[getmetatable(self)])";
  // names(3) gives "a1, a2, a3".
  auto names = [](int n) {
    std::string a;
    for (int i = 1; i <= n; ++i) a += (i > 1 ? ", a" : "a") + std::to_string(i);
    return a;
  };
  // args(2) gives ", a1, a2, 0, 0". The entry has a fixed signature of four doubles, so the unused
  // ones still need a value.
  auto args = [](int n) {  // four numbers for the entry, zeros after the given ones
    std::string a;
    for (int i = 1; i <= 4; ++i) a += i <= n ? ", a" + std::to_string(i) : std::string(", 0");
    return a;
  };
  // numbers(1) gives "type(a1) == 'number' and ". The trailing "and" joins the next condition, so
  // something must always follow it.
  auto numbers = [](int n) {
    std::string c;
    for (int i = 1; i <= n; ++i) c += "type(a" + std::to_string(i) + ") == 'number' and ";
    return c;
  };
  // A negative valueKind means the setter takes one plain number, which goes into the first of the
  // four argument places.
  if (setter && fast.valueKind < 0) {
    return head +
           "return function(self, k, v)\n"
           "  if type(v) == 'number' and " +
           ours +
           "\n"
           "      and call(bound, self, nil, v, 0, 0, 0) == 0 then return end\n"
           "  return slow(self, k, v)\n"
           "end\n";
  }
  if (setter) {
    int count = 0;
    const char* const* fieldNames = ValueFieldNames(static_cast<ValueKind>(fast.valueKind), &count);
    std::string fields;
    // For fields x and y this gives "v.x, v.y". The wrapper copies them into locals, so the values
    // it tests are the same ones it passes on.
    for (int i = 0; i < count; ++i) fields += std::string(i ? ", v." : "v.") + fieldNames[i];
    return head +
           "return function(self, k, v)\n"
           "  if type(v) == 'table' and " +
           ours +
           " then\n"
           "    local " +
           names(count) + " = " + fields +
           "\n"
           "    if " +
           numbers(count) + "call(bound, self, nil" + args(count) +
           ") == 0 then return end\n"
           "  end\n"
           "  return slow(self, k, v)\n"
           "end\n";
  }
  // The arguments stay a vararg list, so the ordinary entry sees as many as the caller gave.
  const int n = fast.numbers;
  // With n = 0 the line that unpacks the arguments is left out, because a local statement without
  // names would not compile.
  return head +
         "local out = ffi.new('double[1]')\n"
         "return function(self, ...)\n" +
         (n ? "  local " + names(n) + " = ...\n" : std::string()) + "  if " + numbers(n) + ours +
         "\n"
         "      and call(bound, self, out" +
         args(n) + ") == 0 then\n" + (fast.returnsNumber ? "    return out[0]\n" : "    return\n") +
         "  end\n"
         "  return slow(self, ...)\n"
         "end\n";
}

// Replaces the C closure on top with the FFI wrapper for `fast` when the state runs compiled
// (interpreted, an FFI call costs more than the closure) and the FFI can be loaded; until it
// can, the closure stays and is remembered for WrapPendingValueReturns.
void WrapFastCalling(lua_State* L, ClassRegistry& reg, int tableRef, const std::string& key,
                     Binding* b, const FastEntry& fast, bool setter) {
  // Nothing is queued here, so in an interpreted state the closure stays for good.
  if (!reg.compiled) return;
  const int slow = lua_gettop(L);
  auto restore = [&] { lua_settop(L, slow); };
  auto later = [&] {
    restore();
    using Pending = ClassRegistry::PendingWrap;
    // After restore the closure is on top again, and its C function is recorded so that the later
    // pass can recognise it in the table.
    reg.pendingWraps.push_back({tableRef, key, b, lua_tocfunction(L, slow), nullptr, 0, fast,
                                setter ? Pending::kSetter : Pending::kMethod});
  };
  // The source text is the cache key, so bindings of the same shape share one compiled chunk:
  // every setter that takes a plain number uses the same one.
  const std::string code = FastWrapperCode(fast, setter);
  int& maker = reg.fastWrapperMakers[code];
  if (maker <= 0) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=binding") != 0) {
      engine::Log::Error(std::string("binding layer: ") + lua_tostring(L, -1));
      return restore();
    }
    maker = NewRef(L);
  }
  PushRef(L, maker);
  lua_getfield(L, LUA_GLOBALSINDEX, "require");
  lua_pushliteral(L, "ffi");
  if (!lua_isfunction(L, -2) || lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1)) return later();
  lua_getfield(L, LUA_GLOBALSINDEX, "getmetatable");
  lua_getfield(L, LUA_GLOBALSINDEX, "type");
  if (!lua_iscfunction(L, -1) || !lua_iscfunction(L, -2)) return later();
  PushRef(L, reg.instanceMetas);
  // Becomes `mt` in the wrapper, the metatable tried first. b->cls must therefore be set before
  // this call, as AddFunction and AddProperty do.
  PushRef(L, b->cls->metatableRef);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fast.fn));
  lua_pushlightuserdata(L, b);
  lua_pushvalue(L, slow);
  // A failure here is logged and not queued, unlike a missing ffi library, which a later attempt
  // may find.
  if (lua_pcall(L, 8, 1, 0) != 0) {
    engine::Log::Error(std::string("binding layer: ") + lua_tostring(L, -1));
    return restore();
  }
  lua_replace(L, slow);
}

// Pushes a setter's or method's function: its closure, wrapped when it can be.
void PushFastCalling(lua_State* L, ClassRegistry& reg, int tableRef, const std::string& key,
                     Binding* b, const FastEntry& fast, bool setter) {
  lua_pushlightuserdata(L, b);
  lua_pushcclosure(L, &BindingEntry, 1);
  WrapFastCalling(L, reg, tableRef, key, b, fast, setter);
}

}  // namespace

// All index closures share the one hook table, so setting or clearing its warn field switches the
// warnings for every class without rebuilding a metatable.
void SetUnknownMemberWarnings(lua_State* L, ClassRegistry& reg, bool on) {
  reg.warnUnknownMembers = on;
  if (reg.unknownHook == LUA_NOREF) return;
  PushRef(L, reg.unknownHook);
  if (on)
    lua_pushcfunction(L, &WarnUnknownMember);
  else
    lua_pushnil(L);
  lua_setfield(L, -2, "warn");
  lua_pop(L, 1);
}

void WrapPendingValueReturns(lua_State* L, ClassRegistry& reg) {
  const int top = lua_gettop(L);
  std::vector<ClassRegistry::PendingWrap> pending;
  // The wrap functions append to reg.pendingWraps again when something is still missing; looping
  // over a swapped-out copy keeps those additions from disturbing the iteration.
  pending.swap(reg.pendingWraps);
  for (const auto& p : pending) {
    PushRef(L, p.tableRef);
    const int table = lua_gettop(L);
    // This read can fall through to a base class's table, but a function found there carries
    // another binding in its upvalue and fails the comparison.
    lua_getfield(L, table, p.key.c_str());
    // Only where the binding is still the one put there (not replaced by an overload set).
    const bool same = lua_tocfunction(L, -1) == p.entry && lua_getupvalue(L, -1, 1) != nullptr &&
                      lua_touserdata(L, -1) == p.binding;
    // Drops the upvalue pushed by the check and leaves the function on top, where the wrap
    // functions expect the closure.
    lua_settop(L, table + 1);
    if (same && p.shape == ClassRegistry::PendingWrap::kValueReturn) {
      WrapValueReturn(L, reg, static_cast<ValueKind>(p.kind), p.binding, p.fast);
      if (lua_iscfunction(L, -1))
        reg.pendingWraps.push_back(p);  // still missing something for this kind
      else
        lua_setfield(L, table, p.key.c_str());
    } else if (same) {
      // Queues the entry again by itself when ffi is still missing, so unlike the branch above
      // nothing is pushed back here.
      WrapFastCalling(L, reg, p.tableRef, p.key, p.binding, p.fastEntry,
                      p.shape == ClassRegistry::PendingWrap::kSetter);
      if (!lua_iscfunction(L, -1)) lua_setfield(L, table, p.key.c_str());
    }
    lua_settop(L, top);
  }
}

ClassRegistry::~ClassRegistry() = default;

void InstallClassRegistry(lua_State* L, ClassRegistry& reg) {
  // The size leaves out the terminating zero, which is not part of the Lua source.
  bool loaded = luaL_loadbuffer(L, kFactories, sizeof(kFactories) - 1, "=binding") == 0;
  if (loaded) {
    lua_pushcfunction(L, &RawSet);
    lua_pushcfunction(L, &StaticReadOnly);
    lua_pushcfunction(L, &RawGet);
    // The hook table is the fourth argument. NewRef pops the copy made below, so the original
    // stays on the stack for the call.
    lua_newtable(L);
    lua_pushvalue(L, -1);
    reg.unknownHook = NewRef(L);
  }
  // Either failure leaves one error message on top, which is logged and popped. The factory
  // references are then not set.
  if (!loaded || lua_pcall(L, 4, 4, 0) != 0) {
    engine::Log::Error(std::string("binding layer set-up failed: ") + lua_tostring(L, -1));
    lua_pop(L, 1);
    return;
  }
  // Results are popped from the top, so they are stored in the reverse of the factories' return
  // order, with instance_newindex first.
  reg.instanceNewIndexFactory = NewRef(L);
  reg.classNewIndexFactory = NewRef(L);
  reg.classIndexFactory = NewRef(L);
  reg.instanceIndexFactory = NewRef(L);

  // One function object is shared by all classes, because Lua here runs __eq only when both
  // operands' metatables hold the same function.
  lua_pushcfunction(L, &MetaEq);
  reg.eqFunction = NewRef(L);
  lua_pushcfunction(L, &MetaToString);
  reg.tostringFunction = NewRef(L);
  lua_pushcfunction(L, &MetaGc);
  reg.gcFunction = NewRef(L);
  lua_pushcfunction(L, &MethodEquals);
  reg.equalsFunction = NewRef(L);

  // Weak values let a holder be collected once no script refers to it; the next push of that
  // object then builds a new one. With strong values the cache would keep every pushed object's
  // holder alive.
  for (int* cache : {&reg.handleCache, &reg.objectCache}) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    *cache = NewRef(L);
  }
  // Maps class tables to their ClassInfo for ToClassInfo. The table below maps each instance
  // metatable to true, which the FFI wrappers use as `ours` to recognise self.
  lua_newtable(L);
  reg.classTables = NewRef(L);
  lua_newtable(L);
  reg.instanceMetas = NewRef(L);

  lua_pushcfunction(L, &GlobalIsNull);
  lua_setfield(L, LUA_GLOBALSINDEX, "IsNull");
}

int InvokeProtected(lua_State* L, Binding* b) {
  return Protect(L, b, [L, b] { return b->invoke(L, b); });
}

void PushCallError(lua_State* L, const Binding* b, const CallError& err) {
  const char* fname = b ? b->name.c_str() : "?";
  // Gives, for instance, "bad argument #2 to 'f' (300 out of range 0..255)". snprintf does the
  // numbers because lua_pushfstring has no precision formats.
  if (err.argIndex > 0 && err.outOfRange) {
    char text[160];
    std::snprintf(text, sizeof text, "%.17g out of range %.17g..%.17g", err.value, err.lo, err.hi);
    lua_pushfstring(L, "bad argument #%d to '%s' (%s)", err.argIndex, fname, text);
  } else if (err.argIndex > 0) {
    lua_pushfstring(L, "bad argument #%d to '%s' (%s expected, got %s)", err.argIndex, fname,
                    err.expected ? err.expected : "value", TypeNameAt(L, err.argIndex));
  } else {
    // An error tied to no argument passes its message on unchanged, with neither function name nor
    // position added here.
    lua_pushlstring(L, err.message.data(), err.message.size());
  }
}

ClassInfo* RegisterClass(State& state, std::string_view space, std::string_view name,
                         const void* typeKey, const std::type_info& type, const void* baseKey,
                         void* (*upcast)(void*), HolderKind kind, const char* source) {
  lua_State* L = state.L();
  if (!L) return nullptr;
  ClassRegistry& reg = state.classes();
  // Registering a type again returns the existing ClassInfo and ignores all the new arguments.
  if (auto it = reg.byKey.find(typeKey); it != reg.byKey.end()) return it->second;

  ClassInfo* base = nullptr;
  if (baseKey) {
    auto it = reg.byKey.find(baseKey);
    // Registration carries on as if the class had no base: it gets no inherited members and no
    // upcast, and its own Equals.
    if (it == reg.byKey.end()) {
      engine::Log::Error("lua: base class of " + std::string(name) +
                         " must be registered before it");
    } else {
      base = it->second;
    }
  }

  auto owned = std::make_unique<ClassInfo>();
  ClassInfo* cls = owned.get();
  cls->name = std::string(name);
  cls->space = std::string(space);
  cls->fullName = space.empty() ? cls->name : cls->space + "." + cls->name;
  cls->typeKey = typeKey;
  cls->type = &type;
  cls->base = base;
  cls->upcast = base ? upcast : nullptr;
  cls->kind = kind;
  if (source) cls->source = source;
  // This vector owns the ClassInfo; the maps below, the closures and the holders keep raw pointers
  // to it.
  reg.classes.push_back(std::move(owned));
  reg.byKey[typeKey] = cls;
  reg.byType[std::type_index(type)] = cls;
  // emplace keeps an existing entry, so when two classes share a short name the first one stays in
  // byName.
  reg.byName.emplace(cls->name, cls);

  int top = lua_gettop(L);
  cls->methodsRef = NewChainedTable(L, base ? base->methodsRef : LUA_NOREF);
  cls->gettersRef = NewChainedTable(L, base ? base->gettersRef : LUA_NOREF);
  cls->settersRef = NewChainedTable(L, base ? base->settersRef : LUA_NOREF);
  cls->staticGettersRef = NewChainedTable(L, base ? base->staticGettersRef : LUA_NOREF);
  cls->staticSettersRef = NewChainedTable(L, base ? base->staticSettersRef : LUA_NOREF);
  // Only a root class gets Equals. Derived classes reach it through the chained method tables, and
  // its event makes the listing show it once.
  if (!base) {
    PushRef(L, cls->methodsRef);
    PushRef(L, reg.equalsFunction);
    lua_setfield(L, -2, "Equals");
    lua_pop(L, 1);
    cls->memberEvents.push_back({ClassInfo::MemberEvent::Equals});
  }

  // Instance metatable.
  lua_createtable(L, 0, 6);
  PushRef(L, reg.instanceIndexFactory);
  PushRef(L, cls->methodsRef);
  PushRef(L, cls->gettersRef);
  lua_pushlightuserdata(L, cls);
  lua_call(L, 3, 1);
  lua_setfield(L, -2, "__index");
  PushRef(L, reg.instanceNewIndexFactory);
  PushRef(L, cls->settersRef);
  // The getters go to RefuseInstanceSet as upvalue 1, the ClassInfo as upvalue 2; the resulting
  // closure is the `refuse` argument of the factory.
  PushRef(L, cls->gettersRef);
  lua_pushlightuserdata(L, cls);
  lua_pushcclosure(L, &RefuseInstanceSet, 2);
  lua_call(L, 2, 1);
  lua_setfield(L, -2, "__newindex");
  PushRef(L, reg.eqFunction);
  lua_setfield(L, -2, "__eq");
  PushRef(L, reg.tostringFunction);
  lua_setfield(L, -2, "__tostring");
  if (kind != HolderKind::Handle) {
    PushRef(L, reg.gcFunction);
    lua_setfield(L, -2, "__gc");
  }
  lua_pushstring(L, cls->name.c_str());
  lua_setfield(L, -2, "__name");
  // Has to be done before NewRef pops the metatable below.
  PushRef(L, reg.instanceMetas);
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  cls->metatableRef = NewRef(L);

  // Class table: static functions as fields; static properties, then methods, then the base
  // class table through its metatable.
  lua_newtable(L);
  lua_createtable(L, 0, 2);
  PushRef(L, reg.classIndexFactory);
  PushRef(L, cls->methodsRef);
  PushRef(L, cls->staticGettersRef);
  // For C deriving from B deriving from A the list is {B, A}, so class_index meets the nearest
  // definition first. It can read their class tables because a base is registered before the
  // classes derived from it.
  lua_newtable(L);
  int n = 0;
  for (const ClassInfo* b = base; b; b = b->base) {
    PushRef(L, b->classTableRef);
    lua_rawseti(L, -2, ++n);
  }
  lua_pushlightuserdata(L, cls);
  lua_call(L, 4, 1);
  lua_setfield(L, -2, "__index");
  PushRef(L, reg.classNewIndexFactory);
  PushRef(L, cls->staticSettersRef);
  PushRef(L, cls->staticGettersRef);
  lua_pushstring(L, cls->name.c_str());
  lua_call(L, 3, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  // NewRef consumes the copy; the original is still needed as the key in classTables and as the
  // value SetNamed stores.
  lua_pushvalue(L, -1);
  cls->classTableRef = NewRef(L);

  PushRef(L, reg.classTables);
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, cls);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  SetNamed(L, space, name);
  lua_settop(L, top);
  return cls;
}

ClassInfo* FindClassIn(State& state, const void* typeKey) {
  auto& reg = state.classes();
  auto it = reg.byKey.find(typeKey);
  return it == reg.byKey.end() ? nullptr : it->second;
}

void AddFunction(State& state, ClassInfo* cls, std::string_view name, std::unique_ptr<Binding> b,
                 lua_CFunction entry, bool isStatic, ValueReturn value, FastEntry fast) {
  lua_State* L = state.L();
  if (!L || !cls) return;
  ClassRegistry& reg = state.classes();
  b->name = std::string(name);
  b->cls = cls;
  Binding* raw = b.get();
  // The vector holds pointers, so its growth does not move the Binding and `raw` stays valid for
  // the closures and records.
  cls->bindings.push_back(std::move(b));

  auto& set = reg.overloads[{cls, isStatic, std::string(name)}];
  if (!set) {
    set = std::make_unique<OverloadSet>();
    set->name = std::string(name);
  }
  set->items.push_back(raw);
  cls->memberEvents.push_back({ClassInfo::MemberEvent::Function, isStatic, raw});

  PushRef(L, isStatic ? cls->classTableRef : cls->methodsRef);
  // Only the sole overload of an instance method is wrapped. A second one puts OverloadEntry into
  // the field, and a wrap still pending for the first then fails its check in
  // WrapPendingValueReturns.
  if (set->items.size() == 1 && value.fast && !isStatic) {
    PushValueReturning(L, reg, cls->methodsRef, set->name, raw, entry ? entry : &BindingEntry,
                       value);
  } else if (set->items.size() == 1 && fast.fn && !isStatic) {
    lua_pushlightuserdata(L, raw);
    lua_pushcclosure(L, entry ? entry : &BindingEntry, 1);
    WrapFastCalling(L, reg, cls->methodsRef, set->name, raw, fast, false);
  } else if (set->items.size() == 1) {
    lua_pushlightuserdata(L, raw);
    lua_pushcclosure(L, entry ? entry : &BindingEntry, 1);
  } else {
    // The set is allocated on its own, so the closure's pointer survives changes to the map, and
    // overloads added later reach it through the same set.
    lua_pushlightuserdata(L, set.get());
    lua_pushcclosure(L, &OverloadEntry, 1);
  }
  lua_setfield(L, -2, set->name.c_str());
  lua_pop(L, 1);
}

void AddRawFunction(State& state, ClassInfo* cls, std::string_view name, lua_CFunction fn,
                    bool isStatic) {
  lua_State* L = state.L();
  if (!L || !cls) return;
  auto b = std::make_unique<RawBinding>();
  b->name = std::string(name);
  b->cls = cls;
  b->fn = fn;
  b->raw = true;
  // Any argument count is accepted, since checking is left to the C function itself.
  b->maxArgs = -1;
  Binding* raw = b.get();
  cls->bindings.push_back(std::move(b));
  // Replaces any overloads of that name, as the plain field it becomes does.
  state.classes().overloads.erase({cls, isStatic, raw->name});
  cls->memberEvents.push_back({ClassInfo::MemberEvent::RawFunction, isStatic, raw});
  PushRef(L, isStatic ? cls->classTableRef : cls->methodsRef);
  lua_pushlightuserdata(L, raw);
  lua_pushcclosure(L, &RawEntry, 1);
  lua_setfield(L, -2, raw->name.c_str());
  lua_pop(L, 1);
}

void DescribeMember(ClassInfo* cls, std::string_view member, std::string_view doc,
                    const std::string_view* calls) {
  if (!cls) return;
  // Searches this class's own events, newest first; a member inherited from a base counts as
  // missing and is logged.
  for (auto it = cls->memberEvents.rbegin(); it != cls->memberEvents.rend(); ++it) {
    // The Equals event has no binding, so its name has to be compared without touching
    // it->binding.
    const bool equals = it->op == ClassInfo::MemberEvent::Equals;
    if (equals ? member != "Equals" : it->binding->name != member) continue;
    ClassInfo::MemberNote& note = cls->memberNotes.emplace_back();
    // Records the position instead of a pointer to the member, because the MemberInfo list is only
    // built later. A note given after three events gets at = 3.
    note.at = cls->memberEvents.size();
    note.member = std::string(member);
    note.doc = std::string(doc);
    // A null pointer means no calls text was given; an empty text still counts as given and is
    // marked by hasCalls.
    if (calls) {
      note.calls = std::string(*calls);
      note.hasCalls = true;
    }
    return;
  }
  engine::Log::Error("lua: " + cls->name + " has no member " + std::string(member) +
                     " to describe");
}

void AddProperty(State& state, ClassInfo* cls, std::string_view name,
                 std::unique_ptr<Binding> getter, lua_CFunction getterEntry,
                 std::unique_ptr<Binding> setter, bool isStatic, ValueReturn value,
                 FastEntry fastSet) {
  lua_State* L = state.L();
  if (!L || !cls) return;
  std::string n(name);
  getter->name = n;
  getter->cls = cls;
  PushRef(L, isStatic ? cls->staticGettersRef : cls->gettersRef);
  if (value.fast && !isStatic) {
    PushValueReturning(L, state.classes(), cls->gettersRef, n, getter.get(), getterEntry, value);
  } else {
    lua_pushlightuserdata(L, getter.get());
    lua_pushcclosure(L, getterEntry, 1);
  }
  lua_setfield(L, -2, n.c_str());
  lua_pop(L, 1);
  // Has to come before the moves into cls->bindings, which leave the unique_ptrs empty. A null
  // setter in the event is what marks the property read-only.
  cls->memberEvents.push_back(
      {ClassInfo::MemberEvent::Property, isStatic, getter.get(), setter.get()});
  cls->bindings.push_back(std::move(getter));

  PushRef(L, isStatic ? cls->staticSettersRef : cls->settersRef);
  if (setter) {
    setter->name = n;
    setter->cls = cls;
    if (fastSet.fn && !isStatic) {
      PushFastCalling(L, state.classes(), cls->settersRef, n, setter.get(), fastSet, true);
    } else {
      lua_pushlightuserdata(L, setter.get());
      lua_pushcclosure(L, &BindingEntry, 1);
    }
    cls->bindings.push_back(std::move(setter));
  } else {
    lua_pushnil(L);  // read-only, even where a base class had a setter of that name
    if (cls->base) {
      // A nil field would fall through to the base setter; block it with a false entry.
      lua_pop(L, 1);
      // Both newindex closures test the setter for truth, so false skips the call: an instance
      // write ends in RefuseInstanceSet, and a static one meets its getter and raises the
      // read-only error.
      lua_pushboolean(L, 0);
    }
  }
  lua_setfield(L, -2, n.c_str());
  lua_pop(L, 1);
}

}  // namespace detail

// The member list class_info.h promises, made from the registration's records.
const std::vector<MemberInfo>& ClassInfo::Members() const {
  // membersFrom_ starts at the largest size_t, so the first call builds the list even for a class
  // without events. Later calls rebuild it only when a record has grown, which invalidates
  // references handed out before.
  if (membersFrom_ != memberEvents.size() || notesFrom_ != memberNotes.size()) {
    detail::MakeMembers(*this, members_);
    membersFrom_ = memberEvents.size();
    notesFrom_ = memberNotes.size();
  }
  return members_;
}

Enum::Enum(State& state, std::string_view space, std::string_view name, const char* file)
    : state_(&state) {
  lua_State* L = state.L();
  if (!L) return;
  auto& enums = state.classes().enums;
  // An index, not a pointer, so it still finds this enum's entry after others have been added.
  info_ = enums.size();
  detail::EnumInfo& e = enums.emplace_back();
  e.name = std::string(name);
  e.space = std::string(space);
  e.fullName = space.empty() ? e.name : e.space + "." + e.name;
  e.source = file;
  lua_newtable(L);
  // Indexed by a number, the table gives that value's name (RuntimePlatform[11] is
  // "LinuxPlayer"): values stay plain numbers that scripts compare with ==, and the names come
  // from a metatable, so pairs() still sees only name = number.
  lua_createtable(L, 0, 1);
  lua_newtable(L);
  // The copy becomes namesRef_, through which SetValue fills the names, while the original goes
  // into the metatable.
  lua_pushvalue(L, -1);
  namesRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  tableRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  detail::SetNamed(L, space, name);
}

// Gives up only the references used while values are being added; the enum table stays reachable
// through the globals, and the names table through its metatable.
Enum::~Enum() {
  if (lua_State* L = state_->L(); L && tableRef_ != LUA_NOREF) {
    luaL_unref(L, LUA_REGISTRYINDEX, tableRef_);
    luaL_unref(L, LUA_REGISTRYINDEX, namesRef_);
  }
}

Enum& Enum::Doc(std::string_view text) {
  if (state_->L() && info_ < state_->classes().enums.size())
    state_->classes().enums[info_].doc = std::string(text);
  return *this;
}

Enum& Enum::SetValue(std::string_view name, double value) {
  lua_State* L = state_->L();
  if (!L || tableRef_ == LUA_NOREF) return *this;
  if (info_ < state_->classes().enums.size())
    state_->classes().enums[info_].values.emplace_back(std::string(name), value);
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef_);
  lua_pushnumber(L, value);
  lua_setfield(L, -2, std::string(name).c_str());
  lua_pop(L, 1);
  // The first name of a value is its name (later ones are aliases).
  lua_rawgeti(L, LUA_REGISTRYINDEX, namesRef_);
  lua_pushnumber(L, value);
  lua_rawget(L, -2);
  // After SetValue("A", 1) and SetValue("B", 1) the enum has A = 1 and B = 1, and indexing it with
  // 1 gives "A".
  if (lua_isnil(L, -1)) {
    lua_pushnumber(L, value);
    lua_pushlstring(L, name.data(), name.size());
    // The stack is names, nil, value, name, so -4 is the names table.
    lua_rawset(L, -4);
  }
  lua_pop(L, 2);
  return *this;
}

}  // namespace lua
