#include "platform/engine/base/closest_name.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

char Folded(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Edit distance counting a swap of neighbours as one edit (optimal string alignment).
size_t Distance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) &&
          Folded(a[i - 2]) == Folded(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// The parts that differ once the common beginning and end are taken away: "res/ui/bga.unity3d"
// and "res/ui/bag.unity3d" differ in "ga" / "ag", and that is what a suggestion is judged by,
// not by the long shared rest.
std::pair<std::string_view, std::string_view> Differing(std::string_view a, std::string_view b) {
  size_t front = 0;
  while (front < a.size() && front < b.size() && Folded(a[front]) == Folded(b[front])) ++front;
  a.remove_prefix(front);
  b.remove_prefix(front);
  size_t back = 0;
  while (back < a.size() && back < b.size() &&
         Folded(a[a.size() - 1 - back]) == Folded(b[b.size() - 1 - back]))
    ++back;
  return {a.substr(0, a.size() - back), b.substr(0, b.size() - back)};
}

}  // namespace

std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& known,
                                      size_t count) {
  const size_t most = std::clamp<size_t>(name.size() / 3, 1, 3);
  std::vector<std::pair<size_t, const std::string*>> scored;
  for (const std::string& k : known) {
    const auto [a, b] = Differing(name, k);
    const size_t d = Distance(a, b);
    // At most half of what differs may be edited: a typo, not another word.
    // The name itself is no suggestion; the same name in another case is.
    const size_t half = std::max<size_t>(1, (std::max(a.size(), b.size()) + 1) / 2);
    if (k != name && d <= std::min(half, most)) scored.emplace_back(d, &k);
  }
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
