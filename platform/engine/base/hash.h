// Digests shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The 16 raw bytes of the MD5 digest.
std::string Md5Raw(std::string_view bytes);
// Lower-case hexadecimal of the bytes ("\x01\xab" -> "01ab").
std::string HexLower(std::string_view bytes);
// The 32-character lower-case hex MD5 digest, as resource lists record it.
inline std::string Md5Hex(std::string_view bytes) {
  return HexLower(Md5Raw(bytes));
}

}  // namespace engine
