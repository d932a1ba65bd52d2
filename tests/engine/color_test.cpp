/*
 * Checks that colours survive the trip between text, floats and bytes. A table drives the parser
 * through accepted and refused strings, then the formatter's output is fed back to the parser, and
 * last come interpolation and rounding. Most comparisons are made on Color32, so float noise
 * smaller than a byte step does not matter.
 */
#include "platform/engine/base/color.h"

#include <gtest/gtest.h>

#include <optional>

namespace engine {
namespace {

Color Bytes(int r, int g, int b, int a = 255) {
  return ToColor(Color32(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                         static_cast<uint8_t>(a)));
}

struct ParseCase {
  const char* text;
  std::optional<Color> expected;  // nullopt: must fail
};

TEST(Color, ParseHtmlStringAcceptsTheEngineFormsAndRejectsTheRest) {
  // No component has a value that a default colour would have, so a parser that resets its output
  // before failing is caught.
  const Color sentinel(0.25f, 0.5f, 0.75f, 0.125f);
  const ParseCase cases[] = {
      // Short forms repeat each digit; alpha defaults to opaque.
      {"#F00", Bytes(255, 0, 0)},
      {"#1a2", Bytes(0x11, 0xaa, 0x22)},
      {"#f008", Bytes(255, 0, 0, 0x88)},
      {"#00FF00", Bytes(0, 255, 0)},
      {"#aBcDeF", Bytes(0xab, 0xcd, 0xef)},
      {"#0000ff80", Bytes(0, 0, 255, 0x80)},
      {"#00000000", Bytes(0, 0, 0, 0)},
      // Named colours, any case.
      {"red", Bytes(255, 0, 0)},
      {"RED", Bytes(255, 0, 0)},
      {"DarkBlue", Bytes(0, 0, 0xa0)},
      {"lightblue", Bytes(0xad, 0xd8, 0xe6)},
      {"grey", Bytes(0x80, 0x80, 0x80)},
      {"orange", Bytes(0xff, 0xa5, 0)},
      {"green", Bytes(0, 0x80, 0)},
      {"lime", Bytes(0, 255, 0)},
      {"aqua", Bytes(0, 255, 255)},
      {"magenta", Bytes(255, 0, 255)},
      // Failures.
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#12", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#123456789", std::nullopt},
      {"#GGG", std::nullopt},
      {"#12 456", std::nullopt},
      {"fff", std::nullopt},
      {"0xffffff", std::nullopt},
      {" #fff", std::nullopt},
      {"#fff ", std::nullopt},
      {"red ", std::nullopt},
      {"gray", std::nullopt},
      {"reddish", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    Color out = sentinel;
    const bool ok = ParseHtmlString(c.text, out);
    if (c.expected) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(ToColor32(out), ToColor32(*c.expected));
      EXPECT_FLOAT_EQ(out.a, c.expected->a);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(out, sentinel);  // untouched on failure
    }
  }
}

TEST(Color, HtmlStringsRoundClampAndParseBack) {
  EXPECT_EQ(ColorUtility::ToHtmlStringRGB(Color(1.0f, 0.5f, 0.0f)), "FF8000");
  EXPECT_EQ(ColorUtility::ToHtmlStringRGB(Color(2.0f, -1.0f, 0.2f)), "FF0033");
  EXPECT_EQ(ColorUtility::ToHtmlStringRGBA(Color(0.0f, 0.0f, 1.0f, 0.5f)), "0000FF80");

  // Formats as "0CC86307"; the small values need their leading zeros. The formatter writes no "#",
  // which the parser requires before hex digits.
  const Color original = Bytes(12, 200, 99, 7);
  Color parsed;
  ASSERT_TRUE(
      ColorUtility::TryParseHtmlString("#" + ColorUtility::ToHtmlStringRGBA(original), parsed));
  EXPECT_EQ(ToColor32(parsed), ToColor32(original));
}

TEST(Color, LerpClampsAndColor32ConversionRounds) {
  const Color a(0, 0, 0, 0), b(1, 0.5f, 0.25f, 1);
  EXPECT_EQ(Color::Lerp(a, b, 2.0f), b);
  EXPECT_EQ(Color::Lerp(a, b, -1.0f), a);
  // Components may leave the 0 to 1 range while they are floats; only the conversion to bytes
  // clamps them.
  EXPECT_EQ(Color::LerpUnclamped(a, b, 2.0f), Color(2, 1, 0.5f, 2));
  EXPECT_EQ(ToColor32(Color(0.5f, 1.5f, -0.5f, 0.999f)), Color32(128, 255, 0, 255));
  EXPECT_EQ(Color32::Lerp(Color32(0, 0, 0, 0), Color32(255, 255, 255, 255), 0.5f),
            Color32(128, 128, 128, 128));
}

}  // namespace
}  // namespace engine
