// The host's Lua file reader: constructing it makes it the binding layer's reader, so every file
// the Lua state loads comes through here. Lua files are always plain files in the search
// directories; there is no archive mode.
//
// LuaJIT runs byte code unverified, and damaged byte code can crash the process. So, outside
// development mode, a byte-code file below the data directory is loaded only when its MD5 matches
// the one the installed resource list ("files.txt") records for it; each file is checked once
// per run. Sources in development mode are loaded as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/lua/file_reader.h"

namespace AppFramework {

class LuaLoader : public lua::FileReader {
 public:
  LuaLoader();
  // The whole file found for a module name through the search patterns; nullopt when none, or
  // (logged) when installed byte code does not match the resource list.
  std::optional<std::string> ReadFile(std::string_view fileName) override;

 private:
  bool Verified(const std::string& path, std::string_view bytes);

  bool listLoaded_ = false;
  std::unordered_map<std::string, std::string> listed_;  // relative path -> md5
  std::unordered_map<std::string, bool> checked_;        // path -> matched
};

}  // namespace AppFramework
