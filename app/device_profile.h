// The device profile: what the location service, the ad units and the screen's safe area of the
// "device" do (apphost run / lua --device FILE, Host.SetLocation, Host.Ads). One table of keys
// serves the JSON file, the Lua injections, the JSON Schema and the documentation, so the three
// faces cannot drift apart; a key that is not in it is refused with the closest known key.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

struct lua_State;

namespace engine {
struct LaunchProfile;
}

namespace apphost {

// The largest profile file read; a profile is a few hundred bytes.
inline constexpr std::uint64_t kDeviceProfileMaxBytes = 1 << 20;

// Checks a whole profile document; false with the reason naming the key (ads[1].failCode).
bool ValidateDeviceProfile(const nlohmann::json& doc, std::string* error);

// Validates, then applies the profile: location and safe area to `profile`, ad units to the ad
// SDK stand-in.
bool ApplyDeviceProfile(const nlohmann::json& doc, engine::LaunchProfile& profile,
                        std::string* error);

// Reads (bounded), parses and applies a profile file.
bool LoadDeviceProfile(const std::string& path, engine::LaunchProfile& profile, std::string* error);

// The profile's JSON Schema (draft 2020-12), keys with their types, defaults and descriptions.
nlohmann::ordered_json DeviceProfileSchema();

// The same keys as markdown tables, one per section (docs/device-profile.md).
std::string DeviceProfileKeyTables();

// Host.SetLocation{...} / Host.Ads{...}: the table at `index` as a profile section ("location"
// or an "ads" unit), checked against the same keys. False with the reason.
bool LuaTableToProfileSection(lua_State* L, int index, std::string_view section,
                              nlohmann::json* out, std::string* error);

}  // namespace apphost
