/*
 * Locale-free byte helpers; trimming and mark removal return views into the caller's text, which
 * must outlive them.
 */
#include "platform/engine/base/strings.h"

namespace engine {

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view TrimAscii(std::string_view text) {
  constexpr std::string_view kWhitespace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  // A non-space exists, so this search succeeds: " ab " gives first 1, last 2, length 2.
  return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

std::string_view StripUtf8Bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace engine
