/*
 * Computes MD5 digests through Nettle's init, update and digest calls, and spells bytes as
 * hexadecimal text.
 */
#include "platform/engine/base/hash.h"

#include <nettle/md5.h>

#include <cstdint>

namespace engine {

std::string Md5Raw(std::string_view bytes) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::string digest(MD5_DIGEST_SIZE, '\0');
  md5_digest(&ctx, MD5_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(digest.data()));
  return digest;
}

std::string HexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first, so 0xAB gives "ab"; the unsigned loop variable keeps the index within
    // 0..15.
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

}  // namespace engine
