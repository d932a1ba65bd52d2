// GameEvent (an asset: GameEvent.New() makes one at run time) and GameEventListener as scripts
// see them.
//
// Responses cross as tables of calls, {target = obj, method = "SetActive", mode = "bool",
// argument = true}, mode "dynamic" passing the raised value; assigning such a table replaces
// the response, and an unknown method is refused there. Scene files may also wire a response to
// a script: the method "lua:<name>" on a GameObject calls <name>(table, value) on the Lua table
// of the object's LuaTableExt.
#include <string>
#include <utility>
#include <vector>

#include "host/presentation/game_event.h"
#include "host/presentation/presentation_lua.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
namespace {

using engine::CallArgKind;
using engine::CallArgument;
using engine::PersistentCall;
using engine::PersistentCallList;

// Pushes exactly one value for each kind, which the caller's lua_setfield then pops.
void PushArgument(lua_State* L, const CallArgument& a) {
  switch (a.kind) {
    case CallArgKind::Void:
      lua_pushnil(L);
      break;
    case CallArgKind::Int:
      lua_pushnumber(L, static_cast<lua_Number>(a.intValue));
      break;
    case CallArgKind::Float:
      lua_pushnumber(L, a.floatValue);
      break;
    case CallArgKind::String:
      // The length is passed explicitly, so a string with zero bytes inside arrives whole.
      lua_pushlstring(L, a.stringValue.data(), a.stringValue.size());
      break;
    case CallArgKind::Bool:
      lua_pushboolean(L, a.boolValue);
      break;
    case CallArgKind::Object:
      lua::Stack<engine::Object*>::Push(L, engine::Object::Resolve(a.objectValue));
      break;
  }
}

// A response as a Lua table of call tables.
int PushCalls(lua_State* L, const PersistentCallList& calls) {
  lua_createtable(L, static_cast<int>(calls.size()), 0);
  for (size_t i = 0; i < calls.size(); ++i) {
    const PersistentCall& c = calls[i];
    lua_createtable(L, 0, 4);
    lua::Stack<engine::Object*>::Push(L, engine::Object::Resolve(c.target));
    lua_setfield(L, -2, "target");
    lua_pushlstring(L, c.method.data(), c.method.size());
    lua_setfield(L, -2, "method");
    const std::string_view mode = c.dynamic ? "dynamic" : engine::CallArgKindName(c.argument.kind);
    lua_pushlstring(L, mode.data(), mode.size());
    lua_setfield(L, -2, "mode");
    // Dynamic and void calls get no argument field, so a script reads nil there. A fixed bool call
    // holding true reads back as mode "bool" with argument = true.
    if (!c.dynamic && c.argument.kind != CallArgKind::Void) {
      PushArgument(L, c.argument);
      lua_setfield(L, -2, "argument");
    }
    // lua_rawseti pops the call table, so the outer table is on top again for the next round. C++
    // index 0 becomes Lua index 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// Pushes t[name] without metamethods: a metamethod raising here would unwind C++ frames.
void RawField(lua_State* L, int t, const char* name) {
  // The pushed name shifts relative indices by one, so t must be an absolute index.
  lua_pushstring(L, name);
  lua_rawget(L, t);
}

// Reads the table at idx as calls for a response raised with `raised`; throws on a bad entry.
PersistentCallList ToCalls(lua_State* L, int idx, CallArgKind raised) {
  // Builds the whole list before anything is returned. Since the property setter stores the list
  // only after this succeeds, one bad entry leaves the previous response untouched.
  if (!lua_istable(L, idx)) throw lua::ArgError(idx, "table of calls");
  PersistentCallList out;
  const int n = static_cast<int>(lua_objlen(L, idx));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    // An absolute index, as RawField needs, and it stays valid while fields are pushed and popped
    // above it.
    const int c = lua_gettop(L);
    const std::string where = "call " + std::to_string(i) + ": ";
    if (!lua_istable(L, c)) throw std::runtime_error(where + "expected a table");
    PersistentCall call;
    RawField(L, c, "target");
    engine::Object* target =
        lua_type(L, -1) == LUA_TUSERDATA ? lua::Stack<engine::Object*>::Get(L, -1) : nullptr;
    lua_pop(L, 1);
    if (!target) throw std::runtime_error(where + "target is not a live object");
    call.target = target->handle();
    RawField(L, c, "method");
    // lua_isstring also accepts numbers. The conversion by lua_tostring then changes only the
    // pushed copy, not the field in the script's table.
    if (!lua_isstring(L, -1)) throw std::runtime_error(where + "method must be a string");
    call.method = lua_tostring(L, -1);
    lua_pop(L, 1);
    RawField(L, c, "mode");
    // A missing mode, or one that is neither a string nor a number, means "void": the method is
    // looked up as one without an argument.
    std::string mode = lua_isstring(L, -1) ? lua_tostring(L, -1) : "void";
    lua_pop(L, 1);
    CallArgKind kind = CallArgKind::Void;
    // A dynamic call takes the kind of the event's own value. In responseInt it becomes an int
    // call, so the method must exist in an int form; in response there is no value to pass and the
    // entry is refused.
    if (mode == "dynamic") {
      if (raised == CallArgKind::Void)
        throw std::runtime_error(where + "mode \"dynamic\" needs an event that passes a value");
      call.dynamic = true;
      kind = raised;
    } else if (!engine::ParseCallArgKind(mode, &kind)) {
      throw std::runtime_error(where +
                               "mode must be dynamic, void, int, float, string, bool or object");
    }
    call.argument.kind = kind;
    if (!call.dynamic) {
      RawField(L, c, "argument");
      switch (kind) {
        case CallArgKind::Void:
          break;
        case CallArgKind::Int:
          if (lua_type(L, -1) != LUA_TNUMBER)
            throw std::runtime_error(where + "argument must be a number");
          // The cast drops the fraction towards zero, so 2.9 is stored as 2 and -2.9 as -2.
          call.argument.intValue = static_cast<int64_t>(lua_tonumber(L, -1));
          break;
        case CallArgKind::Float:
          if (lua_type(L, -1) != LUA_TNUMBER)
            throw std::runtime_error(where + "argument must be a number");
          call.argument.floatValue = lua_tonumber(L, -1);
          break;
        case CallArgKind::String:
          if (!lua_isstring(L, -1)) throw std::runtime_error(where + "argument must be a string");
          call.argument.stringValue = lua_tostring(L, -1);
          break;
        case CallArgKind::Bool:
          // Lua's truth rules apply, with no type check: a missing argument counts as false, while
          // 0 and the empty string count as true.
          call.argument.boolValue = lua_toboolean(L, -1) != 0;
          break;
        case CallArgKind::Object:
          // When no object comes back, the argument keeps its empty handle and the entry is still
          // accepted.
          if (engine::Object* o = lua::Stack<engine::Object*>::Get(L, -1))
            call.argument.objectValue = o->handle();
          break;
      }
      lua_pop(L, 1);
    }
    // The lookup uses the target's type name, the method name and the kind together, so a method
    // known for one kind is still refused for another. It has to come after the mode is settled.
    call.resolved = engine::InvokableMethods::Find(target->TypeName(), call.method, kind);
    if (!call.resolved)
      throw std::runtime_error(where + "unknown method " + std::string(target->TypeName()) + "." +
                               call.method + "(" + std::string(engine::CallArgKindName(kind)) +
                               ")");
    // Pops the call table, which leaves the stack as it was before this entry.
    lua_pop(L, 1);
    out.push_back(std::move(call));
  }
  return out;
}

// A response as a property value: read as a table of calls, assigned from one.
template <CallArgKind K>
struct Calls {
  // The raised kind is part of the type, because the conversion from Lua receives only a stack
  // index and could not otherwise tell which response it is reading for.
  PersistentCallList calls;
};

}  // namespace
}  // namespace AppFramework

