// The run's Lua errors: every error the binding layer logs (an uncaught error in a callback, a
// chunk that fails to load or run) is counted here, and the first ones are kept with their
// tracebacks, so a run can report them at exit, fail on them (--strict) or show them on screen.
//
// Thread-safe; errors are raised on the main thread, the count may be read from any.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lua {

class ErrorLog {
 public:
  // Messages kept with their text; the count goes on past them.
  static constexpr size_t kKept = 100;

  static void Record(std::string_view message);
  static std::uint64_t Count();
  // The first kKept messages, in order.
  static std::vector<std::string> Messages();
  // A new run: the count and the messages start again.
  static void Reset();
  // Called on the thread that raised, after the error was logged and counted, in the order
  // added. AddObserver returns the id RemoveObserver takes.
  static int AddObserver(std::function<void(const std::string& message)> observer);
  static void RemoveObserver(int id);
};

}  // namespace lua
