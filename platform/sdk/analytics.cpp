/*
 * Turns a custom event into one line of JSON, remembers it in a bounded queue and appends the line
 * to a file. The text is built before the lock is taken. The queue update and the file append then
 * share one mutex, so lines written by several threads stay whole and follow the order of the
 * queue.
 */
#include "platform/sdk/analytics.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>

#include "platform/engine/base/log.h"
#include "platform/engine/device/profile.h"

namespace sdk {
namespace {

struct Store {
  std::mutex mutex;
  std::deque<AnalyticsEvent> recent;
};

Store& TheStore() {
  // Not deleted at exit, so a call made while other statics are being destroyed still finds a live
  // mutex.
  static Store* s = new Store();
  return *s;
}

nlohmann::json ToJson(const AnalyticsValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return nullptr;  // JSON has no infinities
    // Below 2^53 a double holds whole numbers exactly, so 3.0 is written as 3 while 2.5 stays a
    // fraction.
    if (std::floor(*d) == *d && std::fabs(*d) < 9.0e15) return static_cast<int64_t>(*d);
    return *d;
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return nullptr;
}

}  // namespace

void Analytics::CustomEvent(const std::string& eventName, const AnalyticsParams& params) {
  nlohmann::json params_json = nlohmann::json::object();
  for (const auto& [k, v] : params) params_json[k] = ToJson(v);
  nlohmann::json line = {{"event", eventName}, {"params", std::move(params_json)}};
  // Invalid UTF-8 from a script is replaced rather than stopping the event.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.recent.push_back({eventName, params});
  while (s.recent.size() > kKept) s.recent.pop_front();

  const std::string dir = engine::Application::persistentDataPath();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = dir + "/" + FileName();
  std::FILE* f = std::fopen(path.c_str(), "ab");
  // fwrite may only fill the buffer; the flush makes a full disk show up here.
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
    engine::Log::Error("Analytics: cannot write " + path);
  if (f) std::fclose(f);
}

std::vector<AnalyticsEvent> Analytics::RecentEvents() {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return {s.recent.begin(), s.recent.end()};
}

void Analytics::ClearRecentEvents() {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.recent.clear();
}

}  // namespace sdk
