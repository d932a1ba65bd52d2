// The "pb" module's script face: loading descriptor sets, encode / decode, introspection,
// options, hooks, hex helpers and the "pb.conv" submodule. Each opened module owns one Schema
// (upvalue 1 of every function), so two Lua states never share types.
//
// Every function checks its arguments first, does its work in a scope of its own, and raises
// only after that scope has closed, so no C++ destructor is skipped by a Lua error.
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include <google/protobuf/descriptor.pb.h>

#include "platform/lua/modules/modules.h"
#include "platform/lua/modules/pb_codec.h"
#include "platform/lua/modules/pb_face.h"
#include "platform/lua/modules/pb_schema.h"
#include "platform/lua/modules/pb_slice.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

namespace pbs = lua::modules::pbs;
namespace gpb = google::protobuf;

// Registry keys of the two userdata metatables. PbOptions compares against the first before it
// casts, and pb.state accepts only userdata that carries the second.
constexpr const char* kModuleMetatable = "apphost.pb";
constexpr const char* kStateMetatable = "pb.State";

// One schema database: types, options, hooks, and the metatables decoded messages get.
struct State {
  pbs::Schema schema;
  std::string scratch;    // encode buffer, reused so steady encoding does not allocate
  int metas = LUA_NOREF;  // registry: a table of type name -> metatable, built on first use
  // Set by pb.defaults("*array") and pb.defaults("*map"). Unlike metas these belong to the script,
  // so DropMetas leaves them in place.
  int arrayMeta = LUA_NOREF;
  int mapMeta = LUA_NOREF;
};

// The module: the state in use, swapped by pb.state.
struct Module {
  // Points into a Lua userdata that currentRef keeps from being collected, so the two must change
  // together, as Install and ModuleGc do.
  State* current = nullptr;
  int currentRef = LUA_NOREF;
};

// Nothing checks the upvalue here: a function that reaches this must have been registered with the
// module userdata as upvalue 1.
Module& Self(lua_State* L) {
  return *static_cast<Module*>(lua_touserdata(L, lua_upvalueindex(1)));
}

State& Cur(lua_State* L) {
  return *Self(L).current;
}

// Forgets the cached type metatables; PushTypeMeta builds them again on the next use. Messages
// decoded earlier keep the metatable they already have. luaL_unref ignores LUA_NOREF, so calling
// this with no cache does nothing.
void DropMetas(lua_State* L, State& st) {
  luaL_unref(L, LUA_REGISTRYINDEX, st.metas);
  st.metas = LUA_NOREF;
}

int StateGc(lua_State* L) {
  auto* st = static_cast<State*>(luaL_checkudata(L, 1, kStateMetatable));
  // The hooks are plain registry numbers that the C++ destructor cannot release, so they are
  // handed back to Lua before the State is destroyed.
  for (int ref : st->schema.TakeAllHooks()) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  for (int ref : {st->metas, st->arrayMeta, st->mapMeta}) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  // The State was built with placement new. Lua frees the memory itself, so only the destructor is
  // run here.
  st->~State();
  return 0;
}

int StateToString(lua_State* L) {
  lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
  return 1;
}

void PushTypeMeta(lua_State* L, State& st, const pbs::TypeInfo* t, char kind);

// __index of the defaults a message reads through: a message field reads as a default table of
// its type, a repeated or map field as an empty table. Upvalue 1 is the module, 2 the type name.
int DefaultIndex(lua_State* L) {
  auto* m = static_cast<Module*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (m == nullptr || m->current == nullptr || lua_type(L, 2) != LUA_TSTRING) return 0;
  // The state is taken from the module at each read, and the type is found by name. The closure
  // therefore holds no TypeInfo pointer that a later load, clear or pb.state could leave stale.
  State& st = *m->current;
  pbs::TypeInfo* t = st.schema.FindMessage(lua_tostring(L, lua_upvalueindex(2)));
  if (t == nullptr) return 0;
  const gpb::FieldDescriptor* fd = t->desc->FindFieldByName(lua_tostring(L, 2));
  if (fd == nullptr) return 0;
  // A fresh table is made for each read and is not stored in the message, so writing to msg.sub.x
  // while sub is absent changes a table that is then lost.
  lua_newtable(L);
  if (fd->is_repeated()) {
    // Protobuf counts map fields as repeated, so is_map has to tell the two apart here.
    // PushTypeMeta's need for the module in upvalue 1 is met by this closure's own upvalue.
    PushTypeMeta(L, st, nullptr, fd->is_map() ? 'm' : 'a');
  } else if (fd->message_type() != nullptr) {
    pbs::TypeInfo* sub = st.schema.FindMessage(fd->message_type()->full_name());
    if (sub == nullptr) return 0;
    PushTypeMeta(L, st, sub, 't');
  } else {
    // A scalar that gets this far, such as an unset oneof member, has no entry in the defaults
    // table and reads as nil.
    return 0;
  }
  // PushTypeMeta pushes nil when no array or map metatable is set. That nil is popped and the
  // plain empty table is returned.
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
  return 1;
}

