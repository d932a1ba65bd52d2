#include "host/services/util.h"

#include <nettle/base64.h>
#include <nettle/des.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

#include "host/services/lzma_file.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/hash.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/clock.h"
#include "platform/engine/text/utf8.h"

namespace AppFramework {

namespace {

// ---- Conversions ------------------------------------------------------------------------------

using engine::TrimAscii;

// from_chars takes '-' but not '+'; a lone '+' must not let "+-1" through.
bool StripPlus(std::string_view& s) {
  if (s.empty() || s.front() != '+') return true;
  s.remove_prefix(1);
  return !s.empty() && s.front() != '-';
}

[[noreturn]] void ThrowFormat(std::string_view fn, std::string_view text, std::string_view what) {
  throw std::invalid_argument(std::string(fn) + ": cannot convert '" + std::string(text) + "' to " +
                              std::string(what));
}

[[noreturn]] void ThrowRange(std::string_view fn, std::string_view text, std::string_view what) {
  throw std::out_of_range(std::string(fn) + ": " + std::string(text) + " is out of range for " +
                          std::string(what));
}

std::string NumberText(double d) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

double RoundHalfEven(double d) {
  const double floor = std::floor(d);
  const double diff = d - floor;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) return floor + 1.0;
  return floor;
}

template <typename T>
T ToInteger(const Util::Value& value, std::string_view fn, std::string_view what) {
  if (std::holds_alternative<std::monostate>(value)) return 0;
  if (const bool* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const double* d = std::get_if<double>(&value)) {
    if (std::isnan(*d)) ThrowRange(fn, "NaN", what);
    const double r = RoundHalfEven(*d);
    // Both bounds are powers of two, so they are exact doubles; the upper one is exclusive.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = -lo;
    if (!(r >= lo && r < hi)) ThrowRange(fn, NumberText(*d), what);
    return static_cast<T>(r);
  }
  const std::string& text = std::get<std::string>(value);
  std::string_view s = TrimAscii(text);
  T result = 0;
  if (!StripPlus(s) || s.empty()) ThrowFormat(fn, text, what);
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), result);
  if (ec == std::errc::result_out_of_range) ThrowRange(fn, text, what);
  if (ec != std::errc() || ptr != s.data() + s.size()) ThrowFormat(fn, text, what);
  return result;
}

// Rounds to 2 decimals on the shortest decimal form of `d`, so the tie test sees the digits a
// script wrote (2.675) and not the binary approximation (2.67499999...).
float RoundTo2Decimals(double d) {
  if (!std::isfinite(d)) return static_cast<float>(d);
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool negative = sci.front() == '-';
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  // digits = d1 d2 d3 ... with the value d1.d2d3... x 10^exponent; keep through 10^-2.
  const long keep = static_cast<long>(exponent) + 3;
  if (keep >= static_cast<long>(digits.size())) return static_cast<float>(d);
  std::string kept = keep > 0 ? digits.substr(0, static_cast<std::size_t>(keep)) : std::string();
  const std::string dropped = keep > 0 ? digits.substr(static_cast<std::size_t>(keep)) : digits;
  bool up = false;
  if (keep >= 0) {
    // The shortest form has no trailing zeros: more than one dropped digit after a 5 is above
    // the half.
    const char first = dropped.front();
    const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 != 0);
    up = first > '5' || (first == '5' && (dropped.size() > 1 || lastOdd));
  }
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i)
      kept[static_cast<std::size_t>(i)] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[static_cast<std::size_t>(i)];
  }
  if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) return 0.0f;
  const std::string text = (negative ? "-" : "") + kept + "e-2";
  float result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

