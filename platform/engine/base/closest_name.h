// "Did you mean": the known name a misspelt one most likely meant, for development warnings and
// refused keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The known names closest to `name` by edit distance (case-insensitive, a swap of neighbours is
// one edit), best first, at most `count`. Only the differing middle of the two names counts,
// and a name needing edits to more than half of it is left out, so unrelated names are never
// suggested however long their shared prefix and suffix.
std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& known,
                                      size_t count = 3);
// The closest one, or "" when none is close.
std::string ClosestName(std::string_view name, const std::vector<std::string>& known);

}  // namespace engine
