// Util: the static service library that scripts reach as `Util` / `AppFramework.Util`.
//
// Byte data is std::string (embedded NULs are fine); text is UTF-8. Error channels: an operation
// that "raises" throws (std::invalid_argument for input that cannot be converted, std::out_of_range
// for a value too large for the target, std::runtime_error for file and codec failures), and the
// script face turns that into a Lua error; an operation that yields "none" returns std::nullopt.
// Nothing here logs by itself. Apart from the random generator (one per thread) the operations
// keep no state, so the text, hash, cipher, scramble and file operations may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/ground/app_paths.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"

namespace AppFramework {

// The directory getters (DataPath, TempPath, ...) are AppPaths's (host/ground/app_paths.h).
class Util : public AppPaths {
 public:
  // Scripts may make one (Util.New()); it holds nothing, every operation is static.
  Util() = default;

  // ---- Value conversion -------------------------------------------------------------------
  // A script value as the conversions see it: nil, a boolean, a number or a string.
  using Value = std::variant<std::monostate, bool, double, std::string>;

  // Numbers round half to even; strings are integer text ("  -42 "), no fraction. nil is 0,
  // booleans 1/0.
  static std::int32_t Int(const Value& value);
  static std::int64_t Long(const Value& value);
  // The value rounded to 2 decimals, halves to even, on the value's shortest decimal form:
  // 2.675 is a tie and gives 2.68 although the nearest double lies below it.
  static float Float(const Value& value);

  // ---- Randomness and time ----------------------------------------------------------------
  // Uniform in [min, max); min when min == max; (max, min] when min > max.
  static int Random(int min, int max);
  // Uniform in [min, max], both ends reachable.
  static float Random(float min, float max);
  // Restarts the calling thread's sequence from `seed` (a replayed session draws what its
  // recording drew).
  static void SeedRandom(std::uint64_t seed);
  // Everything after the last '_' ("item_12" -> "12"); unchanged when there is none.
  static std::string Uid(std::string_view uid);
  // Milliseconds since 1970-01-01 00:00:00 UTC, truncated.
  static std::int64_t GetTime();

  // ---- Scene tree (main thread) ------------------------------------------------------------
  // The object at the slash-separated path below `from`, or below its parent for Peer; none
  // for a null `from` or a path that names nothing.
  static engine::GameObject* Child(const engine::GameObject* from, std::string_view path);
  static engine::GameObject* Child(const engine::Transform* from, std::string_view path);
  static engine::GameObject* Peer(const engine::GameObject* from, std::string_view path);
  static engine::GameObject* Peer(const engine::Transform* from, std::string_view path);
  // Destroys every child's object (at the end of the frame), last child first.
  static void ClearChild(engine::Transform* parent);
  // Destroys every T already on the object, then adds a new one; none for none.
  template <class T>
  static T* Add(engine::GameObject* go);
  template <class T>
  static T* Add(engine::Transform* t) {
    return t ? Add<T>(t->gameObject()) : nullptr;
  }
  // The T on the object at `path` below `from`.
  template <class T>
  static T* Get(const engine::GameObject* from, std::string_view path) {
    engine::GameObject* go = Child(from, path);
    return go ? go->GetComponent<T>() : nullptr;
  }
  template <class T>
  static T* Get(const engine::Transform* from, std::string_view path) {
    engine::GameObject* go = Child(from, path);
    return go ? go->GetComponent<T>() : nullptr;
  }
  template <class T>
  static T* Get(const engine::Component* from, std::string_view path) {
    return from ? Get<T>(from->transform(), path) : nullptr;
  }

  // ---- Text encoding and Base64 -----------------------------------------------------------
  // Host strings are UTF-8 already, so both directions keep valid text as it is and replace
  // each invalid sequence with U+FFFD, as a UTF-8 decoder does.
  static std::string UTF8GetBytes(std::string_view text);
  static std::string UTF8GetString(std::string_view bytes);
  // Standard alphabet with padding; whitespace is skipped. Malformed text throws
  // std::invalid_argument.
  static std::string Base64String2LuaByteBuffer(std::string_view base64);
  static std::string LuaByteBuffer2Base64String(std::string_view bytes);