std::mt19937_64& Rng() {
  thread_local std::mt19937_64 rng{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  return rng;
}

// ---- Text encoding ----------------------------------------------------------------------------

using engine::text::SanitizeUtf8;

enum class TextEncoding { Utf8, Ascii, Latin1, Utf16Le, Utf16Be, Utf32Le };

TextEncoding ParseEncoding(std::string_view name) {
  const std::string lower = engine::ToLowerAscii(name);
  if (lower == "utf-8" || lower == "utf8") return TextEncoding::Utf8;
  if (lower == "ascii" || lower == "us-ascii") return TextEncoding::Ascii;
  if (lower == "latin1" || lower == "iso-8859-1") return TextEncoding::Latin1;
  if (lower == "utf-16" || lower == "utf-16le" || lower == "unicode") return TextEncoding::Utf16Le;
  if (lower == "utf-16be") return TextEncoding::Utf16Be;
  if (lower == "utf-32" || lower == "utf-32le") return TextEncoding::Utf32Le;
  throw std::invalid_argument("md5: unknown text encoding '" + std::string(name) + "'");
}

// The UTF-8 text's characters in another encoding; what the target cannot hold becomes '?'.
std::string Encode(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf8) return std::string(text);
  std::string out;
  auto unit16 = [&](char32_t u) {
    const char a = static_cast<char>(u & 0xFF), b = static_cast<char>(u >> 8);
    if (encoding == TextEncoding::Utf16Le) {
      out += a;
      out += b;
    } else {
      out += b;
      out += a;
    }
  };
  auto put = [&](char32_t cp) {
    switch (encoding) {
      case TextEncoding::Ascii:
        out += cp < 0x80 ? static_cast<char>(cp) : '?';
        break;
      case TextEncoding::Latin1:
        out += cp < 0x100 ? static_cast<char>(cp) : '?';
        break;
      case TextEncoding::Utf16Le:
      case TextEncoding::Utf16Be:
        if (cp < 0x10000) {
          unit16(cp);
        } else {
          unit16(0xD800 + ((cp - 0x10000) >> 10));
          unit16(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        break;
      case TextEncoding::Utf32Le:
        for (int i = 0; i < 4; ++i) out += static_cast<char>((cp >> (8 * i)) & 0xFF);
        break;
      case TextEncoding::Utf8:
        break;
    }
  };
  for (char32_t cp : engine::text::DecodeUtf8(text)) put(cp);
  return out;
}

// ---- Hashing ----------------------------------------------------------------------------------

using engine::Md5Raw;

std::string Hex(std::string_view bytes) {
  return engine::HexLower(bytes);
}

// ---- DES --------------------------------------------------------------------------------------

std::optional<des_ctx> DesCipher(std::string_view key) {
  if (key.size() != DES_KEY_SIZE) return std::nullopt;
  // The parity bits carry no key material; fixing them lets any 8 bytes through set_key.
  std::uint8_t fixed[DES_KEY_SIZE];
  des_fix_parity(DES_KEY_SIZE, fixed, reinterpret_cast<const std::uint8_t*>(key.data()));
  des_ctx ctx;
  if (des_set_key(&ctx, fixed) == 0) return std::nullopt;  // weak or semi-weak
  return ctx;
}

void XorInto(char* data, std::size_t size, std::string_view key, std::size_t& keyIndex) {
  const std::size_t klen = key.size();
  std::size_t k = keyIndex;
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>(data[i] ^ key[k]);
    if (++k == klen) k = 0;
  }
  keyIndex = k;
}

}  // namespace

// ---- Value conversion -------------------------------------------------------------------------

std::int32_t Util::Int(const Value& value) {
  return ToInteger<std::int32_t>(value, "Int", "a 32-bit integer");
}

std::int64_t Util::Long(const Value& value) {
  return ToInteger<std::int64_t>(value, "Long", "a 64-bit integer");
}

float Util::Float(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return 0.0f;
  if (const bool* b = std::get_if<bool>(&value)) return *b ? 1.0f : 0.0f;
  if (const double* d = std::get_if<double>(&value)) return RoundTo2Decimals(*d);
  const std::string& text = std::get<std::string>(value);
  std::string_view s = TrimAscii(text);
  if (!StripPlus(s) || s.empty()) ThrowFormat("Float", text, "a number");
  double d = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec == std::errc::result_out_of_range) ThrowRange("Float", text, "a number");
  if (ec != std::errc() || ptr != s.data() + s.size()) ThrowFormat("Float", text, "a number");
  return RoundTo2Decimals(d);
}

// ---- Randomness and time ----------------------------------------------------------------------

int Util::Random(int min, int max) {
  if (min == max) return min;
  // 64-bit bounds: max - min can exceed the int range.
  const std::int64_t lo = min < max ? std::int64_t{min} : std::int64_t{max} + 1;
  const std::int64_t hi = min < max ? std::int64_t{max} - 1 : std::int64_t{min};
  return static_cast<int>(std::uniform_int_distribution<std::int64_t>(lo, hi)(Rng()));
}

float Util::Random(float min, float max) {
  if (min == max) return min;
  const double lo = std::min(min, max), hi = std::max(min, max);
  // A 24-bit lattice over the closed range, so both ends can come up.
  constexpr std::uint32_t kSteps = 1u << 24;
  const double u =
      std::uniform_int_distribution<std::uint32_t>(0, kSteps)(Rng()) / static_cast<double>(kSteps);
  return std::clamp(static_cast<float>(lo + (hi - lo) * u), static_cast<float>(lo),
                    static_cast<float>(hi));
}

std::string Util::Uid(std::string_view uid) {
  const auto underscore = uid.rfind('_');
  if (underscore == std::string_view::npos) return std::string(uid);
  return std::string(uid.substr(underscore + 1));
}

std::int64_t Util::GetTime() {
  return static_cast<std::int64_t>(std::floor(engine::WallClock::Now() * 1000.0));
}