namespace lua {
// The specialization has to be declared before AddResponse is instantiated with these types, which
// is why the AppFramework namespace closes above and opens again below.
template <engine::CallArgKind K>
struct Stack<AppFramework::Calls<K>> {
  static void Push(lua_State* L, const AppFramework::Calls<K>& c) {
    AppFramework::PushCalls(L, c.calls);
  }
  // Only the outer type is tested here; the entries are checked in Get, where an error can name
  // the one that failed.
  static bool Is(lua_State* L, int idx) { return lua_istable(L, idx); }
  static AppFramework::Calls<K> Get(lua_State* L, int idx) {
    return {AppFramework::ToCalls(L, idx, K)};
  }
};
}  // namespace lua

namespace AppFramework {
namespace {

template <CallArgKind K>
void AddResponse(lua::Class<GameEventListener, engine::Behaviour>& c, const char* name,
                 PersistentCallList GameEventListener::*m) {
  // The getter copies the list, so a script that edits the table it read must assign it back to
  // change the response.
  c.Property(
      name, [m](GameEventListener* l) { return Calls<K>{l->*m}; },
      [m](GameEventListener* l, Calls<K> v) { l->*m = std::move(v.calls); });
}

}  // namespace

void RegisterGameEvent(lua::State& L) {
  lua::Class<GameEvent, engine::Object>(L, "AppFramework", "GameEvent")
      .Doc("A named event with listeners; Raise calls each listener's response")
      .StaticFunction("New", [] { return lua::OwnedObject{std::make_shared<GameEvent>()}; })
      .Property("eventListeners", [](GameEvent* e) { return e->Listeners(); })
      .Method("RegisterListener",
              [](GameEvent* e, GameEventListener* l) { e->RegisterListener(l); })
      .Method("UnRegisterListener",
              [](GameEvent* e, GameEventListener* l) { e->UnRegisterListener(l); })
      .Method("Raise", &GameEvent::Raise)
      .Method("RaiseInt", [](GameEvent* e, int n) { e->RaiseInt(n); })
      .Method("RaiseFloat", [](GameEvent* e, float f) { e->RaiseFloat(f); })
      .Method("RaiseBool", [](GameEvent* e, bool b) { e->RaiseBool(b); })
      .Method("RaiseString", [](GameEvent* e, const std::string& s) { e->RaiseString(s); })
      .Method("RaiseObject", [](GameEvent* e, engine::Object* o) { e->RaiseObject(o); });

  lua::Class<GameEventListener, engine::Behaviour> listener(L, "AppFramework", "GameEventListener");
  listener.Doc("Listens to a GameEvent and runs its responses when it is raised");
  listener
      .Property(
          "Event", [](GameEventListener* l) { return lua::OwnedObject{l->Event()}; },
          [](GameEventListener* l, lua::OwnedArg<GameEvent> e) { l->set_Event(e.object); })
      .Method("OnEventRaised", [](GameEventListener* l) { l->OnEventRaised(); })
      .Method("OnEventRaised", [](GameEventListener* l, bool b) { l->OnEventRaised(b); })
      // A Lua number raises the integer response when it is whole, the float one otherwise;
      // OnEventRaisedInt / OnEventRaisedFloat choose explicitly.
      .Method("OnEventRaised",
              [](GameEventListener* l, double v) {
                // The range test must come before the cast, since converting a double that does
                // not fit an int is undefined. So 3.0 raises the int response with 3, while 3.5
                // and 3000000000 raise the float one. NaN fails the comparisons and also goes to
                // the float response.
                if (v >= -2147483648.0 && v <= 2147483647.0 &&
                    v == static_cast<double>(static_cast<int>(v)))
                  l->OnEventRaised(static_cast<int>(v));
                else
                  l->OnEventRaised(static_cast<float>(v));
              })
      .Method("OnEventRaised",
              [](GameEventListener* l, const std::string& s) { l->OnEventRaised(s); })
      .Method("OnEventRaised", [](GameEventListener* l, engine::Object* o) { l->OnEventRaised(o); })
      .Method("OnEventRaisedInt", [](GameEventListener* l, int v) { l->OnEventRaised(v); })
      .Method("OnEventRaisedFloat", [](GameEventListener* l, float v) { l->OnEventRaised(v); });
  // The kind given here must match the one OnEventRaised passes for the same list and the one in
  // DeclareFields, because it decides what "dynamic" resolves to when a script assigns the
  // response.
  AddResponse<CallArgKind::Void>(listener, "response", &GameEventListener::response);
  AddResponse<CallArgKind::String>(listener, "responseString", &GameEventListener::responseString);
  AddResponse<CallArgKind::Int>(listener, "responseInt", &GameEventListener::responseInt);
  AddResponse<CallArgKind::Bool>(listener, "responseBool", &GameEventListener::responseBool);
  AddResponse<CallArgKind::Float>(listener, "responseFloat", &GameEventListener::responseFloat);
  AddResponse<CallArgKind::Object>(listener, "responseObject", &GameEventListener::responseObject);
  lua::RegisterComponentType<GameEventListener>(L);
}

}  // namespace AppFramework
