// game.json: the packing settings of a game project. A project without one packs with the
// defaults below; a file that is present must be a JSON object of known settings with
// well-typed values.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace apphost {

enum class PackRoute {
  Files,  // the installer copies every file listed in files.txt
  Zip,    // the installer unzips one archive shipped in zip_parts pieces
};

struct PackSettings {
  PackRoute route = PackRoute::Files;
  int zipParts = 1;
  int mainVersion = 1;      // installs again when it differs from the installed one
  bool bytecode = false;    // Lua as byte code instead of source
  bool stripDebug = false;  // byte code without line numbers and local names
};

// Reads GAME/game.json. Errors name the file and the setting: a file that does not parse, an
// unknown setting, a route other than "files" or "zip", zip_parts below 1, a main_version that
// is not a non-negative integer, or a pb_key other than the host's (an empty key means "the
// host's").
std::optional<PackSettings> ReadPackSettings(const std::filesystem::path& game, std::string* error);

// The same, from the text of a game.json.
std::optional<PackSettings> ParsePackSettings(const std::string& text, std::string* error);

const char* RouteName(PackRoute route);

}  // namespace apphost
