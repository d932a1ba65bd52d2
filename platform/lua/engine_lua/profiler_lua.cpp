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
      .StaticFunction("BeginSample", &ProfilerBeginSample)
      .StaticFunction("EndSample", &ProfilerEndSample);
}

}  // namespace lua::engine_face
