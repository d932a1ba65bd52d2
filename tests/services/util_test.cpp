// Util's in-memory operations: conversions, randomness, text, Base64, MD5, DES, XOR.
#include "host/services/util.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

namespace AppFramework {
namespace {

using namespace std::string_literals;

// Turns pairs of hex digits into bytes, so "85E8" gives 0x85 and 0xE8. An odd last digit is
// ignored.
std::string Unhex(std::string_view hex) {
  std::string out;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty string.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// ---- Conversions --------------------------------------------------------------------------

TEST(UtilConvert, IntAndLongConvertNumbersStringsAndLiterals) {
  struct Case {
    Util::Value in;
    std::int64_t expected;
  };
  // Halves go to the even neighbour: 3.5 gives 4 but 2.5 gives 2. Rounding comes before the range
  // check, so 2147483647.4 still fits an int. Text may have spaces around it and a sign, and an
  // empty Value counts as 0.
  const Case cases[] = {
      {3.5, 4},
      {2.5, 2},
      {-2.5, -2},
      {-3.5, -4},
      {1.49, 1},
      {"  -42 "s, -42},
      {"+7"s, 7},
      {"0"s, 0},
      {true, 1},
      {false, 0},
      {Util::Value{}, 0},
      {2147483647.4, 2147483647},
      {-2147483648.0, INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::Int(c.in), c.expected) << c.expected;
    EXPECT_EQ(Util::Long(c.in), c.expected) << c.expected;
  }
  // Long parses text exactly, beyond what a double holds.
  EXPECT_EQ(Util::Long("9007199254740993"s), 9007199254740993LL);
  // -2^63 is exactly representable as a double and is the lowest valid long, so it must pass.
  EXPECT_EQ(Util::Long(-9223372036854775808.0), INT64_MIN);
}

TEST(UtilConvert, UnconvertibleValuesThrow) {
  // Text has to be a whole decimal integer: "3.5" is refused and not rounded, although the number
  // 3.5 is accepted.
  for (const char* text : {"3.5", "abc", "", "   ", "+-1", "12x", "0x10"}) {
    EXPECT_THROW(Util::Int(std::string(text)), std::invalid_argument) << text;
    EXPECT_THROW(Util::Long(std::string(text)), std::invalid_argument) << text;
  }
  EXPECT_THROW(Util::Float("abc"s), std::invalid_argument);
  EXPECT_THROW(Util::Float("1.5.2"s), std::invalid_argument);

  EXPECT_THROW(Util::Int(2147483647.5), std::out_of_range);  // rounds to 2^31
  EXPECT_THROW(Util::Int("2147483648"s), std::out_of_range);
  // NaN compares false with any bound, so a check that only asks "too small or too large" would
  // let it through.
  EXPECT_THROW(Util::Int(std::nan("")), std::out_of_range);
  // 2^63 is one more than the largest long. That largest value has no exact double and rounds up
  // to 2^63, so the upper bound has to exclude equality.
  EXPECT_THROW(Util::Long(9223372036854775808.0), std::out_of_range);
  EXPECT_THROW(Util::Long("9223372036854775808"s), std::out_of_range);
}

TEST(UtilConvert, FloatRoundsShortestDecimalFormHalvesToEven) {
  struct Case {
    Util::Value in;
    float expected;
  };
  // The tie is judged on the shortest decimal text, not on the binary value. The double nearest
  // 2.675 lies slightly below it and would round to 2.67, but the text "2.675" is a true tie and
  // goes to the even 2.68; 2.665 goes to 2.66 by the same rule.
  const Case cases[] = {
      {0.125, 0.12f},       {0.135, 0.14f},   {2.675, 2.68f},        {2.665, 2.66f},
      {-1.005, -1.0f},      {-0.125, -0.12f}, {0.005, 0.0f},         {0.015, 0.02f},
      {9.995, 10.0f},       {0.0049, 0.0f},   {1.23456, 1.23f},      {1.2, 1.2f},
      {1e10, 1e10f},        {-7.0, -7.0f},    {0.999, 1.0f},         {"2.675"s, 2.68f},
      {" +0.135 "s, 0.14f}, {true, 1.0f},     {Util::Value{}, 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::Float(c.in), c.expected) << c.expected;
  // Infinity passes through here instead of raising.
  EXPECT_TRUE(std::isinf(Util::Float(std::numeric_limits<double>::infinity())));
}

// ---- Randomness, ids, time ----------------------------------------------------------------

TEST(UtilRandom, IntRangeExcludesMaxAndCoversEveryValue) {
  std::set<int> seen;
  // With four possible values, the chance that 2000 draws miss one is negligible, so the set
  // comparison below is stable.
  for (int i = 0; i < 2000; ++i) {
    const int v = Util::Random(-1, 3);
    ASSERT_GE(v, -1);
    ASSERT_LT(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2}));

  // Equal bounds return that bound, although max is otherwise excluded.
  EXPECT_EQ(Util::Random(5, 5), 5);
  std::set<int> reversed;  // min > max: (max, min]
  // The first argument stays included and the second excluded when they are reversed, so 5 can
  // appear and 2 cannot.
  for (int i = 0; i < 500; ++i) reversed.insert(Util::Random(5, 2));
  EXPECT_EQ(reversed, (std::set<int>{3, 4, 5}));

  for (int i = 0; i < 100; ++i) {  // the span overflows int; must not wrap
    const int v = Util::Random(INT_MIN, INT_MAX);
    ASSERT_LT(v, INT_MAX);
  }
}

TEST(UtilRandom, FloatRangeIsClosed) {
  for (int i = 0; i < 2000; ++i) {
    const float v = Util::Random(1.5f, 2.5f);
    ASSERT_GE(v, 1.5f);
    ASSERT_LE(v, 2.5f);
    // Reversed bounds describe the same closed interval.
    const float r = Util::Random(2.5f, 1.5f);
    ASSERT_GE(r, 1.5f);
    ASSERT_LE(r, 2.5f);
  }
  EXPECT_EQ(Util::Random(0.25f, 0.25f), 0.25f);
}

TEST(UtilUid, KeepsTextAfterLastUnderscore) {
  // The last underscore decides: "a_b_c" gives "c". Without one the whole text comes back, and a
  // trailing one gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"item_12", "12"}, {"a_b_c", "c"}, {"plain", "plain"}, {"ends_", ""}, {"", ""}, {"_x", "x"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(Util::Uid(in), out) << in;
}

TEST(UtilTime, GetTimeIsUnixMilliseconds) {
  using namespace std::chrono;
  // Two clock readings bracket the call. Equality is allowed because all three may fall in the
  // same millisecond.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const auto t = Util::GetTime();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
}

// ---- Text and Base64 ----------------------------------------------------------------------

TEST(UtilText, Utf8KeepsValidTextAndReplacesEachBadSequence) {
  const std::string valid = "abc\0d \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"s;
  EXPECT_EQ(Util::UTF8GetString(valid), valid);
  EXPECT_EQ(Util::UTF8GetBytes(valid), valid);

  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // Bytes that begin a valid sequence but are cut short share one replacement, while a byte that
  // cannot continue the sequence starts a new one. After ED only 80 to 9F may follow, so ED A0 80
  // breaks at once and yields three. The literal before "A" is split because \x98A would be read
  // as one escape.
  const std::pair<std::string, std::string> cases[] = {
      {"\xC0\xAF"s, r + r},          // overlong lead: each byte on its own
      {"a\xE2\x82"s, "a" + r},       // truncated at the end: one replacement
      {"\xED\xA0\x80"s, r + r + r},  // encoded surrogate
      {"\xF0\x9F\x98"
       "A"s,
       r + "A"},                             // broken four-byte sequence, then ASCII
      {"\xF4\x90\x80\x80"s, r + r + r + r},  // above U+10FFFF
      {"\xFF"s, r},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(Util::UTF8GetString(in), out);
    EXPECT_EQ(Util::UTF8GetBytes(in), out);
  }
}

TEST(UtilBase64, EncodesWithPaddingAndRoundTrips) {
  // Three bytes become four characters; one or two left over are padded with == or =.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Util::LuaByteBuffer2Base64String(plain), encoded);
    EXPECT_EQ(Util::Base64String2LuaByteBuffer(encoded), plain);
  }
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // The trailing zeros must survive both directions. They also bring the length to 258, a multiple
  // of 3, so this text has no padding.
  binary += "\0\0"s;
  EXPECT_EQ(Util::Base64String2LuaByteBuffer(Util::LuaByteBuffer2Base64String(binary)), binary);
  // Line breaks inside the text are skipped.
  EXPECT_EQ(Util::Base64String2LuaByteBuffer("Zm9v\r\nYmFy"), "foobar");
}

TEST(UtilBase64, MalformedTextThrows) {
  // A character outside the alphabet and a length that is not a multiple of four after padding are
  // both errors; the URL-safe characters _ and - are not accepted either.
  for (const char* bad : {"Zm9v!", "Zm9", "Zg=", "Z", "Zm9v_-"}) {
    EXPECT_THROW(Util::Base64String2LuaByteBuffer(bad), std::invalid_argument) << bad;
  }
}

// ---- MD5 ------------------------------------------------------------------------------------

TEST(UtilMd5, KnownDigestsHexAndRaw) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"}};
  for (const auto& [text, hex] : vectors) {
    EXPECT_EQ(Util::md5(text), hex);
    // The raw form is the same digest as 16 bytes instead of 32 hex digits.
    EXPECT_EQ(Util::md5(text, true), Unhex(hex));
    EXPECT_EQ(Util::md5RawData(text), Unhex(hex));
  }
  // Bytes, not C strings: an embedded NUL takes part.
  EXPECT_NE(Util::md5("a\0b"s), Util::md5("a"));
}

TEST(UtilMd5, TextEncodingChoosesTheHashedBytes) {
  const std::string text = "A\xC3\xA9\xE4\xB8\xAD";  // "Aé中"
  struct Case {
    const char* encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {"utf-8", text},
      {"UTF8", text},
      {"ascii", "A??"},
      {"latin1", "A\xE9?"},
      {"ISO-8859-1", "A\xE9?"},
      {"utf-16", "A\0\xE9\0\x2D\x4E"s},
      {"utf-16be", "\0A\0\xE9\x4E\x2D"s},
      {"utf-32", "A\0\0\0\xE9\0\0\0\x2D\x4E\0\0"s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Util::md5(text, false, c.encoding), Util::md5(c.bytes)) << c.encoding;
  // Characters beyond the basic plane become surrogate pairs.
  EXPECT_EQ(Util::md5("\xF0\x9F\x98\x80", false, "utf-16le"), Util::md5("\x3D\xD8\x00\xDE"s));
  // An unknown name raises instead of falling back to a default encoding.
  EXPECT_THROW(Util::md5(text, false, "klingon"), std::invalid_argument);
}

// ---- DES ------------------------------------------------------------------------------------

TEST(UtilDes, PublishedVectors) {
  const std::tuple<const char*, const char*, const char*> vectors[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"752878397493CB70", "1122334455667788", "B5219EE81AA7499D"},
  };
  for (const auto& [key, plain, cipher] : vectors) {
    const auto enc = Util::EncryptDES(Unhex(key), Unhex(plain));
    // The optional must hold a value before it is dereferenced below.
    ASSERT_TRUE(enc.has_value()) << key;
    EXPECT_EQ(*enc, Unhex(cipher)) << key;
  }
}

TEST(UtilDes, ZeroPaddingIsKeptOnDecryption) {
  const std::string key = "8bytekey";
  // Three bytes are filled up with five zeros to one block. Decryption returns them too, since
  // padding zeros cannot be told from zeros in the data.
  const auto enc = Util::EncryptDES(key, "abc");
  ASSERT_TRUE(enc.has_value());
  EXPECT_EQ(enc->size(), 8u);
  EXPECT_EQ(Util::DecryptDES(key, *enc), "abc\0\0\0\0\0"s);

  // Already a multiple of 8: no extra block; empty stays empty.
  EXPECT_EQ(Util::EncryptDES(key, "12345678")->size(), 8u);
  // An optional equals a string only if it holds one, so this also shows that empty input succeeds
  // and does not give none.
  EXPECT_EQ(Util::EncryptDES(key, ""), ""s);
  EXPECT_EQ(Util::DecryptDES(key, ""), ""s);

  const std::string text = "h\xC3\xA9llo w\xC3\xB6rld, \xE4\xB8\xAD\xE6\x96\x87";
  const auto multi = Util::EncryptDES(key, text);
  ASSERT_TRUE(multi.has_value());
  // The text has 21 bytes, so three zeros complete the third block.
  EXPECT_EQ(multi->size(), 24u);
  EXPECT_EQ(Util::DecryptDES(key, *multi), text + std::string(24 - text.size(), '\0'));

  // A leading byte-order mark is honoured, not returned as text.
  EXPECT_EQ(Util::DecryptDES(key, *Util::EncryptDES(key, "\xEF\xBB\xBFhi")), "hi\0\0\0"s);
}

TEST(UtilDes, BadKeysAndDataGiveNone) {
  // Two whole blocks, so a refusal below can come only from the key.
  const std::string data(16, 'x');
  // Keys of 0, 7, 9 and 16 bytes: a wrong length is refused, never cut or filled up to 8.
  for (const std::string& key : {""s, "7 bytes"s, "nine byte"s, std::string(16, 'k')}) {
    EXPECT_FALSE(Util::EncryptDES(key, "text").has_value()) << key.size();
    EXPECT_FALSE(Util::DecryptDES(key, data).has_value()) << key.size();
  }
  // Ciphertext must consist of whole 8-byte blocks.
  for (std::size_t n : {1u, 7u, 12u, 17u})
    EXPECT_FALSE(Util::DecryptDES("8bytekey", std::string(n, 'x')).has_value()) << n;
  // Weak and semi-weak keys are refused.
  for (const char* key : {"0101010101010101", "FEFEFEFEFEFEFEFE", "01FE01FE01FE01FE"})
    EXPECT_FALSE(Util::EncryptDES(Unhex(key), "text").has_value()) << key;
}

TEST(UtilDes, ParityBitsDoNotMatter) {
  // Same key material, every parity bit flipped: the same cipher, and both keys accepted.
  const std::string a = Unhex("133457799BBCDFF1"), b = Unhex("123556789ABDDEF0");
  // DES ignores the lowest bit of each key byte, so 13 and 12 at the start of the two keys mean
  // the same.
  const auto ea = Util::EncryptDES(a, "parity!!"), eb = Util::EncryptDES(b, "parity!!");
  ASSERT_TRUE(ea && eb);
  EXPECT_EQ(*ea, *eb);
}

// ---- XOR ------------------------------------------------------------------------------------

TEST(UtilXor, RepeatingKey) {
  // The key restarts after two bytes: 01^61 = 60, 02^62 = 60, 03^61 = 62.
  EXPECT_EQ(Util::Xor("\x01\x02\x03"s, "ab"), "\x60\x60\x62"s);
  // A key longer than the data: only its first bytes take part.
  EXPECT_EQ(Util::Xor("\x01\x02"s, "abcdef"), Util::Xor("\x01\x02"s, "ab"));
  std::string data;
  // The cast keeps the low eight bits, so the data runs through all byte values, NUL included.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  // The NUL in the key leaves each fifth byte as it was, starting at index 3; the other key bytes
  // change theirs.
  const std::string once = Util::Xor(data, "k3y\0!"s);
  EXPECT_NE(once, data);
  EXPECT_EQ(once.size(), data.size());
  // XOR with the same key is its own inverse, so one function both scrambles and restores.
  EXPECT_EQ(Util::Xor(once, "k3y\0!"s), data);
  // An empty key leaves the data as it is.
  EXPECT_EQ(Util::Xor(data, ""), data);
  // Empty data stays empty, whatever the key.
  EXPECT_EQ(Util::Xor("", "key"), "");
}

}  // namespace
}  // namespace AppFramework
