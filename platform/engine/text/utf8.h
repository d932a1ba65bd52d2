// UTF-8 helpers of every layer: texts are UTF-8 strings, laid out per code point.
//
// One rule for invalid input everywhere (Unicode's recommended practice): well-formed means the
// byte sequences of the Unicode standard (no overlong forms, no surrogates, nothing above
// U+10FFFF), and each maximal ill-formed subpart (the longest start of a well-formed sequence
// that breaks off, else one byte) becomes one U+FFFD; reading resumes at the byte that broke it.
// So "\xE4\xB8" (a character cut short) gives one U+FFFD, "\xC0\xAF" (overlong) gives two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {
namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp);
// The code points of `s`, U+FFFD for each ill-formed subpart.
std::u32string DecodeUtf8(std::string_view s);
// The same into `out`, reusing its storage.
void DecodeUtf8(std::string_view s, std::u32string& out);
std::string EncodeUtf8(std::u32string_view s);
bool IsValidUtf8(std::string_view s);
// `s` itself when valid, else a copy with U+FFFD (encoded) in place of each ill-formed subpart.
std::string SanitizeUtf8(std::string_view s);
// Code points in valid UTF-8 (continuation bytes are not counted).
size_t CodePointCount(std::string_view s);
// Byte offset of code point `index` in valid UTF-8 (the size for indices past the end).
size_t ByteOffsetOfCodePoint(std::string_view s, size_t index);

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
