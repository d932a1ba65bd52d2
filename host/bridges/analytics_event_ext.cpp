/*
 * Turns a Lua table into the analytics SDK's parameter map and sends one custom event. The
 * callback given to ForEach converts each entry and notes the first key that is not a string in
 * captured locals. Only after the walk does OnEventLua either throw or send, so a bad key means
 * nothing goes out.
 */
#include "host/bridges/analytics_event_ext.h"

#include <stdexcept>
#include <typeinfo>

#include "platform/engine/base/invalid_cast.h"
#include "platform/sdk/analytics.h"

namespace AppFramework {

using engine::InvalidCast;

void AnalyticsEventExt::OnEventLua(const std::string& key, const lua::Table& luatable) {
  sdk::AnalyticsParams params;
  if (luatable.IsSet()) {
    bool badKey = false;
    std::string badType;
    luatable.ForEach([&](lua_State* L, int k, int v) {
      if (badKey) return;
      if (lua_type(L, k) != LUA_TSTRING) {
        badKey = true;
        badType = lua_typename(L, lua_type(L, k));
        return;
      }
      size_t len = 0;
      // The type check above matters here: lua_tolstring turns a number key into a string in
      // place, which confuses lua_next during a traversal.
      const char* name = lua_tolstring(L, k, &len);
      sdk::AnalyticsValue value;
      switch (lua_type(L, v)) {
        case LUA_TBOOLEAN:
          value = lua_toboolean(L, v) != 0;
          break;
        case LUA_TNUMBER:
          value = static_cast<double>(lua_tonumber(L, v));
          break;
        case LUA_TSTRING: {
          size_t n = 0;
          const char* s = lua_tolstring(L, v, &n);
          value = std::string(s, n);
          break;
        }
        default: {
          // Tables, functions and objects go as their text, as an object's ToString would.
          lua_getglobal(L, "tostring");
          lua_pushvalue(L, v);
          // When tostring fails, value stays default-constructed and the entry is still sent under
          // its name.
          if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1))
            value = std::string(lua_tostring(L, -1));
          // lua_pcall leaves one value either way, the result or the error message, so one pop
          // restores the stack.
          lua_pop(L, 1);
          break;
        }
      }
      params.emplace(std::string(name, len), std::move(value));
    });
    if (badKey)
      throw InvalidCast("AnalyticsEventExt.OnEventLua: invalid cast: parameter key of type " +
                        badType + " is not a string");
  }
  // A table that is not set leaves params empty, and the event is still sent.
  sdk::Analytics::CustomEvent(key, params);
}

}  // namespace AppFramework
