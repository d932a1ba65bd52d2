#include "host/boot/install_lists.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>

#include "platform/engine/base/strings.h"

namespace AppFramework {

// "key|value" lines: split at '|', the first two pieces trimmed; empty lines skipped. Editors
// that save UTF-8 with a byte-order mark must not turn it into part of the first key.
std::vector<std::pair<std::string, std::string>> ParseList(std::string_view text) {
  text = engine::StripUtf8Bom(text);
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (engine::TrimAscii(line).empty()) continue;
    const size_t bar = line.find('|');
    std::string key(engine::TrimAscii(line.substr(0, bar)));
    std::string value;
    if (bar != std::string_view::npos) {
      const size_t next = line.find('|', bar + 1);
      const size_t end = next == std::string_view::npos ? next : next - bar - 1;
      value = engine::TrimAscii(line.substr(bar + 1, end));
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

bool ParseConfig(const std::string& text, Config* out, std::string* error) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    *error = "not valid JSON";
    return false;
  }
  if (!json.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  const auto version = json.find("main_version");
  if (version == json.end() || !version->is_number()) {
    *error = "no number \"main_version\"";
    return false;
  }
  const double v = version->get<double>();
  if (!std::isfinite(v) || std::trunc(v) < INT32_MIN || std::trunc(v) > INT32_MAX) {
    *error = "\"main_version\" is out of range";
    return false;
  }
  out->main_version = static_cast<int>(std::trunc(v));
  const auto unzips = json.find("unzips");
  if (unzips != json.end() && !unzips->is_null()) {
    if (!unzips->is_array()) {
      *error = "\"unzips\" is not an array";
      return false;
    }
    std::vector<std::string> parts;
    for (const auto& part : *unzips) {
      if (!part.is_string()) {
        *error = "\"unzips\" holds a value that is not a string";
        return false;
      }
      parts.push_back(part.get<std::string>());
    }
    if (!parts.empty()) out->unzips = std::move(parts);
  }
  return true;
}

}  // namespace AppFramework
