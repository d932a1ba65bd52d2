/*
 * Converts between UTF-8 bytes and code points, and checks, repairs and indexes UTF-8 strings.
 * Decoding, validation and repair share SequenceAt, so they agree on what is ill-formed and where
 * reading resumes; each loop advances by the length it returns. Counting and offset lookups look
 * only at the top two bits of each byte, so their results are code points only for valid input.
 */
#include "platform/engine/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace engine {
namespace text {
namespace {

// The sequence at s[i]: its length and code point when well-formed; else `valid` is false and
// `length` spans the maximal ill-formed subpart (at least one byte).
struct Sequence {
  size_t length;
  bool valid;
};

// Needs i < s.size(), as the first byte is read unchecked. *cp is written only when the result is
// valid.
Sequence SequenceAt(std::string_view s, size_t i, char32_t* cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char b = p[i];
  if (b < 0x80) {
    *cp = b;
    return {1, true};
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  char32_t value;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, value = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, value = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // no overlong forms
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    // The offending byte is left out of the length, so it is read again as a possible start: E4 B8
    // at the end of the string gives length 2, E0 80 gives length 1.
    if (j >= s.size() || p[j] < lo || p[j] > hi) return {j - i, false};
    value = (value << 6) | (p[j] & 0x3F);
    // The narrowed range holds for the second byte only; kept on, it would reject the final 80 of
    // E0 A0 80 (U+0800).
    lo = 0x80, hi = 0xBF;
  }
  *cp = value;
  return {j - i, true};
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  DecodeUtf8(s, out);
  return out;
}

void DecodeUtf8(std::string_view s, std::u32string& out) {
  out.resize(s.size());  // never more code points than bytes
  char32_t* o = out.data();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (b[i] < 0x80) {
      *o++ = b[i++];
      continue;
    }
    char32_t cp;
    const Sequence q = SequenceAt(s, i, &cp);
    *o++ = q.valid ? cp : kReplacementCharacter;
    i += q.length;
  }
  // Cuts the unused tail: E4 B8 sized the buffer at 2 but wrote one code point.
  out.resize(static_cast<size_t>(o - out.data()));
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) AppendUtf8(out, cp);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Plain ASCII runs, eight bytes at a time (protocol messages check every string field).
    if (i + 8 <= s.size()) {
      uint64_t word;
      // memcpy because i need not be aligned for a uint64_t.
      std::memcpy(&word, s.data() + i, 8);
      // Tests the top bit of all eight bytes at once, so byte order does not matter.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    char32_t cp;
    const Sequence q = SequenceAt(s, i, &cp);
    if (!q.valid) return false;
    i += q.length;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  // A replacement takes three bytes, so one bad byte grows the text by two; the spare 8 absorb
  // four of these before reallocating.
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    const Sequence q = SequenceAt(s, i, &cp);
    if (q.valid)
      out.append(s.substr(i, q.length));
    else
      AppendUtf8(out, kReplacementCharacter);
    i += q.length;
  }
  return out;
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

size_t ByteOffsetOfCodePoint(std::string_view s, size_t index) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count++ == index) return i;
  }
  return s.size();
}

size_t CodePointCounter::IndexOf(size_t byteOffset) {
  if (byteOffset < byte_) {  // callers go forward; a step back restarts
    byte_ = 0;
    index_ = 0;
  }
  // Counts lead bytes before the offset, so an offset inside a character gives the index after it.
  for (; byte_ < byteOffset && byte_ < s_.size(); ++byte_)
    index_ += (static_cast<unsigned char>(s_[byte_]) & 0xC0) != 0x80;
  return index_;
}

}  // namespace text
}  // namespace engine
