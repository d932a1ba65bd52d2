// Colours as the engine has them: Color holds four floats in 0..1 (values outside are kept, as
// in the engine, and clamped only when turned into bytes); Color32 holds four bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct Color32;

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  // Componentwise, alpha included, as the engine's operators are.
  friend constexpr Color operator+(Color x, Color y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
  }
  friend constexpr Color operator-(Color x, Color y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
  }
  friend constexpr Color operator*(Color x, Color y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
  }
  friend constexpr Color operator*(Color x, float s) {
    return {x.r * s, x.g * s, x.b * s, x.a * s};
  }
  friend constexpr Color operator*(float s, Color x) { return x * s; }
  friend constexpr Color operator/(Color x, float s) {
    return {x.r / s, x.g / s, x.b / s, x.a / s};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;

  // t clamped to 0..1.
  static Color Lerp(Color from, Color to, float t);
  static Color LerpUnclamped(Color from, Color to, float t);

  float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  float maxColorComponent() const;
};

struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
  friend constexpr bool operator==(const Color32&, const Color32&) = default;

  static Color32 Lerp(Color32 from, Color32 to, float t);
};

// Each channel clamped to 0..1 and rounded to the nearest byte.
Color32 ToColor32(Color c);
constexpr Color ToColor(Color32 c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// HTML colour strings: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits in either case; the
// short forms repeat each digit, alpha defaults to opaque) or one of the named colours, matched
// without regard to case. Anything else fails and leaves `out` as it was.
bool ParseHtmlString(std::string_view text, Color& out);

namespace ColorUtility {
inline bool TryParseHtmlString(std::string_view text, Color& out) {
  return ParseHtmlString(text, out);
}
// Upper-case hex without '#': "RRGGBB" and "RRGGBBAA".
std::string ToHtmlStringRGB(Color c);
std::string ToHtmlStringRGBA(Color c);
}  // namespace ColorUtility

}  // namespace engine
