// UTF-8 helpers for text layout and markup: texts are UTF-8 strings, laid out per code point.
// Invalid input never reaches the layout: each invalid byte becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {
namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp);
// The code points of `s`; every byte that does not start a well-formed sequence gives U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
// The same into `out`, reusing its storage.
void DecodeUtf8(std::string_view s, std::u32string& out);
std::string EncodeUtf8(std::u32string_view s);
bool IsValidUtf8(std::string_view s);
// `s` itself when valid, else a copy with U+FFFD in place of each invalid byte.
std::string SanitizeUtf8(std::string_view s);
// Code points in valid UTF-8 (continuation bytes are not counted).
size_t CodePointCount(std::string_view s);

// Turns increasing byte offsets of one valid UTF-8 string into code-point indices, walking each
// byte once over all calls.
class CodePointCounter {
 public:
  explicit CodePointCounter(std::string_view s) : s_(s) {}
  size_t IndexOf(size_t byteOffset);

 private:
  std::string_view s_;
  size_t byte_ = 0;
  size_t index_ = 0;
};

}  // namespace text
}  // namespace engine
