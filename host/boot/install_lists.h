// The installer's readers of packaged text: the configuration (config/config.json) and the
// "key|value" lists (files.txt, needunzipfile.txt). Both take whatever bytes the package or a
// previous run left behind and never fail harder than a false result or an empty list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AppFramework {

// "key|value" lines: split at '|', the first two pieces trimmed; empty lines skipped, a leading
// UTF-8 byte-order mark dropped. A line without '|' gives an empty value.
std::vector<std::pair<std::string, std::string>> ParseList(std::string_view text);

struct Config {
  int main_version = 0;
  std::optional<std::vector<std::string>> unzips;  // set only when non-empty
};

// A JSON object with a number "main_version" (truncated, within int) and an optional array of
// strings "unzips". False with the reason in *error otherwise.
bool ParseConfig(const std::string& text, Config* out, std::string* error);

}  // namespace AppFramework
