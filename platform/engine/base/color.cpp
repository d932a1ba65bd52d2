/*
 * Converts colours between float channels, bytes and HTML text, and blends them. Text becomes a
 * packed 0xRRGGBBAA value or a set of hex digits, then a Color32, and reaches the caller as a
 * Color. The way back rounds floats to bytes first and prints those bytes, so formatting loses
 * whatever precision a byte cannot hold. The helpers keep no state; the table of names is
 * constant.
 */
#include "platform/engine/base/color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

uint8_t ToByte(float v) {
  // NaN compares false everywhere; treat it as 0 rather than let the cast be undefined.
  if (!(v > 0.0f)) return 0;
  // Catches infinity and large values too, so lround below sees only products under 255. There 0.5
  // gives 127.5, which rounds away from zero to 128.
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColor {
  std::string_view name;
  uint32_t rgba;
};

// Names must be lower case, because EqualsIgnoreCase folds only the text it is compared with.
// Values are packed as 0xRRGGBBAA.
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"red", 0xff0000ff},      {"cyan", 0x00ffffff},      {"blue", 0x0000ffff},
    {"darkblue", 0x0000a0ff}, {"lightblue", 0xadd8e6ff}, {"purple", 0x800080ff},
    {"yellow", 0xffff00ff},   {"lime", 0x00ff00ff},      {"fuchsia", 0xff00ffff},
    {"white", 0xffffffff},    {"silver", 0xc0c0c0ff},    {"grey", 0x808080ff},
    {"black", 0x000000ff},    {"orange", 0xffa500ff},    {"brown", 0xa52a2aff},
    {"maroon", 0x800000ff},   {"green", 0x008000ff},     {"olive", 0x808000ff},
    {"navy", 0x000080ff},     {"teal", 0x008080ff},      {"aqua", 0x00ffffff},
    {"magenta", 0xff00ffff},
}};

// Folds ASCII letters of `a` only and ignores the locale; `b` must already be lower case or an
// upper-case letter in it can never match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Takes red from the top byte and alpha from the lowest: 0xffa500ff becomes 255, 165, 0, 255.
Color FromRgba(uint32_t v) {
  return ToColor(Color32(static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)));
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    s.push_back(kDigits[bytes[i] >> 4]);
    s.push_back(kDigits[bytes[i] & 0xf]);
  }
  return s;
}

}  // namespace

Color Color::Lerp(Color from, Color to, float t) {
  return LerpUnclamped(from, to, std::clamp(t, 0.0f, 1.0f));
}

Color Color::LerpUnclamped(Color from, Color to, float t) {
  return from + (to - from) * t;
}

float Color::maxColorComponent() const {
  return std::max({r, g, b});
}

Color32 Color32::Lerp(Color32 from, Color32 to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Works in float, so a falling channel needs no special case: 200 to 100 at t = 0.25 gives 175.
  auto mix = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (static_cast<float>(y) - x) * t));
  };
  return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
}

Color32 ToColor32(Color c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

bool ParseHtmlString(std::string_view text, Color& out) {
  if (text.empty()) return false;
  if (text[0] != '#') {
    for (const NamedColor& named : kNamedColors) {
      if (EqualsIgnoreCase(text, named.name)) {
        out = FromRgba(named.rgba);
        return true;
      }
    }
    return false;
  }

  std::string_view digits = text.substr(1);
  const size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  int values[8];
  for (size_t i = 0; i < n; ++i) {
    values[i] = HexValue(digits[i]);
    if (values[i] < 0) return false;
  }
  // Alpha starts opaque and is overwritten only by the 4- and 8-digit forms. "#f80" gives 255,
  // 136, 0, 255, and "#ff8000" gives 255, 128, 0, 255.
  uint8_t channel[4] = {0, 0, 0, 255};
  if (n <= 4) {
    for (size_t i = 0; i < n; ++i)
      channel[i] = static_cast<uint8_t>(values[i] * 17);  // 0xF -> 0xFF
  } else {
    for (size_t i = 0; i < n / 2; ++i)
      channel[i] = static_cast<uint8_t>(values[2 * i] * 16 + values[2 * i + 1]);
  }
  out = ToColor(Color32(channel[0], channel[1], channel[2], channel[3]));
  return true;
}

namespace ColorUtility {

std::string ToHtmlStringRGB(Color c) {
  Color32 b = ToColor32(c);
  const uint8_t bytes[3] = {b.r, b.g, b.b};
  return Hex(bytes, 3);
}

std::string ToHtmlStringRGBA(Color c) {
  Color32 b = ToColor32(c);
  const uint8_t bytes[4] = {b.r, b.g, b.b, b.a};
  return Hex(bytes, 4);
}

}  // namespace ColorUtility
}  // namespace engine
