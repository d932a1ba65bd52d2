// A started host (managers, bound Lua state, manual clock) with helpers to read script values.
#pragma once

#include <string>
#include <variant>

#include "platform/lua/stack.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {

// Boots a host on an empty Main script for each test, then evaluates Lua from C++. The readers
// prepend return, run the text and take its first result; a failed or empty run fails the test and
// quotes the last logged error.
class ExtendsTest : public HostFixture {
 protected:
  void SetUp() override {
    WriteLua("Main", "");
    std::string error;
    ASSERT_TRUE(StartHost(true, &error)) << error;
  }

  double Num(const std::string& expr) {
    auto r = L().DoString("return " + expr, "=test");
    EXPECT_TRUE(r && !r->empty()) << expr << ": " << LastError();
    // Another type gives NAN, which equals nothing, so the caller's own check fails.
    if (!r || r->empty() || !std::holds_alternative<double>((*r)[0])) return NAN;
    return std::get<double>((*r)[0]);
  }
  bool Bool(const std::string& expr) {
    auto r = L().DoString("return " + expr, "=test");
    EXPECT_TRUE(r && !r->empty()) << expr << ": " << LastError();
    return r && !r->empty() && std::holds_alternative<bool>((*r)[0]) && std::get<bool>((*r)[0]);
  }
  std::string Str(const std::string& expr) {
    auto r = L().DoString("return " + expr, "=test");
    EXPECT_TRUE(r && !r->empty()) << expr << ": " << LastError();
    if (!r || r->empty() || !std::holds_alternative<std::string>((*r)[0])) return "<not a string>";
    return std::get<std::string>((*r)[0]);
  }
  // Runs code that must raise; returns the logged error.
  std::string Fails(const std::string& code) {
    // Clears earlier entries so that LastError can only report what this code logged.
    log_.sink().Clear();
    EXPECT_FALSE(L().DoString(code, "=test").has_value()) << "expected an error: " << code;
    return LastError();
  }
  std::string LastError() {
    std::string last;
    // Later errors overwrite earlier ones; with none logged, the result is empty.
    for (const auto& e : log_.sink().Entries())
      if (e.level == engine::LogLevel::Error) last = e.message;
    return last;
  }
};

}  // namespace apphost_test
