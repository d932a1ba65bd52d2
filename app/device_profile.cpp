/*
 * Checks a device description against three constant tables of keys and turns it into settings for
 * the location service, the safe area and the ad units. A JSON file goes from LoadDeviceProfile
 * through ApplyDeviceProfile, which validates the whole document before it changes anything. A Lua
 * table is converted to JSON by LuaTableToProfileSection, which ends in the same CheckObject, so
 * both sources obey the same rules; applying the result is left to its caller. The JSON Schema and
 * the markdown tables are generated from the same keys. Location and insets go into the caller's
 * launch profile, while ad behaviour goes to the shared sdk::AdMediation.
 */
#include "app/device_profile.h"

#include <lua.hpp>

#include <cmath>
#include <vector>

#include "app/session.h"
#include "platform/engine/base/closest_name.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/device/profile.h"
#include "platform/sdk/ad_mediation.h"

namespace apphost {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// A new value needs a case in TypeName, TypeFits, KeySchema and MarkdownType. IntegerList and
// AdKind get a second check in CheckObject, because TypeFits looks no further than array or string
// for them.
enum class Type { Boolean, Number, Integer, String, NullableString, IntegerList, AdKind };

// Checking uses the name and type alone. The default and description are for the schema and the
// tables: a default written here is published but not applied, so it must be kept equal to the
// real one by hand.
struct Key {
  const char* name;
  Type type;
  // KeySchema and KeyTable parse this text, so it must be valid JSON or they throw. A string
  // default carries its own quotes: the number 3001 and the string "3001" are different defaults.
  const char* defaultValue;  // JSON text; "" when the default depends on something else
  const char* description;
};

// Sections are told apart by address as well as by name: CheckObject and SectionSchema compare
// with &AdUnitSection() to decide whether a kind is required. A copy of that section would lose
// the requirement.
struct Section {
  const char* name;
  const char* description;
  std::vector<Key> keys;
};

// These names must match the table in ApplyAdUnit. A name added here alone would pass the check
// and then be applied as a rewarded video, the initial value there.
const char* kAdKinds[] = {"rewardedVideo", "native", "banner", "interstitial"};

// The defaults are those of engine::LocationSettings and sdk::AdUnitBehaviour.
const Section& LocationSection() {
  // A static inside the function is built on the first call, so the table is ready even when the
  // Sections array asks for it during static initialization.
  static const Section s{
      "location",
      "The device's location service, as Host.SetLocation sets it. Keys left out keep their "
      "defaults.",
      {{"enabled", Type::Boolean, "true", "The user allows the location service."},
       {"startSeconds", Type::Number, "1", "Unscaled seconds from Start until it runs (or fails)."},
       {"fails", Type::Boolean, "false", "The service fails to start."},
       {"latitude", Type::Number, "0", "Degrees."},
       {"longitude", Type::Number, "0", "Degrees."},
       {"altitude", Type::Number, "0", "Metres."},
       {"horizontalAccuracy", Type::Number, "10", "Metres."},
       {"verticalAccuracy", Type::Number, "10", "Metres."},
       {"timestamp", Type::Number, "0",
        "Seconds since 1970 of the fix; 0: the moment the service comes up."}}};
  return s;
}

const Section& AdUnitSection() {
  static const Section s{
      "ads",
      "What one ad unit does, as Host.Ads sets it; units not listed fill, play and reward. "
      "Keys left out keep their defaults.",
      {{"kind", Type::AdKind, "", "The unit's kind (required)."},
       {"placement", Type::String, "\"\"",
        "The placement or unit id; \"\": every unit of the kind."},
       {"fill", Type::Boolean, "true",
        "false: loads fail with failCode and failMessage (no fill)."},
       {"failCode", Type::String, "\"3001\"", "The load failure's code."},
       {"failMessage", Type::NullableString, "\"no fill\"",
        "The load failure's message; null: none."},
       {"playFails", Type::Boolean, "false", "Shows fail with playFailCode and playFailMessage."},
       {"playFailCode", Type::String, "\"4001\"", "The show failure's code."},
       {"playFailMessage", Type::NullableString, "\"play failed\"",
        "The show failure's message; null: none."},
       {"reward", Type::Boolean, "true", "A rewarded video's viewer earns the reward."},
       {"click", Type::Boolean, "false", "The viewer taps the ad."},
       {"progress", Type::IntegerList, "[0, 50, 100]", "A native video's progress reports."},
       {"network", Type::String, "\"stand-in\"", "The callback info's network."},
       {"revenue", Type::Number, "0.01", "The callback info's revenue."},
       {"currency", Type::String, "\"USD\"", "The callback info's currency."},
       {"precision", Type::String, "\"estimated\"",
        "The callback info's precision: exact, estimated or undisclosed."}}};
  return s;
}

const Section& SafeAreaSection() {
  // The real defaults vary with the platform, so none is given as JSON text. The schema then
  // leaves the default out and KeyTable prints "the platform's".
  static const Section s{
      "safeArea",
      "The screen's edges a notch, rounded corners or system bars cover, in pixels "
      "(Screen.safeArea is the rest). Keys left out keep the platform's insets: android has "
      "top 80, the other profiles none.",
      {{"left", Type::Integer, "", "Pixels covered on the left."},
       {"top", Type::Integer, "", "Pixels covered at the top (android: 80)."},
       {"right", Type::Integer, "", "Pixels covered on the right."},
       {"bottom", Type::Integer, "", "Pixels covered at the bottom."}}};
  return s;
}

// The order here is the order of the markdown tables and of the known keys listed in an error
// about an unknown section.
const Section* Sections[] = {&LocationSection(), &AdUnitSection(), &SafeAreaSection()};

// Phrases that complete "must be ..." in error messages. An ad kind is just "a string" here, since
// a string with the wrong content gets its own message listing the four kinds.
const char* TypeName(Type t) {
  switch (t) {
    case Type::Boolean:
      return "a boolean";
    case Type::Number:
      return "a number";
    case Type::Integer:
      return "a whole number of at least 0";
    case Type::String:
    case Type::AdKind:
      return "a string";
    case Type::NullableString:
      return "a string or null";
    case Type::IntegerList:
      return "an array of whole numbers";  // each an int (sdk::IsAdProgress)
  }
  return "";
}

// Names the type without the value, for places where a whole object or array was expected and
// printing the content would swamp the message.
std::string Found(const json& v) {
  return v.is_number() ? "number" : v.type_name();
}

bool IsWhole(const json& v);

// "number 3001", "string \"x\"", "array": what a message shows of a refused value.
std::string Shown(const json& v) {
  // The JSON library dumps non-finite numbers as null, which would hide what was passed. Lua code
  // can produce them, for example with 0/0, so they are spelled out.
  if (v.is_number_float() && !std::isfinite(v.get<double>()))
    return std::isnan(v.get<double>()) ? "number nan"
           : v.get<double>() > 0       ? "number inf"
                                       : "number -inf";
  // Lua numbers arrive as doubles, and 3001.0 would be dumped with its ".0". Whole values are
  // therefore printed as integers, giving "number 3001", while 0.5 goes through dump. The 1e15
  // bound keeps the cast well inside long long.
  if (v.is_number())
    return IsWhole(v) && std::fabs(v.get<double>()) < 1e15
               ? "number " + std::to_string(static_cast<long long>(v.get<double>()))
               : "number " + v.dump();
  if (v.is_string() || v.is_boolean()) return std::string(v.type_name()) + " " + v.dump();
  return v.type_name();
}

// Accepts a number by its value and not by how it is stored, because every Lua number is converted
// to a double: 80 and 80.0 pass, while 80.5, infinity and NaN do not.
bool IsWhole(const json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

// The first check of a value. CheckObject relies on it before reading a value as an array or a
// string, which would throw on another type.
bool TypeFits(Type t, const json& v) {
  switch (t) {
    case Type::Boolean:
      return v.is_boolean();
    case Type::Number:
      return v.is_number();
    case Type::Integer:
      // The upper limit makes the later cast to int in ApplyDeviceProfile well defined. 0 and
      // 1000000 pass; -1 and 1000001 are refused.
      return IsWhole(v) && v.get<double>() >= 0 && v.get<double>() <= 1e6;
    case Type::String:
    case Type::AdKind:
      return v.is_string();
    case Type::NullableString:
      return v.is_string() || v.is_null();
    case Type::IntegerList:
      return v.is_array();  // the elements are checked one by one, for a message naming one
  }
  return false;
}

std::vector<std::string> NamesOf(const Section& s) {
  std::vector<std::string> names;
  for (const Key& k : s.keys) names.push_back(k.name);
  return names;
}

// Suggests the nearest name if ClosestName finds one, otherwise lists all known names. With an
// empty `where` and no near match the text reads: unknown key "x" (known keys: location ads
// safeArea).
std::string UnknownKey(const std::string& where, const std::string& key,
                       const std::vector<std::string>& known) {
  std::string text = where + "unknown key \"" + key + "\"";
  const std::string near = engine::ClosestName(key, known);
  if (!near.empty()) return text + " (did you mean \"" + near + "\"?)";
  text += " (known keys:";
  for (const std::string& k : known) text += " " + k;
  return text + ")";
}

// `path` names the object for messages: "location", "ads[2]".
// `firstIndex` numbers array elements in messages: 0 for JSON, 1 for Lua tables.
bool CheckObject(const json& j, const Section& s, const std::string& path, std::string* error,
                 size_t firstIndex = 0) {
  // Checking stops at the first fault, so *error holds one reason. It is left untouched on
  // success.
  if (!j.is_object()) {
    *error = path + " must be an object, got " + Found(j);
    return false;
  }
  // The JSON object iterates its keys in sorted order, so with several faults the one reported
  // depends on the key names and not on their order in the file.
  for (const auto& [key, value] : j.items()) {
    const Key* found = nullptr;
    for (const Key& k : s.keys)
      if (key == k.name) found = &k;
    if (!found) {
      *error = UnknownKey(path + ": ", key, NamesOf(s));
      return false;
    }
    // This must come before the two checks below, which index the value and read it as a string.
    if (!TypeFits(found->type, value)) {
      *error = path + "." + key + " must be " + TypeName(found->type) + ", got " + Shown(value);
      return false;
    }
    // The is_number test guards get<double>, which throws on a string. With firstIndex the second
    // element is named progress[1] for a JSON file and progress[2] for a Lua table, as each
    // language counts.
    if (found->type == Type::IntegerList) {
      for (size_t i = 0; i < value.size(); ++i)
        if (!value[i].is_number() || !sdk::IsAdProgress(value[i].get<double>())) {
          *error = path + "." + key + "[" + std::to_string(i + firstIndex) + "] must be " +
                   sdk::kAdProgressRule + ", got " + Shown(value[i]);
          return false;
        }
    }
    if (found->type == Type::AdKind) {
      bool known = false;
      for (const char* kind : kAdKinds) known = known || value == kind;
      if (!known) {
        *error = path + ".kind must be rewardedVideo, native, banner or interstitial, got \"" +
                 value.get<std::string>() + "\"";
        return false;
      }
    }
  }
  // Tested after the loop so that a misspelt key is reported first: {"knd": "banner"} gives an
  // unknown key message and not a missing kind.
  if (&s == &AdUnitSection() && !j.contains("kind")) {
    *error = path + ": the unit needs a \"kind\" (rewardedVideo, native, banner or interstitial)";
    return false;
  }
  return true;
}

// One ad unit, already checked.
void ApplyAdUnit(const json& j) {
  static const std::pair<const char*, sdk::AdKind> kinds[] = {
      {"rewardedVideo", sdk::AdKind::RewardedVideo},
      {"native", sdk::AdKind::Native},
      {"banner", sdk::AdKind::Banner},
      {"interstitial", sdk::AdKind::Interstitial}};
  // The initial value would stand if no name matched. CheckObject has already required a kind from
  // kAdKinds, and that also makes j["kind"] valid, since reading a missing key of a const object
  // is undefined.
  sdk::AdKind kind = sdk::AdKind::RewardedVideo;
  for (const auto& [name, k] : kinds)
    if (j["kind"] == name) kind = k;
  const std::string placement = j.value("placement", "");
  // Starts from the behaviour reported for this kind and placement, so that each key left out
  // keeps its value when the whole struct is written back at the end.
  sdk::AdUnitBehaviour b = sdk::AdMediation::BehaviourOf(kind, placement);
  // json::value would throw on null, so the nullable texts are handled apart. There are three
  // outcomes: a missing key leaves the text as it was, null gives a default-constructed Text, and
  // a string replaces it.
  auto text = [&](const char* key, sdk::Text& out) {
    if (j.contains(key))
      out = j[key].is_null() ? sdk::Text() : sdk::Text(j[key].get<std::string>());
  };
  b.fill = j.value("fill", b.fill);
  b.failCode = j.value("failCode", b.failCode);
  text("failMessage", b.failMessage);
  b.playFails = j.value("playFails", b.playFails);
  b.playFailCode = j.value("playFailCode", b.playFailCode);
  text("playFailMessage", b.playFailMessage);
  b.reward = j.value("reward", b.reward);
  b.click = j.value("click", b.click);
  // A given list replaces the old one and is not appended to it: [25, 75] leaves exactly two
  // reports, and [] leaves none.
  if (j.contains("progress")) {
    b.progress.clear();
    for (const json& p : j["progress"])
      b.progress.push_back(static_cast<int>(p.get<double>()));  // checked ints
  }
  b.info.network = j.value("network", b.info.network);
  b.info.revenue = j.value("revenue", b.info.revenue);
  b.info.currency = j.value("currency", b.info.currency);
  b.info.precision = j.value("precision", b.info.precision);
  // Must stay last, because b is moved from here.
  sdk::AdMediation::Configure(kind, placement, std::move(b));
}

// Builds the schema of one key. ordered_json keeps the order of insertion, so type, default and
// description come out in a steady order.
ordered_json KeySchema(const Key& k) {
  ordered_json p;
  switch (k.type) {
    case Type::Boolean:
      p["type"] = "boolean";
      break;
    case Type::Number:
      p["type"] = "number";
      break;
    case Type::Integer:
      p["type"] = "integer";
      p["minimum"] = 0;
      break;
    case Type::String:
      p["type"] = "string";
      break;
    case Type::NullableString:
      p["type"] = {"string", "null"};
      break;
    case Type::IntegerList:
      p["type"] = "array";
      p["items"] = {{"type", "integer"}};
      break;
    case Type::AdKind:
      p["type"] = "string";
      // The array converts to a JSON array of the four names, so the schema's list follows
      // kAdKinds.
      p["enum"] = kAdKinds;
      break;
  }
  // Tests the first character: an empty text publishes no default. Text such as false or 0 is not
  // empty and is published.
  if (*k.defaultValue) p["default"] = ordered_json::parse(k.defaultValue);
  p["description"] = k.description;
  return p;
}

// Describes the shape that CheckObject accepts: unknown keys are refused, and kind is required for
// ad units alone. A rule changed there must be changed here as well. The callers add the section's
// description.
ordered_json SectionSchema(const Section& s) {
  ordered_json o;
  o["type"] = "object";
  o["additionalProperties"] = false;
  for (const Key& k : s.keys) o["properties"][k.name] = KeySchema(k);
  if (&s == &AdUnitSection()) o["required"] = {"kind"};
  return o;
}

}  // namespace

// Changes nothing but *error. Every section is optional, so {} is a valid profile.
bool ValidateDeviceProfile(const json& doc, std::string* error) {
  if (!doc.is_object()) {
    *error = std::string(
                 "a device profile is a JSON object ({\"location\": {...}, \"ads\": "
                 "[...], \"safeArea\": {...}}), got ") +
             Found(doc);
    return false;
  }
  // The names come from Sections, but the branches below are written out. A section added to
  // Sections without a branch here would be listed as known and still refused.
  std::vector<std::string> known;
  for (const Section* s : Sections) known.push_back(s->name);
  for (const auto& [key, value] : doc.items()) {
    if (key == "location") {
      if (!CheckObject(value, LocationSection(), "location", error)) return false;
    } else if (key == "safeArea") {
      if (!CheckObject(value, SafeAreaSection(), "safeArea", error)) return false;
    } else if (key == "ads") {
      if (!value.is_array()) {
        *error = "ads must be an array of ad units ([{\"kind\": ...}, ...]), got " + Found(value);
        return false;
      }
      // Units are numbered from 0, so "ads[1]" is the second one. An empty array is accepted.
      for (size_t i = 0; i < value.size(); ++i)
        if (!CheckObject(value[i], AdUnitSection(), "ads[" + std::to_string(i) + "]", error))
          return false;
    } else {
      *error = UnknownKey("", key, known);
      return false;
    }
  }
  return true;
}

// All or nothing as far as validation goes: a fault in the last ad unit leaves the location and
// safe area as they were.
bool ApplyDeviceProfile(const json& doc, engine::LaunchProfile& profile, std::string* error) {
  if (!ValidateDeviceProfile(doc, error)) return false;
  if (doc.contains("location")) profile.location = MergeLocation(profile.location, doc["location"]);
  if (doc.contains("safeArea")) {
    const json& s = doc["safeArea"];
    engine::SafeAreaInsets& in = profile.safeArea;
    // Read as a double because 80.0 is accepted as whole; validation has bounded it, so the cast
    // fits. A side left out keeps its inset: with top at 80, {"left": 12} gives left 12 and top
    // still 80.
    in.left = static_cast<int>(s.value("left", static_cast<double>(in.left)));
    in.top = static_cast<int>(s.value("top", static_cast<double>(in.top)));
    in.right = static_cast<int>(s.value("right", static_cast<double>(in.right)));
    in.bottom = static_cast<int>(s.value("bottom", static_cast<double>(in.bottom)));
  }
  // Units are configured one after another in the array's order.
  if (doc.contains("ads"))
    for (const json& unit : doc["ads"]) ApplyAdUnit(unit);
  return true;
}

// Each failure message carries the path, and `profile` is unchanged when the file can't be read,
// parsed or validated.
bool LoadDeviceProfile(const std::string& path, engine::LaunchProfile& profile,
                       std::string* error) {
  std::string text, why;
  if (!engine::ReadWholeFile(path, &text, &why, kDeviceProfileMaxBytes)) {
    *error = "cannot read the device profile " + path + ": " + why;
    return false;
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {  // a number out of range is not a parse error
    *error = path + ": " + e.what();
    return false;
  }
  // Puts the path before the reason, as in "FILE: ads[1].failCode must be a string, got number
  // 3001".
  if (!ApplyDeviceProfile(doc, profile, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

ordered_json DeviceProfileSchema() {
  ordered_json schema;
  schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  schema["$id"] = "apphost-device-profile.schema.json";
  schema["title"] = "apphost device profile";
  schema["description"] =
      "What the device does in `apphost run` and `apphost lua` (--device FILE). With no profile "
      "the location service starts in one second at 0, 0 and every ad fills, plays and rewards.";
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  // SectionSchema gives the shape alone, so descriptions are added here. For ads the description
  // belongs to the array, and the unit's shape goes under items.
  ordered_json location = SectionSchema(LocationSection());
  location["description"] = LocationSection().description;
  ordered_json ads;
  ads["type"] = "array";
  ads["description"] = AdUnitSection().description;
  ads["items"] = SectionSchema(AdUnitSection());
  ordered_json safeArea = SectionSchema(SafeAreaSection());
  safeArea["description"] = SafeAreaSection().description;
  schema["properties"]["location"] = location;
  schema["properties"]["ads"] = ads;
  schema["properties"]["safeArea"] = safeArea;
  return schema;
}

namespace {

std::string MarkdownType(const Key& k) {
  switch (k.type) {
    case Type::Boolean:
      return "boolean";
    case Type::Number:
      return "number";
    case Type::Integer:
      return "integer";
    case Type::String:
      return "string";
    case Type::NullableString:
      return "string or null";
    case Type::IntegerList:
      return "array of integer";
    case Type::AdKind: {
      // The text ends in a colon just before the first kind, which picks the separator: "string:
      // rewardedVideo, native, banner, interstitial".
      std::string t = "string:";
      for (const char* kind : kAdKinds) t += std::string(t.back() == ':' ? " " : ", ") + kind;
      return t;
    }
  }
  return "";
}

std::string KeyTable(const Section& s) {
  std::string out = "| key | type | default | meaning |\n|---|---|---|---|\n";
  for (const Key& k : s.keys) {
    // Parsing and dumping gives the defaults one compact form: "[0, 50, 100]" is printed as
    // [0,50,100].
    const std::string def = k.type == Type::AdKind ? "required"
                            : *k.defaultValue      ? json::parse(k.defaultValue).dump()
                                                   : "the platform's";
    // Nothing is escaped, so a description must not contain a vertical bar, which would split the
    // table cell.
    out += "| `" + std::string(k.name) + "` | " + MarkdownType(k) + " | " + def + " | " +
           k.description + " |\n";
  }
  return out;
}

}  // namespace

std::string DeviceProfileKeyTables() {
  std::string out;
  for (const Section* s : Sections)
    out += std::string(out.empty() ? "" : "\n") + "### `" + s->name + "`\n\n" + s->description +
           "\n\n" + KeyTable(*s);
  return out;
}

// Leaves the Lua stack as it found it on success and on each reported failure. *out may be partly
// filled after a failure, so use it only when the result is true. A section name other than
// "location" or "ads" selects the safe area.
bool LuaTableToProfileSection(lua_State* L, int index, std::string_view section, json* out,
                              std::string* error) {
  const Section& s = section == "location" ? LocationSection()
                     : section == "ads"    ? AdUnitSection()
                                           : SafeAreaSection();
  // The pushes below would shift a relative index, so it is made absolute first: with five values
  // on the stack, -1 becomes 5.
  if (index < 0) index = lua_gettop(L) + 1 + index;
  if (lua_type(L, index) != LUA_TTABLE) {
    *error = std::string("a table of ") + s.name + " keys expected, got " + luaL_typename(L, index);
    return false;
  }
  *out = json::object();
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // The type is tested before lua_tostring, which would turn a number key into a string in place
    // and confuse lua_next. Returning early means popping both the key and the value.
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 2);
      *error = "keys must be names";
      return false;
    }
    const std::string key = lua_tostring(L, -2);
    json& v = (*out)[key];
    switch (lua_type(L, -1)) {
      case LUA_TBOOLEAN:
        v = lua_toboolean(L, -1) != 0;
        break;
      case LUA_TNUMBER:
        v = static_cast<double>(lua_tonumber(L, -1));
        break;
      case LUA_TSTRING:
        v = std::string(lua_tostring(L, -1));
        break;
      case LUA_TTABLE: {
        // A table is read by its array part, as the one table-valued key is a list. For a key of
        // another type CheckObject then refuses it with "got array".
        v = json::array();
        const int n = static_cast<int>(lua_objlen(L, -1));
        // An element that is neither number nor string becomes null instead of being skipped, so
        // later positions stay right: in {0, true, 100} the error names progress[2].
        for (int i = 1; i <= n; ++i) {
          lua_rawgeti(L, -1, i);
          if (lua_type(L, -1) == LUA_TNUMBER)
            v.push_back(static_cast<double>(lua_tonumber(L, -1)));
          else if (lua_type(L, -1) == LUA_TSTRING)
            v.push_back(std::string(lua_tostring(L, -1)));
          else
            v.push_back(nullptr);
          lua_pop(L, 1);
        }
        break;
      }
      // Functions, userdata and the like have no JSON form, so CheckObject would not see their
      // real type. The message is made here: the expected type for a known key, the usual
      // suggestion for an unknown one.
      default: {
        const std::string type = luaL_typename(L, -1);
        lua_pop(L, 2);
        for (const Key& k : s.keys)
          if (key == k.name) {
            *error =
                std::string(s.name) + "." + key + " must be " + TypeName(k.type) + ", got " + type;
            return false;
          }
        *error = UnknownKey(std::string(s.name) + ": ", key, NamesOf(s));
        return false;
      }
    }
    // Drops the value but keeps the key, which lua_next needs to find the next entry.
    lua_pop(L, 1);
  }
  if (!CheckObject(*out, s, s.name, error, 1)) return false;
  return true;
}

}  // namespace apphost
