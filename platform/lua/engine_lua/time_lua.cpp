// Time: the frame clock's values as static properties.
#include "platform/engine/core/time.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Publishes the engine's frame clock to scripts as Engine.Time. A property reads the clock when it
// is accessed, so scripts see the present value and not one captured at registration. timeScale,
// fixedDeltaTime and maximumDeltaTime also have setters and so let scripts steer the clock; the
// others are read-only.
void RegisterTime(State& state) {
  using engine::Time;
  Class<Time>(state, "Engine", "Time")
      .Doc("Frame time: deltaTime, unscaled time, timeScale and frame count")
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("time", &Time::time)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticProperty("fixedTime", &Time::fixedTime)
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("inFixedTimeStep", &Time::inFixedTimeStep)
      .StaticProperty("timeScale", &Time::timeScale, &Time::set_timeScale)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime)
      .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime);
}

}  // namespace lua::engine_face
