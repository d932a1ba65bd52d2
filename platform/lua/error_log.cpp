/*
 * Keeps the process-wide tally of Lua errors in a single Errors object, with one mutex guarding
 * all its fields. Record updates the tally under the lock and then notifies observers; the other
 * functions lock, then read or change one part.
 */
#include "platform/lua/error_log.h"

#include <mutex>

namespace lua {
namespace {

struct Errors {
  std::mutex mutex;
  std::uint64_t count = 0;
  std::vector<std::string> kept;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> observers;
  int nextId = 1;
};

Errors& Get() {
  static Errors* errors = new Errors();  // outlives every state closed at exit
  return *errors;
}

}  // namespace

void ErrorLog::Record(std::string_view message) {
  Errors& e = Get();
  std::vector<std::pair<int, std::function<void(const std::string&)>>> observers;
  std::string text(message);
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    ++e.count;
    if (e.kept.size() < kKept) e.kept.push_back(text);
    // Observers run from a copy, after the lock is released, so they may call back into ErrorLog
    // without deadlocking. One removed meanwhile can still receive this message.
    observers = e.observers;
  }
  for (const auto& o : observers) o.second(text);
}

std::uint64_t ErrorLog::Count() {
  Errors& e = Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  return e.count;
}

std::vector<std::string> ErrorLog::Messages() {
  Errors& e = Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  return e.kept;
}

void ErrorLog::Reset() {
  Errors& e = Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  // Observers and nextId stay, so ids remain valid across runs.
  e.count = 0;
  e.kept.clear();
}

int ErrorLog::AddObserver(std::function<void(const std::string&)> observer) {
  Errors& e = Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.observers.emplace_back(e.nextId, std::move(observer));
  return e.nextId++;
}

void ErrorLog::RemoveObserver(int id) {
  Errors& e = Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  std::erase_if(e.observers, [id](const auto& o) { return o.first == id; });
}

}  // namespace lua
