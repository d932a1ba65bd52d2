#include "platform/lua/profile_lua.h"

#include <string_view>
#include <vector>

#include "platform/engine/base/profiler.h"
#include "platform/engine/core/object.h"
#include "platform/lua/reference.h"

namespace lua {

namespace {

// Samples the script has open on this thread, and how many were open when the innermost
// profiled call into Lua began: samples above that belong to the call and end with it.
thread_local int tSamples = 0;
thread_local int tSampleBase = 0;
// Bases saved by the event dispatch's per-handler scopes.
thread_local std::vector<int> tHandlerBases;

void EndSamplesAbove(int base) {
  while (tSamples > base) {
    engine::Profiler::End();
    --tSamples;
  }
}

std::string CallName(const std::string& where) {
  const engine::Object* context = engine::Profiler::CallContext();
  return context ? context->name() + " (" + where + ")" : where;
}

}  // namespace

std::string ProfileSourceLine(lua_State* L, int idx) {
  if (!lua_isfunction(L, idx)) return std::string("[") + luaL_typename(L, idx) + "]";
  lua_Debug ar{};
  lua_pushvalue(L, idx);
  if (!lua_getinfo(L, ">S", &ar)) return "?";
  if (ar.what && ar.what[0] == 'C') return "[C]";
  std::string file;
  if (ar.source && ar.source[0] == '@') {
    file = ar.source + 1;
    // Project-relative from the project's Assets folder, whatever folder holds the project.
    size_t at = file.rfind("/Assets/");
    if (at != std::string::npos) file.erase(0, at + 1);
  } else {
    file = ar.short_src;
  }
  return file + ":" + std::to_string(ar.linedefined);
}

namespace detail {

void LuaCallScope::Begin(lua_State* L, int idx, RefCore* core) {
  const engine::Object* context = engine::Profiler::CallContext();
  const int contextId = context ? context->GetInstanceID() : 0;
  uint32_t name = 0;
  if (core && core->profileName && core->profileContext == contextId) {
    name = core->profileName;
  } else {
    name =
        engine::Profiler::Intern(CallName(ProfileSourceLine(L, idx)), engine::ProfileCategory::Lua);
    if (core) {
      core->profileName = name;
      core->profileContext = contextId;
    }
  }
  engine::Profiler::Begin(name);
  savedBase_ = tSampleBase;
  tSampleBase = tSamples;
}

void LuaCallScope::Finish() {
  EndSamplesAbove(tSampleBase);
  tSampleBase = savedBase_;
  engine::Profiler::End();
}

namespace {

int Profiling(lua_State* L) {
  lua_pushboolean(L, engine::Profiler::Enabled());
  return 1;
}

// profileName(fn, label): the id of "label (source:line)".
int ProfileName(lua_State* L) {
  const char* label = luaL_optstring(L, 2, "");
  std::string where = ProfileSourceLine(L, 1);
  std::string name = *label ? std::string(label) + " (" + where + ")" : where;
  lua_pushnumber(L, engine::Profiler::Intern(name, engine::ProfileCategory::Lua));
  return 1;
}

int ProfileBegin(lua_State* L) {
  const auto id = static_cast<uint32_t>(luaL_checknumber(L, 1));
  if (!engine::Profiler::Enabled() || id == 0) {
    tHandlerBases.push_back(-1);  // nothing recorded: the matching end records nothing
    return 0;
  }
  engine::Profiler::Begin(id);
  tHandlerBases.push_back(tSampleBase);
  tSampleBase = tSamples;
  return 0;
}

int ProfileEnd(lua_State*) {
  if (tHandlerBases.empty()) return 0;
  const int saved = tHandlerBases.back();
  tHandlerBases.pop_back();
  if (saved < 0) return 0;
  EndSamplesAbove(tSampleBase);
  tSampleBase = saved;
  engine::Profiler::End();
  return 0;
}

// collectgarbage: "collect" and "step" run here inside a scope (no Lua error can be raised
// while it is open); every other option goes to the library's own function.
int CollectGarbage(lua_State* L) {
  const std::string_view option = luaL_optstring(L, 1, "collect");
  if (option == "collect") {
    APPHOST_PROFILE_SCOPE_CAT("collectgarbage(\"collect\")", engine::ProfileCategory::Gc);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushnumber(L, 0);
    return 1;
  }
  if (option == "step") {
    const int size = luaL_optint(L, 2, 0);
    int finished = 0;
    {
      APPHOST_PROFILE_SCOPE_CAT("collectgarbage(\"step\")", engine::ProfileCategory::Gc);
      finished = lua_gc(L, LUA_GCSTEP, size);
    }
    lua_pushboolean(L, finished);
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

void AddProfileInternals(lua_State* L) {
  lua_pushcfunction(L, &Profiling);
  lua_setfield(L, -2, "profiling");
  lua_pushcfunction(L, &ProfileName);
  lua_setfield(L, -2, "profileName");
  lua_pushcfunction(L, &ProfileBegin);
  lua_setfield(L, -2, "profileBegin");
  lua_pushcfunction(L, &ProfileEnd);
  lua_setfield(L, -2, "profileEnd");
}

void WrapCollectGarbage(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "collectgarbage");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, &CollectGarbage, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, "collectgarbage");
}

}  // namespace detail

int ProfilerBeginSample(lua_State* L) {
  size_t len = 0;
  const char* name = luaL_checklstring(L, 1, &len);
  if (!engine::Profiler::Enabled()) return 0;
  // Names are interned once per state: the cache is the closure's upvalue table.
  uint32_t id = 0;
  if (lua_type(L, lua_upvalueindex(1)) == LUA_TTABLE) {
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));
    id = static_cast<uint32_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  if (id == 0) {
    id = engine::Profiler::Intern(std::string_view(name, len), engine::ProfileCategory::Script);
    if (lua_type(L, lua_upvalueindex(1)) == LUA_TTABLE) {
      lua_pushvalue(L, 1);
      lua_pushnumber(L, id);
      lua_rawset(L, lua_upvalueindex(1));
    }
  }
  engine::Profiler::Begin(id);
  ++tSamples;
  return 0;
}

int ProfilerEndSample(lua_State*) {
  if (tSamples > tSampleBase) {
    engine::Profiler::End();
    --tSamples;
  }
  return 0;
}

}  // namespace lua
