// A started Lua state with the standard libraries and a log capture, plus helpers to run
// snippets and read globals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/base/log.h"
#include "platform/lua/state.h"

namespace lua::testing {

// Assertions for test scripts: eq(got, want, what), hex(s), fails(part, value, message) for a
// nil, message result, raises(part, fn, ...), varint(n) for wire bytes.
inline const char* const kScriptAssertions = R"lua(
function eq(got, want, what)
  if got ~= want then
    error((what or "value") .. ": expected " .. tostring(want) .. ", got " .. tostring(got), 2)
  end
end
function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end
-- Asserts a nil, message failure whose message contains `part`.
function fails(part, value, message)
  if value ~= nil then error("expected failure '" .. part .. "', got " .. tostring(value), 2) end
  if type(message) ~= "string" or not message:find(part, 1, true) then
    error("expected message with '" .. part .. "', got " .. tostring(message), 2)
  end
end
-- Asserts that calling fn raises an error containing `part`.
function raises(part, fn, ...)
  local ok, err = pcall(fn, ...)
  if ok then error("expected error '" .. part .. "'", 2) end
  if not tostring(err):find(part, 1, true) then
    error("expected error with '" .. part .. "', got " .. tostring(err), 2)
  end
end
function varint(n)
  local out = ""
  while n >= 128 do
    out = out .. string.char(n % 128 + 128)
    n = math.floor(n / 128)
  end
  return out .. string.char(n)
end
)lua";

// Runs a chunk on a bare lua_State; returns "" or the error with its traceback.
inline std::string RunLua(lua_State* L, const std::string& code) {
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_remove(L, -2);
  int handler = lua_gettop(L);
  std::string result;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 ||
      lua_pcall(L, 0, 0, handler) != 0) {
    const char* message = lua_tostring(L, -1);
    result = message != nullptr ? message : "(non-string error)";
  }
  lua_settop(L, handler - 1);
  return result;
}

class LuaTest : public ::testing::Test {
 protected:
  LuaTest() {
    state.OpenLibs();
    state.Start();
  }

  // Runs code; the test fails (with the logged error) when it raises.
  void Run(const std::string& code) {
    auto r = state.DoString(code, "=test");
    ASSERT_TRUE(r.has_value()) << LastError();
  }
  // Runs code that must raise; returns the logged message.
  std::string RunFails(const std::string& code) {
    log.sink().Clear();
    auto r = state.DoString(code, "=test");
    EXPECT_FALSE(r.has_value()) << "expected an error from: " << code;
    return LastError();
  }
  template <class T>
  T Eval(const std::string& expr) {
    auto r = state.DoString("return " + expr, "=test");
    EXPECT_TRUE(r.has_value()) << LastError();
    lua_State* L = state.L();
    if (!r || r->empty()) return T{};
    Stack<Value>::Push(L, (*r)[0]);
    T v = Stack<T>::Get(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::string LastError() {
    std::string last;
    for (const auto& e : log.sink().Entries())
      if (e.level == engine::LogLevel::Error) last = e.message;
    return last;
  }

  engine::ScopedLogCapture log;
  State state;
};

}  // namespace lua::testing
