#include "platform/lua/error_log.h"

#include <mutex>

namespace lua {
namespace {

struct Errors {
  std::mutex mutex;
  std::uint64_t count = 0;
  std::vector<std::string> kept;
  std::function<void(const std::string&)> observer;
};

Errors& Get() {
  static Errors* errors = new Errors();  // outlives every state closed at exit
  return *errors;
}

}  // namespace

void ErrorLog::Record(std::string_view message) {
  Errors& e = Get();
  std::function<void(const std::string&)> observer;
  std::string text(message);
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    ++e.count;
    if (e.kept.size() < kKept) e.kept.push_back(text);
    observer = e.observer;
  }
  if (observer) observer(text);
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
  e.count = 0;
  e.kept.clear();
}

void ErrorLog::SetObserver(std::function<void(const std::string&)> observer) {
  Errors& e = Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.observer = std::move(observer);
}

}  // namespace lua
