/*
 * Ranks known names by how few edits turn them into the given one. Distance does the measuring,
 * ClosestNames filters and sorts by it, and ClosestName takes the first result. Nothing is kept
 * between calls.
 */
#include "platform/engine/closest_name.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

// One row of the edit-distance table is updated in place, so memory grows with b alone. "cat"
// against "cart" gives 1, for one insertion.
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the diagonal of the next column, so it is saved before it is
      // overwritten.
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& known,
                                      size_t count) {
  std::vector<std::pair<size_t, const std::string*>> scored;
  for (const std::string& k : known) {
    const size_t d = Distance(name, k);
    // Names of 12 and 10 characters allow 4 edits; below 9 characters the limit stays at 2.
    const size_t limit = std::max<size_t>(2, std::max(name.size(), k.size()) / 3);
    if (d <= limit) scored.emplace_back(d, &k);
  }
  // Stable, so names at equal distance keep their order in known.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (const auto& [d, k] : scored) {
    if (out.size() >= count) break;
    if (std::find(out.begin(), out.end(), *k) == out.end()) out.push_back(*k);
  }
  return out;
}

std::string ClosestName(std::string_view name, const std::vector<std::string>& known) {
  std::vector<std::string> best = ClosestNames(name, known, 1);
  return best.empty() ? std::string() : best.front();
}

}  // namespace engine
