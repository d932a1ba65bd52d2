// Wraps PCRE2, whose header needs the code unit width defined before it is included. The
// constructor compiles the pattern and makes one match buffer; Search fills that buffer and copies
// the offsets into the caller's Match, so a result outlives the next search. RemoveAll is built on
// Search through ForEach.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/engine/text/regex.h"

#include <pcre2.h>

#include "platform/engine/base/log.h"

namespace engine {
namespace text {

Regex::Regex(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    Log::Error("Regex: cannot compile \"" + std::string(pattern) + "\" at " +
               std::to_string(offset) + ": " + reinterpret_cast<const char*>(message));
    return;
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
  code_ = code;
  data_ = pcre2_match_data_create_from_pattern(code, nullptr);
}

Regex::~Regex() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
  pcre2_code_free(static_cast<pcre2_code*>(code_));
}

bool Regex::Search(std::string_view subject, size_t from, Match* m, bool anchored) const {
  if (!code_ || from > subject.size()) return false;
  auto* data = static_cast<pcre2_match_data*>(data_);
  // With the check off, subject must be valid UTF-8 and from must lie on a character boundary.
  const int rc = pcre2_match(static_cast<pcre2_code*>(code_),
                             reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                             PCRE2_NO_UTF_CHECK | (anchored ? PCRE2_ANCHORED : 0u), data, nullptr);
  if (rc <= 0) return false;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  const uint32_t groups = pcre2_get_ovector_count(data);
  m->begin.resize(groups);
  m->end.resize(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    // PCRE2 returns one more than the highest group set: for (a)|(b) on "a" that is 2 while groups
    // is 3, so group 2 gets npos.
    const bool set = g < static_cast<uint32_t>(rc) && ov[2 * g] != PCRE2_UNSET;
    m->begin[g] = set ? ov[2 * g] : npos;
    m->end[g] = set ? ov[2 * g + 1] : npos;
  }
  return true;
}

std::string Regex::RemoveAll(std::string_view subject) const {
  std::string out;
  size_t kept = 0;
  ForEach(subject, [&](const Match& m) {
    // Keeps the text between matches: removing a+ from "xaay" appends "x", moves kept to 3, and
    // the tail adds "y".
    out.append(subject.substr(kept, m.begin[0] - kept));
    kept = m.end[0];
  });
  out.append(subject.substr(kept));
  return out;
}

}  // namespace text
}  // namespace engine
