// Regular expressions for text markup: PCRE2 in UTF mode with Unicode properties, so \w, \s and
// \d cover all of Unicode as the game's patterns expect. A Regex is compiled once (keep it in a
// function-local static) and matched against valid UTF-8 only: callers sanitize outside text
// first (SanitizeUtf8), which lets each match skip PCRE2's own validity scan. Main thread only
// (the match buffer is reused).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
namespace text {

class Regex {
 public:
  // A pattern that does not compile is logged and matches nothing.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  struct Match {
    // Byte offsets of the whole match (group 0) and of each group; npos for unset groups.
    std::vector<size_t> begin, end;
    bool Has(size_t group) const { return group < begin.size() && begin[group] != npos; }
    std::string_view Group(std::string_view subject, size_t group) const {
      return Has(group) ? subject.substr(begin[group], end[group] - begin[group])
                        : std::string_view();
    }
  };
  static constexpr size_t npos = static_cast<size_t>(-1);

  bool ok() const { return code_ != nullptr; }
  // The first match at or after byte `from`; with `anchored`, only one starting at `from`.
  bool Search(std::string_view subject, size_t from, Match* m, bool anchored = false) const;
  // Every non-overlapping match from left to right (an empty match advances by one character).
  template <class F>
  void ForEach(std::string_view subject, F&& f) const {
    Match m;
    size_t from = 0;
    while (from <= subject.size() && Search(subject, from, &m)) {
      f(static_cast<const Match&>(m));
      size_t next = m.end[0];
      if (next == m.begin[0]) {
        if (next >= subject.size()) break;
        ++next;
        while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
          ++next;
      }
      from = next;
    }
  }
  // Every match removed.
  std::string RemoveAll(std::string_view subject) const;

 private:
  void* code_ = nullptr;  // pcre2_code_8
  void* data_ = nullptr;  // pcre2_match_data_8
};

}  // namespace text
}  // namespace engine
