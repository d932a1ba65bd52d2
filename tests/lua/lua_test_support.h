// A started Lua state with the standard libraries and a log capture, plus helpers to run
// snippets and read globals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/log.h"
#include "platform/lua/state.h"

namespace lua::testing {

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
