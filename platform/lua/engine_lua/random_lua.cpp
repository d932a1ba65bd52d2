// Random: the engine's seedable generator.
#include <cmath>

#include <lua.hpp>

#include "platform/engine/base/random.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Binds the engine's random generator to scripts as static members of Engine.Random. Its functions
// and properties are passed on directly except Range, which reads its arguments from the Lua stack
// itself because it has to pick the integer or the float overload from the values given.
void RegisterRandom(State& state) {
  using engine::Random;
  Class<Random>(state, "Engine", "Random")
      .StaticFunction("InitState", &Random::InitState)
      // Range(int, int) for two integers, Range(float, float) otherwise, as scripts expect.
      .StaticFunction(
          "Range",
          [](lua_State* L) {
            // Comparing lua_type rejects numeric strings such as "5", which lua_isnumber would
            // accept.
            if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER)
              return luaL_error(L, "Random.Range: expected two numbers");
            const double a = lua_tonumber(L, 1), b = lua_tonumber(L, 2);
            auto whole = [](double v) {
              // The value must fit a 32-bit int and have no fraction: 3.0 passes, while 2.5, 3e9
              // and NaN do not. The bounds matter because casting a double outside the range of
              // int is undefined.
              return v >= -2147483648.0 && v <= 2147483647.0 && v == std::floor(v);
            };
            // Both ends must be whole: Range(1, 10) takes the integer overload, Range(1, 2.5) the
            // float one.
            if (whole(a) && whole(b))
              lua_pushinteger(L, Random::Range(static_cast<int>(a), static_cast<int>(b)));
            else
              lua_pushnumber(L, Random::Range(static_cast<float>(a), static_cast<float>(b)));
            return 1;
          })
      .StaticProperty("value", &Random::value)
      .StaticProperty("insideUnitCircle", &Random::insideUnitCircle)
      .StaticProperty("insideUnitSphere", &Random::insideUnitSphere)
      .StaticProperty("onUnitSphere", &Random::onUnitSphere);
}

}  // namespace lua::engine_face