// Pushes the metatable decoded values get under "use_default_metatable" (nil when none). The
// running function's upvalue 1 must be the module.
void PushTypeMeta(lua_State* L, State& st, const pbs::TypeInfo* t, char kind) {
  // Kinds 'a' and 'm' do not use t, which may be null for them. An unset reference is LUA_NOREF,
  // whose registry slot reads as nil.
  if (kind != 't') {
    lua_rawgeti(L, LUA_REGISTRYINDEX, kind == 'a' ? st.arrayMeta : st.mapMeta);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    return;
  }
  if (st.metas == LUA_NOREF) {
    lua_newtable(L);
    st.metas = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, st.metas);
  lua_pushlstring(L, t->name.data(), t->name.size());
  lua_rawget(L, -2);
  // On a cache hit the cache table below is removed, so the caller finds exactly one new value on
  // the stack, as on the other paths.
  if (lua_istable(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  // Builds a chain of two lookups. A missing key goes first to a table of scalar defaults, and
  // from there to DefaultIndex through that table's own metatable. For a message with "id" (int32)
  // and "sub" (message), id is answered by the first step and sub by the second.
  lua_newtable(L);  // the metatable
  lua_newtable(L);  // its __index: the scalar defaults
  for (const pbs::FieldInfo& f : t->fields) {
    // Repeated and message fields are left to DefaultIndex, which makes a new table per read; a
    // table stored here would be shared by the messages of this type. Oneof members are left out
    // so that an unset scalar one does not look set.
    if (f.repeated || f.message || f.oneof >= 0) continue;
    lua_pushlstring(L, f.name.data(), f.name.size());
    pbs::PushDefault(L, st.schema.options, f.fd);
    lua_rawset(L, -3);
  }
  // The metatable of the defaults table. DefaultIndex gets the module and the type name as its
  // upvalues 1 and 2.
  lua_newtable(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushlstring(L, t->name.data(), t->name.size());
  lua_pushcclosure(L, DefaultIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setfield(L, -2, "__index");
  lua_pushlstring(L, t->name.data(), t->name.size());
  lua_setfield(L, -2, "__pbtype");
  // Stores the metatable in the cache under the type name. At the rawset the stack is cache,
  // metatable, name, metatable, which puts the cache at -4. Removing the cache afterwards leaves
  // the metatable alone on top.
  lua_pushlstring(L, t->name.data(), t->name.size());
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// A new state userdata on the stack.
State* NewState(lua_State* L) {
  void* memory = lua_newuserdata(L, sizeof(State));
  // Constructed before the metatable is attached, so __gc cannot run on memory that holds no State
  // yet.
  auto* st = new (memory) State();
  // luaL_newmetatable returns 1 just the first time in a Lua state, so the handlers are filled in
  // once and shared by later states.
  if (luaL_newmetatable(L, kStateMetatable)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, StateToString);
    lua_setfield(L, -2, "__tostring");
  }
  lua_setmetatable(L, -2);
  // The callback lives inside the schema it points back to, and a userdata does not move, so st
  // stays valid as long as the callback exists. The codec runs it inside a module function, which
  // gives PushTypeMeta its upvalue 1.
  st->schema.pushMetatable = [st](lua_State* L, const pbs::TypeInfo* t, char kind) {
    PushTypeMeta(L, *st, t, kind);
  };
  return st;
}

// Makes the state userdata on top of the stack current (popping it).
void Install(lua_State* L, Module& m) {
  // The pointer is read first because luaL_ref pops the userdata. Dropping the old reference may
  // make the previous state collectable, unless the caller holds it on the stack as StateFn does.
  // On the first install the old reference is LUA_NOREF and nothing is released.
  m.current = static_cast<State*>(lua_touserdata(L, -1));
  luaL_unref(L, LUA_REGISTRYINDEX, m.currentRef);
  m.currentRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

int ModuleGc(lua_State* L) {
  auto* m = static_cast<Module*>(lua_touserdata(L, 1));
  luaL_unref(L, LUA_REGISTRYINDEX, m->currentRef);
  m->currentRef = LUA_NOREF;
  // Metatables can outlive the module's finalizer when the Lua state closes; DefaultIndex tests
  // for this null and returns nothing.
  m->current = nullptr;
  return 0;
}

// Hooks are Lua functions and may call back into the module in the middle of an encode or decode.
// Changing types then would pull descriptors from under the running codec, so it is refused while
// Coded's counter is above zero.
void CheckIdle(lua_State* L, State& st) {
  if (st.schema.busy > 0) luaL_error(L, "pb: types cannot change while a message is being coded");
}

// Raises a Lua error for anything but a string or number. The view points into the Lua string, so
// the argument must stay on the stack while it is used.
std::string_view CheckName(lua_State* L, int arg) {
  size_t n;
  const char* s = luaL_checklstring(L, arg, &n);
  return {s, n};
}

// true, bytes read | false, message (naming the byte), position.
int LoadResult(lua_State* L, bool ok, size_t position, const std::string& error) {
  lua_pushboolean(L, ok);
  if (ok) {
    lua_pushnumber(L, static_cast<lua_Number>(position));
    return 2;
  }
  lua_pushlstring(L, error.data(), error.size());
  lua_pushnumber(L, static_cast<lua_Number>(position));
  return 3;
}

int LoadBytes(lua_State* L, State& st, std::string_view bytes) {
  // The results are pushed inside the block and returned after it, so the error string is gone by
  // then. An exception from the schema is reported like an ordinary load failure.
  int results;
  {
    size_t position = 0;
    std::string error;
    bool ok;
    try {
      ok = st.schema.Load(bytes, &position, &error);
    } catch (const std::exception& e) {
      ok = false;
      error = e.what();
    }
    // New definitions can change a type's fields, which makes cached defaults out of date. A
    // failed load keeps the cache.
    if (ok) DropMetas(L, st);
    results = LoadResult(L, ok, position, error);
  }
  return results;
}

}  // namespace

namespace lua::modules {

// Shared with protobuf.c, which opens a module of the same shape.
void PbPreload(lua_State* L, const char* name, lua_CFunction fn, int upvalue) {
  // Does nothing when the package table or its preload table is absent. An upvalue of 0 means
  // none; otherwise it must be an absolute stack index, since two tables are pushed before it is
  // read and a negative one would point elsewhere.
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) {
      if (upvalue != 0) lua_pushvalue(L, upvalue);
      lua_pushcclosure(L, fn, upvalue != 0 ? 1 : 0);
      lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Takes the state from upvalue 1 of the running function, so the calling closure must carry the
// module there.
int PbLoadBytes(lua_State* L, std::string_view bytes) {
  State& st = Cur(L);
  CheckIdle(L, st);
  return LoadBytes(L, st, bytes);
}

// (path) -> the file's bytes pushed, or false and the message pushed.
bool PbReadFile(lua_State* L, const char* path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      lua_pushfstring(L, "cannot open '%s'", path);
      return false;
    }
    std::ostringstream data;
    data << in.rdbuf();
    // Testing just bad() lets an empty file through: copying nothing sets failbit on the output
    // stream, not on in, and the result is an empty string.
    if (in.bad()) {
      lua_pushfstring(L, "cannot read '%s'", path);
      return false;
    }
    bytes = data.str();
    lua_pushlstring(L, bytes.data(), bytes.size());
  }
  return true;
}

}  // namespace lua::modules

namespace {

int Load(lua_State* L) {
  std::string_view bytes = CheckName(L, 1);
  return lua::modules::PbLoadBytes(L, bytes);
}

int LoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  // Checked before the file is read, so a call made from inside a hook fails without touching the
  // disk.
  CheckIdle(L, Cur(L));
  if (!lua::modules::PbReadFile(L, path)) {
    // Puts false below the message and adds position 0, giving the same three results as a failed
    // load from a string.
    lua_pushboolean(L, false);
    lua_insert(L, -2);
    lua_pushnumber(L, 0);
    return 3;
  }
  size_t n;
  // The file's string stays on top of the stack during the load, which keeps the view's bytes
  // alive.
  const char* bytes = lua_tolstring(L, -1, &n);
  return LoadBytes(L, Cur(L), std::string_view(bytes, n));
}

int Clear(lua_State* L) {
  State& st = Cur(L);
  CheckIdle(L, st);
  // With no type name the hook references are released and then the whole schema is cleared. One
  // name clears that type, and two clear a single field of it. Each form drops the cached
  // metatables, but the array and map metatables and the options are not touched here.
  if (lua_isnoneornil(L, 1)) {
    for (int ref : st.schema.TakeAllHooks()) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    st.schema.Clear();
  } else if (lua_isnoneornil(L, 2)) {
    st.schema.Clear(CheckName(L, 1));
  } else {
    st.schema.ClearField(CheckName(L, 1), CheckName(L, 2));
  }
  DropMetas(L, st);
  return 0;
}

pbs::TypeInfo* Find(lua_State* L, State& st, int arg) {
  std::string_view name = CheckName(L, arg);
  // An exception must not unwind through Lua's C frames, so a lookup that throws counts as an
  // unknown name, and callers handle nullptr alone.
  try {
    return st.schema.FindMessage(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int UnknownType(lua_State* L, int arg) {
  return luaL_error(L, "unknown message type '%s'", lua_tostring(L, arg));
}

// The result shape of a failure that does not raise: nil, then the message.
int Failure(lua_State* L, const std::string& message) {
  lua_pushnil(L);
  lua_pushlstring(L, message.data(), message.size());
  return 2;
}

// Runs a codec call; a raising failure becomes a Lua error once this scope has closed.
template <typename Fn>
int Coded(lua_State* L, State& st, Fn&& fn) {
  bool raise = false;
  int results;
  {
    pbs::CodecError error;
    bool ok;
    // Marks the schema as in use, so that CheckIdle refuses type changes and a nested Encode knows
    // to avoid the shared buffer. It is a count and not a flag because hooks can nest calls. A
    // false return and a std::exception both reach the decrement below.
    ++st.schema.busy;
    try {
      ok = fn(&error);
    } catch (const std::exception& e) {
      ok = false;
      error.message = e.what();
    }
    --st.schema.busy;
    if (ok) {
      // On success fn must have left exactly one value on the stack, the encoded string or the
      // decoded table.
      results = 1;
    } else if (error.raise) {
      // The text is copied to the Lua stack while the error object still exists. lua_error waits
      // until the block has closed, because its jump could skip the destructor.
      lua_pushlstring(L, error.message.data(), error.message.size());
      raise = true;
      results = 0;
    } else {
      results = Failure(L, error.message);
    }
  }
  if (raise) return lua_error(L);
  return results;
}

int Encode(lua_State* L) {
  State& st = Cur(L);
  pbs::TypeInfo* type = Find(L, st, 1);
  if (type == nullptr) return UnknownType(L, 1);
  // With an active encode hook the value may be of another type, even an explicit nil, since
  // luaL_checkany refuses just a missing argument. Without one a table is required.
  if (type->encodeHook == LUA_NOREF || !st.schema.options.encodeHooks)
    luaL_checktype(L, 2, LUA_TTABLE);
  else
    luaL_checkany(L, 2);
  // An encode hook may encode other messages while the outer encode owns the scratch buffer.
  bool nested = st.schema.busy > 0;
  // nested was read before this call because Coded raises busy first: inside the lambda the count
  // is at least 1 even for an outermost encode, and the shared buffer would then go unused.
  return Coded(L, st, [&](pbs::CodecError* error) {
    std::string own;
    std::string* out = nested ? &own : &st.scratch;
    if (!pbs::Encode(L, st.schema.options, type, 2, out, error)) return false;
    // lua_pushlstring copies the bytes, so the scratch buffer can be reused by the next encode.
    lua_pushlstring(L, out->data(), out->size());
    return true;
  });
}

int Decode(lua_State* L) {
  State& st = Cur(L);
  pbs::TypeInfo* type = Find(L, st, 1);
  if (type == nullptr) return UnknownType(L, 1);
  size_t n = 0;
  // Missing or nil data is decoded as zero bytes, which is a valid encoding of an empty message; n
  // keeps its initial 0.
  const char* bytes = lua_isnoneornil(L, 2) ? "" : luaL_checklstring(L, 2, &n);
  // The stack index of the table to decode into. 0 is no valid index and stands for no table
  // given.
  int into = 0;
  if (!lua_isnoneornil(L, 3)) {
    luaL_checktype(L, 3, LUA_TTABLE);
    into = 3;
  }
  return Coded(L, st, [&](pbs::CodecError* error) {
    return pbs::Decode(L, st.schema.options, type, std::string_view(bytes, n), into, error);
  });
}

// ---- introspection ----

void PushDotted(lua_State* L, const std::string& fullName) {
  lua_pushliteral(L, ".");
  lua_pushlstring(L, fullName.data(), fullName.size());
  lua_concat(L, 2);
}

void PushString(lua_State* L, const std::string& s) {
  lua_pushlstring(L, s.data(), s.size());
}

int PushMessageType(lua_State* L, const gpb::Descriptor* d) {
  PushDotted(L, d->full_name());
  PushString(L, d->name());
  // Protobuf builds a hidden entry message for each map field, for example TagsEntry for a map
  // named tags. The third result lets scripts tell these from declared messages.
  if (d->options().map_entry())
    lua_pushliteral(L, "map");
  else
    lua_pushliteral(L, "message");
  return 3;
}

int PushEnumType(lua_State* L, const gpb::EnumDescriptor* e) {
  PushDotted(L, e->full_name());
  PushString(L, e->name());
  lua_pushliteral(L, "enum");
  return 3;
}

// name, number, type, default, label[, oneof name, oneof index].
int PushField(lua_State* L, State& st, const gpb::FieldDescriptor* fd) {
  PushString(L, fd->name());
  lua_pushnumber(L, fd->number());
  if (fd->message_type() != nullptr)
    PushDotted(L, fd->message_type()->full_name());
  else if (fd->enum_type() != nullptr)
    PushDotted(L, fd->enum_type()->full_name());
  else
    lua_pushstring(L, fd->type_name());
  // A declared default only; a field without one gives nil here, not the zero of its type. The nil
  // still takes up a result, so the label stays in fifth place.
  if (fd->has_default_value())
    pbs::PushDefault(L, st.schema.options, fd);
  else
    lua_pushnil(L);
  lua_pushstring(L, fd->is_required() ? "required" : fd->is_repeated() ? "repeated" : "optional");
  // The real_ form is null for the one-member oneof that protobuf creates for a proto3 "optional"
  // field, so such a field returns five values and not seven.
  const gpb::OneofDescriptor* o = fd->real_containing_oneof();
  if (o == nullptr) return 5;
  PushString(L, o->name());
  lua_pushnumber(L, o->index());
  return 7;
}

// An iterator over rows stored in upvalue 1 (each a table with its width in n); upvalue 2 is
// the next row.
int RowIterator(lua_State* L) {
  int row = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  lua_rawgeti(L, lua_upvalueindex(1), row);
  // Past the last row nothing is returned, which ends a for loop. The position is not advanced
  // either, so a finished iterator stays finished.
  if (!lua_istable(L, -1)) return 0;
  // The position lives in the closure, so each iterator makes one pass; a second pass needs a new
  // call to pb.fields.
  lua_pushinteger(L, row + 1);
  lua_replace(L, lua_upvalueindex(2));
  int t = lua_gettop(L);
  // The width comes from n because a row may contain nil, where Lua's length operator is
  // unreliable. A field row without a default is name, number, type, nil, label with n = 5.
  lua_getfield(L, t, "n");
  int width = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  luaL_checkstack(L, width, nullptr);
  for (int i = 1; i <= width; ++i) lua_rawgeti(L, t, i);
  return width;
}

// Collects rows pushed by `fill` (through `add(pushed)`) into a table at the top.
template <typename Fill>
void CollectRows(lua_State* L, Fill&& fill) {
  lua_newtable(L);
  int table = lua_gettop(L);
  int rows = 0;
  auto add = [&](int pushed) {
    // With two values a, b pushed, the new row lands on top and is moved below them, giving row,
    // a, b. The loop then pops from the end: b goes to row[2] while the row is at -3, and a to
    // row[1] while it is at -2.
    lua_createtable(L, pushed, 1);
    lua_insert(L, -pushed - 1);
    for (int i = pushed; i >= 1; --i) lua_rawseti(L, -1 - i, i);
    lua_pushinteger(L, pushed);
    lua_setfield(L, -2, "n");
    // The outer table is addressed by its absolute index, because the stack depth varies with what
    // fill has pushed. The rawseti pops the row, so each add leaves the stack as it was before its
    // values.
    lua_rawseti(L, table, ++rows);
  };
  fill(add);
}

template <typename Fill>
int Rows(lua_State* L, Fill&& fill) {
  CollectRows(L, fill);
  // The first row to return; this and the rows table below it become the iterator's two upvalues.
  lua_pushinteger(L, 1);
  lua_pushcclosure(L, RowIterator, 2);
  return 1;
}

// pb.types(): an iterator taking the previous name as its control value, so a loop may also
// start from any name; an unknown name ends it.
int TypesNext(lua_State* L) {
  // Keeps no position of its own: upvalue 1 holds the rows, upvalue 2 maps each dotted name to its
  // row number, and the previous name arrives as argument 2. A nil name starts at row 1.
  int rows = lua_upvalueindex(1);
  int index = lua_upvalueindex(2);
  int next = 1;
  if (!lua_isnoneornil(L, 2)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, index);
    if (!lua_isnumber(L, -1)) return 0;
    next = static_cast<int>(lua_tointeger(L, -1)) + 1;
  }
  lua_rawgeti(L, rows, next);
  if (!lua_istable(L, -1)) return 0;
  int t = lua_gettop(L);
  for (int i = 1; i <= 3; ++i) lua_rawgeti(L, t, i);
  return 3;
}

int Types(lua_State* L) {
  State& st = Cur(L);
  // The rows are copied out before the loop starts, so a load or clear inside the loop body does
  // not disturb the iteration.
  CollectRows(L, [&](auto add) {
    st.schema.ForEachType([&](const gpb::Descriptor* d) { add(PushMessageType(L, d)); },
                          [&](const gpb::EnumDescriptor* e) { add(PushEnumType(L, e)); });
  });
  int rows = lua_gettop(L);
  lua_newtable(L);
  int count = static_cast<int>(lua_objlen(L, rows));
  for (int i = 1; i <= count; ++i) {
    // Fills the name index. At the rawset the stack is index, row, name, number, hence -4; the pop
    // then drops the row.
    lua_rawgeti(L, rows, i);
    lua_rawgeti(L, -1, 1);
    lua_pushinteger(L, i);
    lua_rawset(L, -4);
    lua_pop(L, 1);
  }
  lua_pushcclosure(L, TypesNext, 2);
  // The nil state and nil control value of a generic for loop, which make the first call begin at
  // row 1.
  lua_pushnil(L);
  lua_pushnil(L);
  return 3;
}

int TypeOf(lua_State* L) {
  State& st = Cur(L);
  // Messages are tried before enums. A name that is neither gives nil, where pb.fields raises an
  // error.
  if (pbs::TypeInfo* t = Find(L, st, 1)) return PushMessageType(L, t->desc);
  if (const gpb::EnumDescriptor* e = st.schema.FindEnum(CheckName(L, 1))) return PushEnumType(L, e);
  lua_pushnil(L);
  return 1;
}

int Fields(lua_State* L) {
  State& st = Cur(L);
  pbs::TypeInfo* t = Find(L, st, 1);
  if (t == nullptr) {
    const gpb::EnumDescriptor* e = st.schema.FindEnum(CheckName(L, 1));
    if (e == nullptr) return luaL_error(L, "unknown type '%s'", lua_tostring(L, 1));
    // An enum gives rows of value name and number in declaration order.
    return Rows(L, [&](auto add) {
      for (int i = 0; i < e->value_count(); ++i) {
        PushString(L, e->value(i)->name());
        lua_pushnumber(L, e->value(i)->number());
        add(2);
      }
    });
  }
  return Rows(L, [&](auto add) {
    // PushField returns how many values it pushed, 5 or 7, and add takes that as the width of the
    // row.
    for (int i = 0; i < t->desc->field_count(); ++i) add(PushField(L, st, t->desc->field(i)));
  });
}

int Field(lua_State* L) {
  State& st = Cur(L);
  pbs::TypeInfo* t = Find(L, st, 1);
  // Tests the actual type, so the string "1" is looked up as a name and not as a number.
  bool byNumber = lua_type(L, 2) == LUA_TNUMBER;
  if (!byNumber) CheckName(L, 2);
  if (t == nullptr) {
    const gpb::EnumDescriptor* e = st.schema.FindEnum(CheckName(L, 1));
    if (e == nullptr) return luaL_error(L, "unknown type '%s'", lua_tostring(L, 1));
    // For an enum the answer is the other half of the pair: a number gives the name and a name
    // gives the number. Where aliases share a number, protobuf returns the value declared first.
    const gpb::EnumValueDescriptor* v =
        byNumber ? e->FindValueByNumber(static_cast<int>(lua_tointeger(L, 2)))
                 : e->FindValueByName(lua_tostring(L, 2));
    if (v == nullptr) {
      lua_pushnil(L);
    } else if (byNumber) {
      PushString(L, v->name());
    } else {
      lua_pushnumber(L, v->number());
    }
    return 1;
  }
  const gpb::FieldDescriptor* fd =
      byNumber ? t->desc->FindFieldByNumber(static_cast<int>(lua_tointeger(L, 2)))
               : t->desc->FindFieldByName(lua_tostring(L, 2));
  if (fd == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  return PushField(L, st, fd);
}

int Enum(lua_State* L) {
  State& st = Cur(L);
  const gpb::EnumDescriptor* e = st.schema.FindEnum(CheckName(L, 1));
  int kind = lua_type(L, 2);
  if (kind != LUA_TNUMBER && kind != LUA_TSTRING)
    return luaL_argerror(L, 2, "enum value name or number expected");
  if (e == nullptr) return luaL_error(L, "unknown enum type '%s'", lua_tostring(L, 1));
  if (kind == LUA_TNUMBER) {
    lua_Number d = lua_tonumber(L, 2);
    // Refuses fractions, NaN and numbers outside 32 bits before the cast, which would otherwise
    // cut or garble them: 1.5 and 3e9 both give nil instead of matching some other value.
    const gpb::EnumValueDescriptor* v = std::floor(d) == d && d >= INT32_MIN && d <= INT32_MAX
                                            ? e->FindValueByNumber(static_cast<int>(d))
                                            : nullptr;
    if (v == nullptr)
      lua_pushnil(L);
    else
      PushString(L, v->name());
    return 1;
  }
  const gpb::EnumValueDescriptor* v = e->FindValueByName(lua_tostring(L, 2));
  if (v == nullptr)
    lua_pushnil(L);
  else
    lua_pushnumber(L, v->number());
  return 1;
}

// pb.defaults(type): the declared defaults. pb.defaults("*array" | "*map"[, mt]): the metatable
// decoded arrays and maps get under "use_default_metatable"; given, it replaces it (nil
// removes it) and the previous one is returned.
int Defaults(lua_State* L) {
  State& st = Cur(L);
  std::string_view name = CheckName(L, 1);
  if (name == "*array" || name == "*map") {
    int& ref = name == "*array" ? st.arrayMeta : st.mapMeta;
    // Pushed before any change, so the old metatable is what gets returned, and it stays alive on
    // the stack after its reference is dropped.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // The value just pushed counts too. pb.defaults("*map") has a top of 2 and only queries, while
    // pb.defaults("*map", nil) has 3 and removes the metatable.
    if (lua_gettop(L) >= 3) {
      // Comes before the unref, so a wrong argument raises with the old setting still in place.
      if (!lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
      luaL_unref(L, LUA_REGISTRYINDEX, ref);
      ref = LUA_NOREF;
      if (lua_istable(L, 2)) {
        lua_pushvalue(L, 2);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
      }
    }
    return 1;
  }
  pbs::TypeInfo* t = Find(L, st, 1);
  if (t == nullptr) return UnknownType(L, 1);
  lua_newtable(L);
  for (const pbs::FieldInfo& f : t->fields) {
    // Lists declared defaults alone; a field that would merely fall back to zero or "" is absent
    // from the table.
    if (!f.fd->has_default_value()) continue;
    PushString(L, f.name);
    pbs::PushDefault(L, st.schema.options, f.fd);
    lua_rawset(L, -3);
  }
  return 1;
}

int Option(lua_State* L) {
  State& st = Cur(L);
  std::string_view name = CheckName(L, 1);
  pbs::Options& o = st.schema.options;
  // Remembered so that the cache is dropped when the switch really changes, not when it is set
  // again to the value it had.
  bool metaBefore = o.defaultMetatable;
  if (name == "enum_as_name") {
    o.enumAsValue = false;
  } else if (name == "enum_as_value") {
    o.enumAsValue = true;
  } else if (name == "int64_as_number") {
    o.int64 = pbs::Int64Mode::Number;
  } else if (name == "int64_as_string") {
    o.int64 = pbs::Int64Mode::String;
  } else if (name == "int64_as_hexstring") {
    o.int64 = pbs::Int64Mode::HexString;
  } else if (name == "use_default_values") {
    o.defaults = pbs::DefaultsMode::Use;
  } else if (name == "no_default_values") {
    o.defaults = pbs::DefaultsMode::None;
    // Turning default values off also turns off the metatable, which would otherwise go on
    // supplying them on reads.
    o.defaultMetatable = false;
  } else if (name == "auto_default_values") {
    o.defaults = pbs::DefaultsMode::Auto;
  } else if (name == "use_default_metatable") {
    o.defaultMetatable = true;
  } else if (name == "encode_default_values") {
    o.encodeDefaults = true;
  } else if (name == "no_encode_default_values") {
    o.encodeDefaults = false;
  } else if (name == "decode_default_message") {
    o.defaultMessages = true;
  } else if (name == "no_decode_default_message") {
    o.defaultMessages = false;
  } else if (name == "decode_default_array") {
    o.defaultArrays = true;
  } else if (name == "no_decode_default_array") {
    o.defaultArrays = false;
  } else if (name == "enable_hooks") {
    o.hooks = true;
  } else if (name == "enable_enchooks") {
    o.encodeHooks = true;
  } else if (name == "disable_hooks") {
    // Switches both kinds of hook off, although "enable_hooks" switches on just the first; encode
    // hooks need "enable_enchooks" again afterwards.
    o.hooks = o.encodeHooks = false;
  } else if (name == "disable_enchooks") {
    o.encodeHooks = false;
  } else if (name == "encode_order") {
    // Fields are always written in field-number order and map entries sorted by key.
  } else {
    return luaL_error(L, "pb.option: unknown option '%s'", lua_tostring(L, 1));
  }
  // Metatables hold defaults read with the options of their time.
  if (metaBefore != o.defaultMetatable || name.rfind("enum_as", 0) == 0 ||
      name.rfind("int64_as", 0) == 0)
    DropMetas(L, st);
  return 0;
}

int SetHook(lua_State* L, bool encode) {
  State& st = Cur(L);
  pbs::TypeInfo* t = Find(L, st, 1);
  // pb.hook(name) asks for the current hook, while pb.hook(name, nil) removes it, so the argument
  // count decides and not the value.
  bool query = lua_gettop(L) < 2;
  if (!query && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  std::string name;
  // The hook is filed under the name held by the type itself rather than the spelling the script
  // passed, so setting and querying use one key.
  if (t != nullptr)
    name = t->name;
  else if (const gpb::EnumDescriptor* e = st.schema.FindEnum(CheckName(L, 1)))
    name = e->full_name();
  else
    return luaL_error(L, "unknown type '%s'", lua_tostring(L, 1));
  if (query) {
    // The schema keeps this reference; a query pushes the function and leaves the reference alone.
    int ref = st.schema.Hook(name, encode);
    if (ref == LUA_NOREF)
      lua_pushnil(L);
    else
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return 1;
  }
  int ref = LUA_NOREF;
  if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // The schema takes over the new reference and gives back the old one, which must be released
  // here. The old function is pushed first so that it outlives the release.
  int previous = st.schema.SetHook(name, encode, ref);
  if (previous == LUA_NOREF) {
    lua_pushnil(L);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, previous);
    luaL_unref(L, LUA_REGISTRYINDEX, previous);
  }
  return 1;
}

int Hook(lua_State* L) {
  return SetHook(L, false);
}

int EncodeHook(lua_State* L) {
  return SetHook(L, true);
}

// pb.state(): the state in use. pb.state(nil): a new empty one is put in use. pb.state(s): s is
// put in use. The last two return the one that was in use.
int StateFn(lua_State* L) {
  Module& m = Self(L);
  // The state in use is pushed first, both as the result and to keep it alive during the swap.
  // Without arguments it is the one value on the stack, hence the test for 1.
  lua_rawgeti(L, LUA_REGISTRYINDEX, m.currentRef);
  if (lua_gettop(L) == 1) return 1;
  CheckIdle(L, *m.current);
  if (lua_isnil(L, 1)) {
    NewState(L);
  } else {
    luaL_checkudata(L, 1, kStateMetatable);
    lua_pushvalue(L, 1);
  }
  // Pops the new state, which leaves the previous one on top to be returned.
  Install(L, m);
  return 1;
}

// ---- hex ----

int ToHex(lua_State* L) {
  size_t n;
  const auto* s = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &n));
  lua::modules::PushHex(L, s, n);
  return 1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits with or without whitespace between the pairs, so dumps can be pasted as printed.
int FromHex(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // The first digit of a pair that still waits for its second; -1 when none does.
  int high = -1;
  for (size_t i = 0; i < n; ++i) {
    // strchr also matches the terminating NUL of its list, so without the first test a zero byte
    // in the input would pass for whitespace.
    if (s[i] != '\0' && std::strchr(" \t\r\n", s[i]) != nullptr) {
      // Whitespace may separate pairs but not split one: "41 42" gives "AB", while "4 1" stops
      // here with a digit pending and is reported below as an odd number of digits.
      if (high >= 0) break;
      continue;
    }
    int d = HexDigit(s[i]);
    if (d < 0) {
      // luaL_Buffer may keep pieces on the stack, so it is closed and its result dropped before
      // the error values are pushed. The position counts from 1, so "4g" reports 2.
      luaL_pushresult(&b);
      lua_pop(L, 1);
      lua_pushnil(L);
      lua_pushfstring(L, "invalid hex digit at position %d", static_cast<int>(i + 1));
      return 2;
    }
    if (high < 0) {
      high = d;
    } else {
      // The first digit forms the upper four bits: '4' and '1' give 4 << 4 | 1 = 65, the letter A.
      luaL_addchar(&b, static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  luaL_pushresult(&b);
  if (high >= 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_pushliteral(L, "odd number of hex digits");
    return 2;
  }
  return 1;
}

// ---- pb.conv ----

const pbs::Options& ConvOptions(lua_State* L) {
  return lua::modules::PbOptions(L);
}

// Any integer (number or 64-bit string form) as its low 64 bits.
uint64_t CheckBits(lua_State* L) {
  int64_t v = 0;
  uint64_t u = 0;
  // The signed reading comes first, so negative numbers keep their two's complement bits; -1
  // becomes 64 ones. The unsigned reading is tried for what the signed one refuses.
  if (pbs::ToInt64(L, 1, &v)) return static_cast<uint64_t>(v);
  if (pbs::ToUInt64(L, 1, &u)) return u;
  if (lua_type(L, 1) == LUA_TNUMBER) {
    // Beyond 64 bits or fractional: truncate toward zero, as a C cast of the low bits would.
    double d = std::trunc(lua_tonumber(L, 1));
    if (std::isfinite(d))
      return static_cast<uint64_t>(static_cast<int64_t>(std::fmod(d, 18446744073709551616.0)));
  }
  // Reached by infinity, NaN and values that are not integers in either form. luaL_argerror does
  // not return, so the line after it merely satisfies the compiler.
  luaL_argerror(L, 1, "integer expected");
  return 0;
}

int ConvInt32(lua_State* L) {
  // Keeps the low 32 bits and reads them as signed, so 4294967295 becomes -1.
  lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(CheckBits(L))));
  return 1;
}

int ConvUInt32(lua_State* L) {
  // The unsigned counterpart: -1 becomes 4294967295.
  lua_pushnumber(L, static_cast<uint32_t>(CheckBits(L)));
  return 1;
}

int ConvEncodeSInt32(lua_State* L) {
  auto v = static_cast<int32_t>(static_cast<uint32_t>(CheckBits(L)));
  // Zigzag coding, which keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The
  // right shift copies the sign into all 32 bits, so a negative value has its doubled bits
  // inverted. The left shift is done unsigned to avoid signed overflow.
  lua_pushnumber(L, (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
  return 1;
}

int ConvDecodeSInt32(lua_State* L) {
  auto u = static_cast<uint32_t>(CheckBits(L));
  // The bracketed part is 0 for an even u and all ones for an odd one. For u = 3 the half is 1,
  // and inverting its bits gives -2.
  lua_pushnumber(L, static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)));
  return 1;
}

int ConvEncodeSInt64(lua_State* L) {
  auto v = static_cast<int64_t>(CheckBits(L));
  // The same zigzag over 64 bits. A Lua number is exact only up to 2^53, so the result is pushed
  // in the form the int64 options select.
  pbs::PushUInt64(L, ConvOptions(L),
                  (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  return 1;
}

int ConvDecodeSInt64(lua_State* L) {
  uint64_t u = CheckBits(L);
  pbs::PushInt64(L, ConvOptions(L), static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1)));
  return 1;
}

int ConvEncodeFloat(lua_State* L) {
  // Rounds to single precision first, then copies the bits unchanged: 1.0 gives 1065353216, which
  // is 0x3F800000.
  auto x = static_cast<float>(luaL_checknumber(L, 1));
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  lua_pushnumber(L, bits);
  return 1;
}

int ConvDecodeFloat(lua_State* L) {
  auto bits = static_cast<uint32_t>(CheckBits(L));
  float x;
  std::memcpy(&x, &bits, 4);
  lua_pushnumber(L, x);
  return 1;
}

int ConvEncodeDouble(lua_State* L) {
  double d = luaL_checknumber(L, 1);
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  // The bits of 1.0 are 0x3FF0000000000000, already far beyond 2^53, so the form chosen by the
  // options matters for ordinary values too.
  pbs::PushUInt64(L, ConvOptions(L), bits);
  return 1;
}

int ConvDecodeDouble(lua_State* L) {
  uint64_t bits = CheckBits(L);
  double d;
  std::memcpy(&d, &bits, 8);
  lua_pushnumber(L, d);
  return 1;
}

// The encode and decode names for int32 and uint32 share a function, because both directions just
// reduce the value to 32 bits.
const luaL_Reg kConvFunctions[] = {
    {"encode_int32", ConvInt32},
    {"decode_int32", ConvInt32},
    {"encode_uint32", ConvUInt32},
    {"decode_uint32", ConvUInt32},
    {"encode_sint32", ConvEncodeSInt32},
    {"decode_sint32", ConvDecodeSInt32},
    {"encode_sint64", ConvEncodeSInt64},
    {"decode_sint64", ConvDecodeSInt64},
    {"encode_float", ConvEncodeFloat},
    {"decode_float", ConvDecodeFloat},
    {"encode_double", ConvEncodeDouble},
    {"decode_double", ConvDecodeDouble},
    {nullptr, nullptr},
};

// Upvalue 1 is the pb module when opened through require, nil when opened alone.
int OpenConv(lua_State* L) {
  // luaL_openlib pops this copy and gives it to each function as upvalue 1, where PbOptions looks
  // for it.
  lua_pushvalue(L, lua_upvalueindex(1));
  luaL_openlib(L, "pb.conv", kConvFunctions, 1);
  return 1;
}

const luaL_Reg kPbFunctions[] = {
    {"load", Load},
    {"loadfile", LoadFile},
    {"clear", Clear},
    {"encode", Encode},
    {"decode", Decode},
    {"types", Types},
    {"type", TypeOf},
    {"fields", Fields},
    {"field", Field},
    {"enum", Enum},
    {"defaults", Defaults},
    {"option", Option},
    {"hook", Hook},
    {"encode_hook", EncodeHook},
    {"tohex", ToHex},
    {"fromhex", FromHex},
    {"state", StateFn},
    {"pack", lua::modules::PbPack},
    {"unpack", lua::modules::PbUnpack},
    {"typefmt", lua::modules::PbTypeFmt},
    {nullptr, nullptr},
};

}  // namespace

namespace lua::modules {

const pbs::Options& PbOptions(lua_State* L) {
  static const pbs::Options kDefaults;
  void* m = lua_touserdata(L, lua_upvalueindex(1));
  // A nil upvalue or a userdata without a metatable means no module, and the built-in defaults
  // apply. lua_getmetatable pushes nothing when it fails, so this return leaves the stack
  // balanced.
  if (m == nullptr || !lua_getmetatable(L, lua_upvalueindex(1))) return kDefaults;
  luaL_getmetatable(L, kModuleMetatable);
  // The metatable is compared before the cast, because this function, unlike Self, has to cope
  // with an upvalue that is not a Module.
  bool module = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return module && static_cast<Module*>(m)->current != nullptr
             ? static_cast<Module*>(m)->current->schema.options
             : kDefaults;
}

// A module userdata with a fresh state, for "pb" and "protobuf.c" alike.
pbs::Schema& PushPbModule(lua_State* L) {
  void* memory = lua_newuserdata(L, sizeof(Module));
  auto* m = new (memory) Module();
  if (luaL_newmetatable(L, kModuleMetatable)) {
    lua_pushcfunction(L, ModuleGc);
    lua_setfield(L, -2, "__gc");
  }
  // The finalizer is attached before the state is made. If creating the state raises, ModuleGc
  // finds LUA_NOREF and releases nothing.
  lua_setmetatable(L, -2);
  NewState(L);
  Install(L, *m);
  // Install has popped the state, so the module userdata is left on top for the caller. The
  // returned schema belongs to the current state and must not be kept past a swap by pb.state.
  return m->current->schema;
}

pbs::Schema& PbSchema(lua_State* L) {
  return Cur(L).schema;
}

// This and the forwards below open the functions of the unnamed namespace to other sources. The
// calling closure still has to carry the module as upvalue 1.
int PbLoadFile(lua_State* L) {
  return LoadFile(L);
}

int PbDefaultTable(lua_State* L, int arg) {
  State& st = Cur(L);
  pbs::TypeInfo* t = Find(L, st, arg);
  if (t == nullptr) return UnknownType(L, arg);
  // Pushes the metatable that holds the type's defaults, whether or not "use_default_metatable" is
  // on.
  PushTypeMeta(L, st, t, 't');
  return 1;
}

int PbEncode(lua_State* L) {
  return Encode(L);
}

int PbDecode(lua_State* L) {
  return Decode(L);
}

int PbEnum(lua_State* L) {
  return Enum(L);
}

}  // namespace lua::modules

extern "C" int luaopen_pb_conv(lua_State* L) {
  // OpenConv reads upvalue 1, so it has to run as a closure. The nil given here makes the
  // functions use the default options.
  lua_pushnil(L);
  lua_pushcclosure(L, OpenConv, 1);
  lua_call(L, 0, 1);
  return 1;
}

extern "C" int luaopen_pb(lua_State* L) {
  lua::modules::PushPbModule(L);
  // An absolute index, as PbPreload requires. The closures capture this same userdata, so a later
  // pb.state takes effect in pb.conv as well.
  int module = lua_gettop(L);
  // require "pb.conv" (and the other parts) works wherever "pb" was opened.
  lua::modules::PbPreload(L, "pb.conv", OpenConv, module);
  lua::modules::PbPreload(L, "pb.io", lua::modules::OpenPbIo, module);
  lua::modules::PbPreload(L, "pb.slice", lua::modules::OpenPbSlice, module);
  lua::modules::PbPreload(L, "pb.buffer", lua::modules::OpenPbBuffer, module);
  lua::modules::PbPreload(L, "protoc", luaopen_protoc, module);
  // Takes the module from the top of the stack as the shared upvalue, which works because each
  // PbPreload call leaves the stack as it found it.
  luaL_openlib(L, "pb", kPbFunctions, 1);
  return 1;
}
