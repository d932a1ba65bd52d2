// The protocol wire format's varints, shared by the pb codec, its schema and the slice buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lua::modules::pbs {

// Reads a varint at `p` and moves past it; false when it runs past `end` or over ten bytes.
inline bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t* out) {
  if (p < end && *p < 0x80) {  // most tags and lengths are one byte
    *out = *p++;
    return true;
  }
  uint64_t v = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (p >= end) return false;
    const uint8_t b = *p++;
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) {
      *out = v;
      return true;
    }
  }
  return false;
}

// Writes `v` as a varint at `out` (room for ten bytes) and returns its length.
inline size_t PutVarint(char* out, uint64_t v) {
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<char>(v);
  return n;
}

}  // namespace lua::modules::pbs
