// Profiler.BeginSample(name) / Profiler.EndSample(): the game's own scopes in the profiler's
// trace and statistics. Both cost one check while profiling is off.
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"
#include "platform/lua/profile_lua.h"

namespace lua::engine_face {
namespace {
struct ProfilerFace {};
}  // namespace

void RegisterProfiler(State& state) {
  Class<ProfilerFace>(state, "Engine", "Profiler")
      .Doc("the game's own scopes in the profiler's trace and statistics (--profile, --stats)")
      .StaticFunction("BeginSample", &ProfilerBeginSample)
      .Doc("BeginSample", "(name) begins a scope named name while profiling")
      .StaticFunction("EndSample", &ProfilerEndSample)
      .Doc("EndSample",
           "ends the last scope begun in this callback; samples left open end with it");
}

}  // namespace lua::engine_face