void Util::SeedRandom(std::uint64_t seed) {
  Rng().seed(seed);
}

// ---- Text encoding and Base64 -----------------------------------------------------------------

std::string Util::UTF8GetBytes(std::string_view text) {
  return SanitizeUtf8(text);
}

std::string Util::UTF8GetString(std::string_view bytes) {
  return SanitizeUtf8(bytes);
}

std::string Util::Base64String2LuaByteBuffer(std::string_view base64) {
  std::string out(BASE64_DECODE_LENGTH(base64.size()), '\0');
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::size_t length = out.size();
  if (!base64_decode_update(&ctx, &length, reinterpret_cast<std::uint8_t*>(out.data()),
                            base64.size(), base64.data()) ||
      !base64_decode_final(&ctx)) {
    throw std::invalid_argument("Base64String2LuaByteBuffer: the text is not valid Base64");
  }
  out.resize(length);
  return out;
}

std::string Util::LuaByteBuffer2Base64String(std::string_view bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return out;
}

// ---- Hashing ----------------------------------------------------------------------------------

std::string Util::md5(std::string_view text, bool raw, std::optional<std::string_view> encoding) {
  const TextEncoding enc = encoding ? ParseEncoding(*encoding) : TextEncoding::Utf8;
  const std::string digest = enc == TextEncoding::Utf8 ? Md5Raw(text) : Md5Raw(Encode(text, enc));
  return raw ? digest : Hex(digest);
}

std::string Util::md5RawData(std::string_view bytes) {
  return Md5Raw(bytes);
}

std::string Util::md5file(const std::string& path) {
  auto fail = [&](int err) {
    throw std::runtime_error("md5file() fail, error:" + engine::ErrnoText(err) + ": " + path);
  };
  engine::InputFile in(path);
  if (in.Error() != 0) fail(in.Error());
  md5_ctx ctx;
  md5_init(&ctx);
  const bool ok = engine::ForEachChunk(
      in, [&](const std::uint8_t* data, std::size_t size) { md5_update(&ctx, size, data); });
  if (!ok) fail(in.Error());
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), MD5_DIGEST_SIZE));
}

// ---- DES --------------------------------------------------------------------------------------

std::optional<std::string> Util::EncryptDES(std::string_view key, std::string_view text) {
  const auto cipher = DesCipher(key);
  if (!cipher) return std::nullopt;
  std::string plain(text);
  plain.resize((plain.size() + DES_BLOCK_SIZE - 1) / DES_BLOCK_SIZE * DES_BLOCK_SIZE, '\0');
  std::string out(plain.size(), '\0');
  des_encrypt(&*cipher, plain.size(), reinterpret_cast<std::uint8_t*>(out.data()),
              reinterpret_cast<const std::uint8_t*>(plain.data()));
  return out;
}

std::optional<std::string> Util::DecryptDES(std::string_view key, std::string_view data) {
  if (data.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
  const auto cipher = DesCipher(key);
  if (!cipher) return std::nullopt;
  std::string plain(data.size(), '\0');
  des_decrypt(&*cipher, data.size(), reinterpret_cast<std::uint8_t*>(plain.data()),
              reinterpret_cast<const std::uint8_t*>(data.data()));
  std::string_view text = plain;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return SanitizeUtf8(text);
}

// ---- XOR scramble -----------------------------------------------------------------------------

std::string Util::Xor(std::string_view bytes, std::string_view key) {
  std::string out(bytes);
  if (key.empty()) return out;
  std::size_t k = 0;
  XorInto(out.data(), out.size(), key, k);
  return out;
}

void Util::xorfile(const std::string& input, const std::string& output, std::string_view key) {
  static constexpr std::string_view kOp = "xorfile";
  engine::InputFile in(input);
  if (in.Error() != 0) engine::ThrowFileError(kOp, "open", input, in.Error());
  engine::AtomicOutputFile out(output, kOp);
  auto buffer = std::make_unique<char[]>(engine::kFileChunkSize);
  std::size_t k = 0;
  for (;;) {
    const auto n = in.Read(buffer.get(), engine::kFileChunkSize);
    if (n < 0) engine::ThrowFileError(kOp, "read", input, in.Error());
    if (n == 0) break;
    if (!key.empty()) XorInto(buffer.get(), static_cast<std::size_t>(n), key, k);
    out.Write(buffer.get(), static_cast<std::size_t>(n));
  }
  out.Commit();
}

// ---- LZMA files -------------------------------------------------------------------------------

void Util::CompressFileLZMA(const std::string& input, const std::string& output) {
  LzmaFile::Compress(input, output);
}

void Util::DecompressFileLZMA(const std::string& input, const std::string& output) {
  LzmaFile::Decompress(input, output);
}

}  // namespace AppFramework
