// The "key|value" list reader (files.txt, needunzipfile.txt) over arbitrary bytes: every pair
// comes from one non-blank line, trimmed, with no separator or line break inside.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/boot/install_lists.h"

namespace {

bool Trimmed(std::string_view s) {
  return s.empty() || (!std::isspace(static_cast<unsigned char>(s.front())) &&
                       !std::isspace(static_cast<unsigned char>(s.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto pairs = AppFramework::ParseList(text);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (pairs.size() > lines) fuzz::Fail("more pairs than lines");
  for (const auto& [key, value] : pairs) {
    if (!Trimmed(key) || !Trimmed(value)) fuzz::Fail("untrimmed key or value");
    if (key.find_first_of("|\n") != std::string::npos) fuzz::Fail("separator inside a key");
    if (value.find_first_of("|\n") != std::string::npos) fuzz::Fail("separator inside a value");
  }
  return 0;
}
