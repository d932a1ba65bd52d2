#include <charconv>
#include <cmath>

#include "host/services/services_lua.h"
#include "host/services/util.h"
#include "platform/engine/base/log.h"
#include "platform/lua/class.h"

namespace AppFramework {
namespace {

Util::Value ToUtilValue(const lua::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return std::monostate{};
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  throw std::invalid_argument("cannot convert a table or function to a number");
}

// The double nearest to the float's shortest decimal form, so a rounded value reads in Lua as
// it was rounded (0.12, not 0.11999999731779).
double ShortestDouble(float f) {
  char text[32];
  const auto printed = std::to_chars(text, text + sizeof text, f);
  double d = f;
  std::from_chars(text, printed.ptr, d);
  return d;
}

bool IsWhole(double v) {
  return std::isfinite(v) && std::floor(v) == v;
}

// Random(int, int) and Random(float, float): two whole numbers take the integer form.
int RandomEntry(lua_State* L) {
  const lua_Number a = luaL_checknumber(L, 1);
  const lua_Number b = luaL_checknumber(L, 2);
  if (IsWhole(a) && IsWhole(b) && lua_type(L, 1) == LUA_TNUMBER) {
    lua_pushnumber(L, Util::Random(static_cast<int>(a), static_cast<int>(b)));
  } else {
    lua_pushnumber(L, Util::Random(static_cast<float>(a), static_cast<float>(b)));
  }
  return 1;
}

}  // namespace

void RegisterUtil(lua::State& L) {
  lua::Class<Util>(L, "AppFramework", "Util")
      .Doc(
          "Conversions, random numbers, hashing, encryption, Base64, paths and logging for scripts")
      .Constructor<>()
      .StaticFunction("Int", [](lua::Value v) { return Util::Int(ToUtilValue(v)); })
      .StaticFunction("Long",
                      [](lua::Value v) { return static_cast<double>(Util::Long(ToUtilValue(v))); })
      .StaticFunction("Float",
                      [](lua::Value v) { return ShortestDouble(Util::Float(ToUtilValue(v))); })
      .StaticFunction("Random", &RandomEntry)
      .StaticFunction("Uid", [](std::string uid) { return Util::Uid(uid); })
      .StaticFunction("GetTime", [] { return static_cast<double>(Util::GetTime()); })
      .StaticFunction("UTF8GetBytes",
                      [](std::string text) { return lua::ByteBuffer(Util::UTF8GetBytes(text)); })
      .StaticFunction("UTF8GetString",
                      [](lua::ByteBuffer bytes) { return Util::UTF8GetString(bytes.bytes); })
      .StaticFunction(
          "Base64String2LuaByteBuffer",
          [](std::string text) { return lua::ByteBuffer(Util::Base64String2LuaByteBuffer(text)); })
      .StaticFunction(
          "LuaByteBuffer2Base64String",
          [](lua::ByteBuffer bytes) { return Util::LuaByteBuffer2Base64String(bytes.bytes); })
      .StaticFunction("md5", [](std::string text) { return Util::md5(text); })
      .StaticFunction(
          "md5", [](std::string text, bool raw) { return lua::ByteBuffer(Util::md5(text, raw)); })
      .StaticFunction("md5",
                      [](std::string text, bool raw, std::string encoding) {
                        return lua::ByteBuffer(Util::md5(text, raw, encoding));
                      })
      .StaticFunction(
          "md5RawData",
          [](lua::ByteBuffer bytes) { return lua::ByteBuffer(Util::md5RawData(bytes.bytes)); })
      .StaticFunction("md5file", [](std::string path) { return Util::md5file(path); })
      .StaticFunction("EncryptDES",
                      [](lua::ByteBuffer key, std::string text) -> std::optional<lua::ByteBuffer> {
                        auto out = Util::EncryptDES(key.bytes, text);
                        if (!out) return std::nullopt;
                        return lua::ByteBuffer(std::move(*out));
                      })
      .StaticFunction(
          "DecryptDES",
          [](lua::ByteBuffer key, lua::ByteBuffer data) -> std::optional<lua::ByteBuffer> {
            auto out = Util::DecryptDES(key.bytes, data.bytes);
            if (!out) return std::nullopt;
            return lua::ByteBuffer(std::move(*out));
          })
      .StaticFunction("xor",
                      [](lua::ByteBuffer bytes, std::string key) {
                        return lua::ByteBuffer(Util::Xor(bytes.bytes, key));
                      })
      .StaticFunction("xorfile", [](std::string in, std::string out,
                                    std::string key) { Util::xorfile(in, out, key); })
      .StaticFunction("CompressFileLZMA",
                      [](std::string in, std::string out) { Util::CompressFileLZMA(in, out); })
      .StaticFunction("DecompressFileLZMA",
                      [](std::string in, std::string out) { Util::DecompressFileLZMA(in, out); })
      .StaticFunction("Log", [](std::string s) { Util::Log(s); })
      .StaticFunction("LogWarning", [](std::string s) { Util::LogWarning(s); })
      .StaticFunction("LogError", [](std::string s) { Util::LogError(s); })
      .StaticFunction(
          "Child", [](engine::GameObject* go, std::string path) { return Util::Child(go, path); })
      .StaticFunction("Child",
                      [](engine::Transform* t, std::string path) { return Util::Child(t, path); })
      .StaticFunction("Peer",
                      [](engine::GameObject* go, std::string path) { return Util::Peer(go, path); })
      .StaticFunction("Peer",
                      [](engine::Transform* t, std::string path) { return Util::Peer(t, path); })
      .StaticFunction("ClearChild", [](engine::Transform* t) { Util::ClearChild(t); })
      .StaticFunction("LoadPbString",
                      [](std::string name) { return lua::ByteBuffer(Util::LoadPbString(name)); })
      .StaticFunction("SearchPbFilePath",
                      [](std::string name) { return Util::SearchPbFilePath(name); })
      .StaticFunction("NetAvailable", [] { return Util::NetAvailable(); })
      .StaticFunction("IsWifi", [] { return Util::IsWifi(); })
      .StaticFunction("Vibrate", [] { Util::Vibrate(); })
      .StaticFunction("PlayFullScreenMovie",
                      [](std::string path) { return Util::PlayFullScreenMovie(path); })
      .StaticFunction("PlayFullScreenMovie",
                      [](std::string path, float r, float g, float b, float a) {
                        return Util::PlayFullScreenMovie(path, r, g, b, a);
                      })
      .StaticFunction("ClearMemory", [] { Util::ClearMemory(); })
      .StaticFunction("AppContentPath", [] { return Util::AppContentPath(); })
      .StaticFunction("GetRelativePath", [] { return Util::GetRelativePath(); })
      .StaticProperty("DataPath", [] { return Util::DataPath(); })
      .StaticProperty("TempPath", [] { return Util::TempPath(); })
      .StaticProperty("DownLoadPath", [] { return Util::DownLoadPath(); })
      .StaticProperty("ConfigPath", [] { return Util::ConfigPath(); });
}

}  // namespace AppFramework
