// "Did you mean": the known name a misspelt one most likely meant, for development warnings and
// refused keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The known names closest to `name` by edit distance (case-insensitive), best first, at most
// `count`; names further than a third of the longer name's length (at least 2 edits) are left
// out, so unrelated names are never suggested.
std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& known,
                                      size_t count = 3);
// The closest one, or "" when none is close.
std::string ClosestName(std::string_view name, const std::vector<std::string>& known);

}  // namespace engine
