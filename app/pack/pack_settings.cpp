#include "app/pack/pack_settings.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/ground/app_const.h"

namespace apphost {

namespace {

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = "game.json: " + message;
  return false;
}

bool ReadBool(const nlohmann::json& value, const char* key, bool& out, std::string* error) {
  if (!value.is_boolean()) return Fail(error, std::string("\"") + key + "\" must be true or false");
  out = value.get<bool>();
  return true;
}

// JSON integers only: 3.0 or "3" are refused, as the installer compares whole numbers.
bool ReadInt(const nlohmann::json& value, const char* key, std::int64_t min, int& out,
             std::string* error) {
  const std::string bad = std::string("\"") + key + "\" must be an integer of at least " +
                          std::to_string(min) + ", not " + value.dump();
  if (!value.is_number_integer()) return Fail(error, bad);
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return Fail(error, bad);
  const std::int64_t v = value.get<std::int64_t>();
  if (v < min || v > std::numeric_limits<int>::max()) return Fail(error, bad);
  out = static_cast<int>(v);
  return true;
}

constexpr int kMaxZipParts = 999;  // the part names count to "data/res.zip.999"

}  // namespace

const char* RouteName(PackRoute route) {
  return route == PackRoute::Zip ? "zip" : "files";
}

std::optional<PackSettings> ParsePackSettings(const std::string& text, std::string* error) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    // Parse again with exceptions for the position in the message.
    try {
      const nlohmann::json again = nlohmann::json::parse(text);
      (void)again;
    } catch (const nlohmann::json::parse_error& e) {
      Fail(error, std::string("does not parse: ") + e.what());
      return std::nullopt;
    }
  }
  if (!doc.is_object()) {
    Fail(error, "must hold a JSON object");
    return std::nullopt;
  }

  PackSettings s;
  for (const auto& [key, value] : doc.items()) {
    bool ok = true;
    if (key == "route") {
      if (value == "files") {
        s.route = PackRoute::Files;
      } else if (value == "zip") {
        s.route = PackRoute::Zip;
      } else {
        ok = Fail(error, "unknown route " + value.dump() + " (expected \"files\" or \"zip\")");
      }
    } else if (key == "zip_parts") {
      ok = ReadInt(value, "zip_parts", 1, s.zipParts, error);
      // Each part is one read at install time (one request on Android); past a few hundred
      // they only slow the installation down.
      if (ok && s.zipParts > kMaxZipParts)
        ok = Fail(error, "\"zip_parts\" must be at most " + std::to_string(kMaxZipParts) +
                             ", not " + value.dump());
    } else if (key == "main_version") {
      ok = ReadInt(value, "main_version", 0, s.mainVersion, error);
    } else if (key == "bytecode") {
      ok = ReadBool(value, "bytecode", s.bytecode, error);
    } else if (key == "strip_debug") {
      ok = ReadBool(value, "strip_debug", s.stripDebug, error);
    } else if (key == "pb_key") {
      if (!value.is_string()) {
        ok = Fail(error, "\"pb_key\" must be a string");
      } else if (const std::string k = value.get<std::string>();
                 !k.empty() && k != AppFramework::AppConst::PbxorKey) {
        ok = Fail(error,
                  "\"pb_key\" differs from this host's key (the build setting APPHOST_PBXOR_KEY); "
                  "pb files scrambled with it could not be read");
      }
    } else {
      ok = Fail(error, "unknown setting \"" + key + "\"");
    }
    if (!ok) return std::nullopt;
  }
  return s;
}

std::optional<PackSettings> ReadPackSettings(const std::filesystem::path& game,
                                             std::string* error) {
  const std::filesystem::path file = game / "game.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return PackSettings{};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    if (error) *error = "game.json: cannot read " + file.string();
    return std::nullopt;
  }
  return ParsePackSettings(text.str(), error);
}

}  // namespace apphost
