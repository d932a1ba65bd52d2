// The profiler's view of Lua: names for calls into Lua (source:line of the function, after the
// object or event that calls it), the game's own samples (Profiler.BeginSample / EndSample), the
// helpers the base scripts' event dispatch uses to time each handler, and a scope around
// explicit garbage collections.
#pragma once

#include <cstdint>
#include <string>

#include <lua.hpp>

namespace lua {

// "Assets/GameRes/Lua/Game.lua:43" for the Lua function at idx: the chunk's file from its
// project folder on, and the line where the function is defined; "[C]" for C functions.
std::string ProfileSourceLine(lua_State* L, int idx);

// Profiler.BeginSample(name) / Profiler.EndSample(): an end with no open sample of the current
// call does nothing.
int ProfilerBeginSample(lua_State* L);
int ProfilerEndSample(lua_State* L);

namespace detail {
// Adds profiling, profileName, profileBegin and profileEnd to the base scripts' internals table
// at the top of L.
void AddProfileInternals(lua_State* L);
// Wraps the global collectgarbage in a profiler scope.
void WrapCollectGarbage(lua_State* L);
}  // namespace detail

}  // namespace lua
