// The host's Lua file reader: constructing it makes it the binding layer's reader, so every file
// the Lua state loads comes through here. Lua files are always plain files in the search
// directories; there is no archive mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/lua/file_reader.h"

namespace AppFramework {

class LuaLoader : public lua::FileReader {
 public:
  LuaLoader();
  // The whole file found for a module name through the search patterns; nullopt when none.
  std::optional<std::string> ReadFile(std::string_view fileName) override;
};

}  // namespace AppFramework
