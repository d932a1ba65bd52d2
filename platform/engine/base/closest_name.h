// "Did you mean": the known name a misspelt one most likely meant, for development warnings and
// refused keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The known names closest to `name` by edit distance (case-insensitive, a swap of neighbours is
// one edit), best first, at most `count`. A name is left out when it needs edits to more than
// half of the part that differs (the two names without their shared beginning and end), so
// unrelated names are never suggested however long their shared prefix and suffix, or more
// edits than a third of `name`'s length (at least one, at most three), so a short name is not
// answered with a longer one that merely contains it ("Instance" finds "Instanse", not
// "GetInstanceID").
std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& known,
                                      size_t count = 3);
// The closest one, or "" when none is close.
std::string ClosestName(std::string_view name, const std::vector<std::string>& known);

}  // namespace engine