  // ---- Hashing ----------------------------------------------------------------------------
  // MD5 of the text's bytes in `encoding` (UTF-8 when absent): 32 lower-case hex digits, or the
  // 16 raw bytes when `raw`. Encodings (case-insensitive): "utf-8"/"utf8", "ascii"/"us-ascii"
  // and "latin1"/"iso-8859-1" (characters outside the set become '?'), "utf-16"/"unicode"/
  // "utf-16le", "utf-16be", "utf-32"/"utf-32le". Any other name throws std::invalid_argument.
  static std::string md5(std::string_view text, bool raw = false,
                         std::optional<std::string_view> encoding = std::nullopt);
  static std::string md5RawData(std::string_view bytes);  // 16 raw bytes
  // Streams the file; on failure throws std::runtime_error
  // "md5file() fail, error:<system message>: <path>".
  static std::string md5file(const std::string& path);

  // ---- DES --------------------------------------------------------------------------------
  // Single DES, ECB, zero padding. `Keys` is the initialisation vector the library hands the
  // cipher; ECB does not use it. Any 8 bytes serve as a key (parity bits are ignored), but the
  // weak and semi-weak keys are refused, as DES implementations commonly do.
  static constexpr std::array<std::uint8_t, 8> Keys = {0x12, 0x34, 0x56, 0x78,
                                                       0x90, 0xAB, 0xCD, 0xEF};
  // Cipher bytes of the text padded with NULs to a multiple of 8; none for a key that is not
  // 8 bytes or is weak.
  static std::optional<std::string> EncryptDES(std::string_view key, std::string_view text);
  // The deciphered bytes read as UTF-8 text (a leading byte-order mark dropped); the padding
  // NULs stay. None for a bad key or data whose length is not a multiple of 8.
  static std::optional<std::string> DecryptDES(std::string_view key, std::string_view data);

  // ---- XOR scramble -----------------------------------------------------------------------
  // Script name "xor" (a reserved word in C++). Byte i XOR key[i % key.size()]; applying it
  // twice restores the input. An empty key scrambles nothing: the input comes back unchanged.
  static std::string Xor(std::string_view bytes, std::string_view key);
  // Streams `input` through Xor into `output`, replacing an existing output only once the whole
  // result is written; on failure throws std::runtime_error and leaves no partial output.
  static void xorfile(const std::string& input, const std::string& output, std::string_view key);

  // ---- LZMA files (see lzma_file.h) ---------------------------------------------------------
  static void CompressFileLZMA(const std::string& input, const std::string& output);
  static void DecompressFileLZMA(const std::string& input, const std::string& output);

  // ---- Protocol-description files ----------------------------------------------------------
  // Development mode: the project's GameRes/pb/<name>, unscrambled. Otherwise the installed
  // DataPath/pb/<lower-cased name>.bytes, else the built-in text asset "pb/<name>", unscrambled
  // with AppConst::PbxorKey. Empty when none exists (the caller's pb.load then reports it).
  static std::string LoadPbString(std::string_view name);
  // DataPath + "pb/" + fileName when that file exists.
  static std::optional<std::string> SearchPbFilePath(std::string_view fileName);

  // ---- Device -------------------------------------------------------------------------------
  static bool NetAvailable();
  static bool IsWifi();
  static void Vibrate();
  static bool PlayFullScreenMovie(std::string_view path);
  static bool PlayFullScreenMovie(std::string_view path, float r, float g, float b, float a);

  // ---- Memory and logging -------------------------------------------------------------------
  // Unloads unused engine assets, then runs a full Lua collection when the Lua manager exists.
  static void ClearMemory();
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
};

template <class T>
T* Util::Add(engine::GameObject* go) {
  if (!go) return nullptr;
  for (T* old : go->GetComponents<T>()) engine::Object::Destroy(old);
  return go->AddComponent<T>();
}

}  // namespace AppFramework
