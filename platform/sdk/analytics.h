// Stand-in for the analytics SDK: each custom event is appended as one JSON line,
// {"event":..., "params":{...}}, to "analytics.jsonl" in the persistent data folder, and the last
// events are kept in memory for whoever wants to check what was sent.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace sdk {

// A parameter value: null, boolean, number or text.
using AnalyticsValue = std::variant<std::monostate, bool, double, std::string>;
using AnalyticsParams = std::map<std::string, AnalyticsValue>;

struct AnalyticsEvent {
  std::string name;
  AnalyticsParams params;
};

class Analytics {
 public:
  // Any thread. A write failure is logged; the event is still kept in memory.
  static void CustomEvent(const std::string& eventName, const AnalyticsParams& params);
  static void CustomEvent(const std::string& eventName) { CustomEvent(eventName, {}); }

  // The last kKept events, oldest first.
  static std::vector<AnalyticsEvent> RecentEvents();
  static void ClearRecentEvents();
  static std::string FileName() { return "analytics.jsonl"; }
  static constexpr size_t kKept = 256;
};

}  // namespace sdk
