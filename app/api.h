// `apphost api`: the script API of a started host, as a reference (markdown), data for tools
// (json), Lua language server annotations (luals) and a luacheck standard (luacheck). Everything
// comes from the registrations of the running binding layer and from the live native modules,
// so the outputs cannot drift from what scripts reach.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/api_listing.h"

namespace apphost {

// A function or field of a native module (pb, struct, cjson, ...), as the live module has it.
struct ModuleEntry {
  std::string name;
  bool function = true;
  std::string signature;  // "(fmt: string, ...: any): string"; empty when not described
  std::string doc;
};
struct ModuleListing {
  std::string name;  // require name
  std::string doc;
  std::vector<ModuleEntry> entries;  // sorted by name
};

// A global of the started state that is no registered type, enum or module (UpdateBeat, Host).
struct GlobalEntry {
  std::string name;
  std::string type;                 // Lua type of the value
  std::vector<std::string> fields;  // its fields, when a table
  std::string doc;
};

struct ApiData {
  lua::ApiListing listing;
  std::vector<ModuleListing> modules;
  std::vector<GlobalEntry> globals;
};

// Starts a host (editor profile, development mode, nothing installed) in a scratch folder and
// lists its API; false with the reason when it cannot start.
bool CollectApi(ApiData* out, std::string* error);

// The reference area a type belongs to ("UI", "Physics", ...).
std::string AreaOf(const lua::ApiType& type);

std::string RenderMarkdown(const ApiData& data);
std::string RenderJson(const ApiData& data);
std::string RenderLuaLs(const ApiData& data);
std::string RenderLuacheck(const ApiData& data);
// One of the four by format name; false for an unknown format.
bool RenderApi(const ApiData& data, std::string_view format, std::string* out);

// Described functions of the native modules that the live modules do not have (stale
// descriptions), as "module.name".
std::vector<std::string> StaleModuleDescriptions(const ApiData& data);

}  // namespace apphost
