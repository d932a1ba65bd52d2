// Small string helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// ASCII letters lowered; other bytes (UTF-8 included) unchanged, so paths and extensions compare
// the same on every locale.
std::string ToLowerAscii(std::string_view text);

// The text without leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string_view TrimAscii(std::string_view text);

// The text without a leading UTF-8 byte-order mark.
std::string_view StripUtf8Bom(std::string_view text);

}  // namespace engine
