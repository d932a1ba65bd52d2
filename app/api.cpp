#include "app/api.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "host/behaviortree/lua_task.h"
#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/base/log.h"
#include "platform/lua/state.h"
#include "platform/lua/value_types.h"

namespace apphost {
namespace {

namespace fs = std::filesystem;

// What the native modules' functions take and give. The names come from the live modules; this
// adds the arguments, which a C function does not carry. A described name the module lacks
// fails a test (StaleModuleDescriptions).
struct NativeDoc {
  const char* module;
  const char* name;
  const char* params;   // "fmt: string, ...: any"; "?" after a name marks an optional one
  const char* results;  // "string, integer"
  const char* doc;
};

constexpr NativeDoc kNativeDocs[] = {
    {"struct", "pack", "fmt: string, ...: any", "string", "packs the values by the format"},
    {"struct", "unpack", "fmt: string, data: string, init?: integer", "any",
     "the values, then the position after them"},
    {"struct", "size", "fmt: string", "integer", "bytes the format takes"},
    {"bit", "tobit", "x: number", "integer", "x as a signed 32-bit number"},
    {"bit", "tohex", "x: number, n?: integer", "string", "n hex digits (negative: upper case)"},
    {"bit", "bnot", "x: number", "integer", "bitwise not"},
    {"bit", "band", "x: number, ...: number", "integer", "bitwise and"},
    {"bit", "bor", "x: number, ...: number", "integer", "bitwise or"},
    {"bit", "bxor", "x: number, ...: number", "integer", "bitwise exclusive or"},
    {"bit", "lshift", "x: number, n: integer", "integer", "shift left"},
    {"bit", "rshift", "x: number, n: integer", "integer", "logical shift right"},
    {"bit", "arshift", "x: number, n: integer", "integer", "arithmetic shift right"},
    {"bit", "rol", "x: number, n: integer", "integer", "rotate left"},
    {"bit", "ror", "x: number, n: integer", "integer", "rotate right"},
    {"bit", "bswap", "x: number", "integer", "swaps the bytes"},
    {"cjson", "encode", "value: any", "string", "JSON text of a Lua value"},
    {"cjson", "decode", "text: string", "any", "the Lua value of JSON text; raises on bad text"},
    {"cjson", "new", "", "table", "a module instance with settings of its own"},
    {"cjson", "encode_sparse_array", "convert?: boolean, ratio?: integer, safe?: integer",
     "boolean, integer, integer", "how sparse arrays encode"},
    {"cjson", "encode_max_depth", "depth?: integer", "integer", "nesting limit of encode"},
    {"cjson", "decode_max_depth", "depth?: integer", "integer", "nesting limit of decode"},
    {"cjson", "encode_number_precision", "digits?: integer", "integer",
     "significant digits of numbers"},
    {"cjson", "encode_keep_buffer", "keep?: boolean", "boolean", "reuse the encode buffer"},
    {"cjson", "encode_invalid_numbers", "setting?: boolean|string", "boolean|string",
     "how NaN and infinity encode"},
    {"cjson", "decode_invalid_numbers", "setting?: boolean", "boolean",
     "whether NaN and infinity decode"},
    {"cjson.safe", "encode", "value: any", "string?, string?",
     "as cjson.encode; nil, message on failure"},
    {"cjson.safe", "decode", "text: string", "any, string?",
     "as cjson.decode; nil, message on failure"},
    {"lpeg", "match", "pattern: any, subject: string, init?: integer, ...: any", "any",
     "the captures, or the position after the match; nil when it fails"},
    {"lpeg", "P", "value: any", "any",
     "a pattern from a string, count, table, function or boolean"},
    {"lpeg", "R", "...: string", "any", "one character in the ranges (\"az\", \"09\")"},
    {"lpeg", "S", "set: string", "any", "one character of the set"},
    {"lpeg", "V", "name: any", "any", "a non-terminal of a grammar"},
    {"lpeg", "B", "pattern: any", "any", "matches when the text before matches pattern"},
    {"lpeg", "C", "pattern: any", "any", "captures the matched text"},
    {"lpeg", "Carg", "n: integer", "any", "captures the n-th extra argument of match"},
    {"lpeg", "Cb", "name: string", "any", "back capture"},
    {"lpeg", "Cc", "...: any", "any", "captures the values"},
    {"lpeg", "Cf", "pattern: any, fn: function", "any", "folds the captures"},
    {"lpeg", "Cg", "pattern: any, name?: string", "any", "groups the captures"},
    {"lpeg", "Cmt", "pattern: any, fn: function", "any", "match-time capture"},
    {"lpeg", "Cp", "", "any", "captures the position"},
    {"lpeg", "Cs", "pattern: any", "any", "substitution capture"},
    {"lpeg", "Ct", "pattern: any", "any", "captures into a table"},
    {"lpeg", "locale", "t?: table", "table", "patterns of the locale's character classes"},
    {"lpeg", "setmaxstack", "n: integer", "", "backtrack stack limit"},
    {"lpeg", "type", "value: any", "string?", "\"pattern\" for a pattern, else nil"},
    {"lpeg", "version", "", "string", "the library's version"},
    {"socket", "tcp", "", "table?, string?", "a TCP master object"},
    {"socket", "udp", "", "table?, string?", "a UDP object"},
    {"socket", "connect", "address: string, port: integer, locaddr?: string, locport?: integer",
     "table?, string?", "a connected TCP client"},
    {"socket", "bind", "address: string, port: integer, backlog?: integer", "table?, string?",
     "a listening TCP server"},
    {"socket", "gettime", "", "number", "seconds since the epoch, with fractions"},
    {"socket", "sleep", "seconds: number", "", "blocks the thread: not for a running game"},
    {"socket", "select", "recvt?: table, sendt?: table, timeout?: number", "table, table, string?",
     "sockets ready to read and to write"},
    {"socket", "protect", "fn: function", "function", "turns raised errors into nil, message"},
    {"socket", "newtry", "finalizer?: function", "function",
     "an assert that calls finalizer first"},
    {"socket", "skip", "n: integer, ...: any", "any", "the arguments after the first n"},
    {"socket", "tcp4", "", "table?, string?", "a TCP master object for IPv4"},
    {"socket", "tcp6", "", "table?, string?", "a TCP master object for IPv6"},
    {"socket", "udp4", "", "table?, string?", "a UDP object for IPv4"},
    {"socket", "udp6", "", "table?, string?", "a UDP object for IPv6"},
    {"socket", "connect4", "address: string, port: integer", "table?, string?",
     "a connected IPv4 TCP client"},
    {"socket", "connect6", "address: string, port: integer", "table?, string?",
     "a connected IPv6 TCP client"},
    {"socket", "try", "...: any", "any", "the arguments; raises when the first is nil"},
    {"socket", "choose", "table: table", "function", "a dispatcher over the table's functions"},
    {"socket", "sink", "mode: string, sock: table", "function", "an ltn12 sink writing to sock"},
    {"socket", "source", "mode: string, sock: table, length?: integer", "function",
     "an ltn12 source reading from sock"},
    {"pb", "load", "data: string", "boolean, integer", "loads a serialized descriptor set"},
    {"pb", "loadfile", "path: string", "boolean, integer", "loads a descriptor set file"},
    {"pb", "clear", "type?: string", "", "forgets one type, or every type"},
    {"pb", "encode", "type: string, message: table", "string", "the message's wire bytes"},
    {"pb", "decode", "type: string, data: string, target?: table", "table?",
     "the message as a table"},
    {"pb", "types", "", "function", "iterates name, basename, kind of every type"},
    {"pb", "type", "name: string", "string?, string?, string?", "name, basename and kind"},
    {"pb", "fields", "type: string", "function", "iterates the fields of a message type"},
    {"pb", "field", "type: string, field: string|integer", "any",
     "name, number, type, default, label of one field"},
    {"pb", "enum", "type: string, value: string|integer", "integer|string?",
     "an enum value's number from its name, or its name from the number"},
    {"pb", "defaults", "type: string, table?: table", "table", "the type's default values"},
    {"pb", "option", "name: string", "", "sets a decoding or encoding option"},
    {"pb", "hook", "type: string, fn?: function", "function?", "called on each decoded message"},
    {"pb", "encode_hook", "type: string, fn?: function", "function?",
     "called on each message before it encodes"},
    {"pb", "tohex", "data: string", "string", "hex text of bytes"},
    {"pb", "pack", "fmt: string, ...: any", "string",
     "wire bytes of the values by a field-type format"},
    {"pb", "unpack", "data: string, fmt: string, ...: any", "any",
     "the values read from wire bytes by a format"},
    {"pb", "typefmt", "type: string", "string", "the format letter of a field type"},
    {"pb", "state", "state?: any", "any", "the current type database; another one to switch to"},
    {"pb", "fromhex", "hex: string", "string", "bytes of hex text"},
    {"protobuf.c", "register", "data: string", "", "adds a serialized descriptor set"},
    {"protobuf.c", "register_file", "path: string", "", "adds a descriptor set file"},
    {"protobuf.c", "encode", "type: string, message: table", "string", "the message's wire bytes"},
    {"protobuf.c", "decode", "type: string, data: string", "table?", "the message as a table"},
    {"protobuf.c", "default", "type: string", "table", "the type's default values"},
    {"protobuf.c", "enum_id", "enum: string, name: string", "integer?", "an enum value's number"},
    {"protobuf.c", "extract", "message: table", "table", "the message with nested ones decoded"},
};

// The description of module.name; cjson.safe shares cjson's where it has none of its own.
const NativeDoc* FindNativeDoc(std::string_view module, std::string_view name) {
  for (std::string_view m : {module, module == "cjson.safe" ? std::string_view("cjson") : module})
    for (const NativeDoc& d : kNativeDocs)
      if (m == d.module && name == d.name) return &d;
  return nullptr;
}

struct ModuleSpec {
  const char* name;
  const char* doc;
};
constexpr ModuleSpec kModules[] = {
    {"pb", "protocol buffers by type name, from descriptor sets loaded at run time"},
    {"protobuf.c", "protocol buffers through a database of registered descriptor sets"},
    {"struct", "binary packing with format strings"},
    {"cjson", "JSON text to Lua values and back"},
    {"cjson.safe", "cjson returning nil, message instead of raising"},
    {"lpeg", "parsing expression grammars"},
    {"socket", "TCP and UDP sockets (calls block unless a time-out is set)"},
    {"bit", "32-bit integer operations"},
};

// The types of the registered classes that a global must not be listed again for.
std::set<std::string> RegisteredGlobalNames(const lua::ApiListing& listing) {
  std::set<std::string> out;
  for (const auto& t : listing.types) {
    out.insert(t.name);
    if (!t.space.empty()) out.insert(t.space);
  }
  for (const auto& e : listing.enums) {
    out.insert(e.name);
    if (!e.space.empty()) out.insert(e.space);
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(", ", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// "name: type" -> {name, type}; "name?: type" keeps the "?" on the name.
std::pair<std::string, std::string> SplitParam(const std::string& p) {
  const size_t colon = p.find(": ");
  if (colon == std::string::npos) return {p, "any"};
  return {p.substr(0, colon), p.substr(colon + 2)};
}

void CollectModules(lua_State* L, ApiData* out) {
  for (const ModuleSpec& m : kModules) {
    lua_getglobal(L, "require");
    lua_pushstring(L, m.name);
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    ModuleListing& listing = out->modules.emplace_back();
    listing.name = m.name;
    listing.doc = m.doc;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        ModuleEntry& e = listing.entries.emplace_back();
        e.name = lua_tostring(L, -2);
        e.function = lua_isfunction(L, -1);
        if (const NativeDoc* d = FindNativeDoc(m.name, e.name)) {
          e.signature = std::string("(") + d->params + ")";
          if (*d->results) e.signature += std::string(": ") + d->results;
          e.doc = d->doc;
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const ModuleEntry& a, const ModuleEntry& b) { return a.name < b.name; });
  }
}

void CollectGlobals(lua_State* L, ApiData* out) {
  const std::set<std::string> registered = RegisteredGlobalNames(out->listing);
  std::set<std::string> modules;
  for (const auto& m : out->modules) modules.insert(m.name);
  // The standard libraries are the checker's and the editor's own.
  static const std::set<std::string> kStandard = {
      "_G",       "_VERSION", "assert",     "collectgarbage", "coroutine",    "debug",    "dofile",
      "error",    "gcinfo",   "getfenv",    "getmetatable",   "io",           "ipairs",   "jit",
      "load",     "loadfile", "loadstring", "math",           "module",       "newproxy", "next",
      "os",       "package",  "pairs",      "pcall",          "print",        "rawequal", "rawget",
      "rawset",   "require",  "select",     "setfenv",        "setmetatable", "string",   "table",
      "tonumber", "tostring", "type",       "unpack",         "xpcall"};
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string name = lua_tostring(L, -2);
      if (!registered.count(name) && !modules.count(name) && !kStandard.count(name)) {
        GlobalEntry& g = out->globals.emplace_back();
        g.name = name;
        g.type = luaL_typename(L, -1);
        if (lua_istable(L, -1)) {
          lua_pushnil(L);
          while (lua_next(L, -2)) {
            // Its functions; metamethods and internal state are no part of the API.
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1) &&
                std::string_view(lua_tostring(L, -2)).substr(0, 2) != "__")
              g.fields.emplace_back(lua_tostring(L, -2));
            lua_pop(L, 1);
          }
          std::sort(g.fields.begin(), g.fields.end());
        }
      }
    }
    lua_pop(L, 1);
  }
  std::sort(out->globals.begin(), out->globals.end(),
            [](const GlobalEntry& a, const GlobalEntry& b) { return a.name < b.name; });
  static const std::map<std::string, std::string> kDocs = {
      {"Host",
       "`apphost lua` only: steps the clock, reads the log, injects input and SDK events, "
       "restarts the game"},
      {"HostArgs", "the run's --arg key=value pairs (and window=1 in a --window run)"},
      {"IsNull", "IsNull(obj): true for nil and for a destroyed object"},
      {"UpdateBeat", "event raised every frame: UpdateBeat:Add(fn, self), :Remove(fn, self)"},
      {"LateUpdateBeat", "event raised every frame after the updates"},
      {"FixedUpdateBeat", "event raised at every physics step"},
  };
  for (GlobalEntry& g : out->globals)
    if (auto it = kDocs.find(g.name); it != kDocs.end()) g.doc = it->second;
}

struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "apphost-api-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// ---- shared rendering helpers ------------------------------------------------------------------

std::string SignatureText(const lua::ApiSignature& s) {
  std::string out = "(" + Join(s.params, ", ") + ")";
  if (!s.results.empty()) out += " -> " + Join(s.results, ", ");
  return out;
}

// A `_Lua` property: the host calls the function a script sets in it. (The extension methods
// named `..._Lua` take the function as an argument instead.)
bool IsSlot(const lua::ApiMember& m) {
  return !m.calls.empty() || (!m.IsFunction() && m.name.ends_with("_Lua"));
}

std::string KindText(const lua::ApiMember& m) {
  switch (m.kind) {
    case lua::ApiMember::Kind::Method:
      return "method";
    case lua::ApiMember::Kind::StaticFunction:
      return "static function";
    case lua::ApiMember::Kind::Property:
      return m.readOnly ? "read-only property" : "property";
    case lua::ApiMember::Kind::StaticProperty:
      return m.readOnly ? "read-only static property" : "static property";
  }
  return "";
}

const char* kAreas[] = {"Engine objects and components",
                        "UI",
                        "Physics",
                        "Input",
                        "Scenes and assets",
                        "Timers",
                        "Web",
                        "Tweens",
                        "Behaviour trees",
                        "SDK bridges",
                        "Host types"};

// Names the luals and luacheck outputs give a type: its script name, or its full name where two
// types share one.
std::map<std::string, int> NameCounts(const lua::ApiListing& listing) {
  std::map<std::string, int> counts;
  for (const auto& t : listing.types) ++counts[t.name];
  return counts;
}

}  // namespace

std::string AreaOf(const lua::ApiType& t) {
  const std::string& n = t.name;
  const std::string& s = t.source;
  auto has = [&s](const char* part) { return s.find(part) != std::string::npos; };
  if (n == "CountTimerInfo" || n == "TimerExt" || n == "TimerManager") return "Timers";
  if (n.find("Pointer") != std::string::npos || n.find("Drag") != std::string::npos ||
      n == "Input" || n == "AccelerationExt" || n == "EventSystem")
    return "Input";
  if (n.find("Collision") != std::string::npos || n.find("Trigger") != std::string::npos ||
      n.find("Collider") != std::string::npos || n.find("Rigidbody") != std::string::npos ||
      has("physics"))
    return "Physics";
  if (has("/ui_") || has("host/text/")) return "UI";
  if (has("scene_manager") || has("resources_lua") || has("asset_bundle") || has("host/assets/") ||
      has("sprite_lua") || has("texture2d") || has("material_lua") || has("scene_systems"))
    return "Scenes and assets";
  if (has("web_request") || has("www_manager")) return "Web";
  if (has("tween")) return "Tweens";
  if (has("bt_lua") || has("host/behaviortree/")) return "Behaviour trees";
  if (has("sdk_lua") || has("host/bridges/")) return "SDK bridges";
  if (has("platform/lua/engine_lua/") || has("host/extends/") || has("host/presentation/"))
    return "Engine objects and components";
  return "Host types";
}

bool CollectApi(ApiData* out, std::string* error) {
  Scratch scratch;
  if (scratch.path.empty()) {
    *error = "cannot make a scratch folder";
    return false;
  }
  fs::create_directories(fs::path(scratch.path) / "Assets");
  // The host's start-up lines are no part of the output.
  auto quiet = std::make_shared<engine::CaptureSink>();
  engine::Log::SetStderrEnabled(false);
  engine::Log::AddSink(quiet);
  bool ok = false;
  {
    AppFramework::HostRuntime host(
        engine::LaunchProfile::Editor(scratch.path, (fs::path(scratch.path) / "data").string()));
    AppFramework::FirstSceneOptions scene;
    scene.debugMode = true;
    scene.installer = false;
    if (host.StartWithoutMain(scene, error)) {
      AppFramework::LuaManager* manager = AppFramework::LuaManager::Instanse();
      lua::State* state = manager ? manager->state() : nullptr;
      if (state && state->L()) {
        manager->InitStart();
        lua_State* L = state->L();
        PushHostTable(L, &host, quiet.get());
        lua_setglobal(L, "Host");
        out->listing = lua::ListApi(*state);
        CollectModules(L, out);
        CollectGlobals(L, out);
        ok = true;
      } else {
        *error = "no Lua state";
      }
    }
    host.Shutdown();
  }
  engine::Log::RemoveSink(quiet);
  engine::Log::SetStderrEnabled(true);
  return ok;
}

std::vector<std::string> StaleModuleDescriptions(const ApiData& data) {
  std::vector<std::string> out;
  for (const NativeDoc& d : kNativeDocs) {
    bool found = false;
    for (const auto& m : data.modules)
      if (m.name == d.module)
        for (const auto& e : m.entries) found = found || e.name == d.name;
    if (!found) out.push_back(std::string(d.module) + "." + d.name);
  }
  return out;
}

// ---- markdown ----------------------------------------------------------------------------------

std::string RenderMarkdown(const ApiData& data) {
  std::ostringstream md;
  md << "# Lua API reference\n\n"
     << "Every type, member, enum, global and native module a script can reach, listed from the "
        "host's own registrations by `apphost api`. Regenerate this file with "
        "`apphost api -o docs/lua-api.md` (a test fails while it is stale). Editor annotations "
        "and a luacheck standard come from the same listing: see docs/editor-setup.md.\n\n"
     << "Conventions: types are reachable as a global (`GameObject`) and under their namespace "
        "(`Engine.GameObject`); methods are called `obj:Method(...)`, static functions "
        "`Type.Method(...)`; `Type.New(...)` constructs; properties are fields. A `?` marks an "
        "argument that may be left out or nil, or a result that may be nil. Overloads are chosen "
        "by argument count, then Lua types. Every object has `Equals`; `IsNull(obj)` is true "
        "once it is destroyed. Enum values are numbers; an enum indexed by a value gives its "
        "name (`RuntimePlatform[Application.platform]` is `\"LinuxPlayer\"`).\n\n";
  std::map<std::string, std::vector<const lua::ApiType*>> byArea;
  for (const auto& t : data.listing.types) byArea[AreaOf(t)].push_back(&t);
  md << "## Contents\n\n";
  for (const char* area : kAreas)
    if (byArea.count(area)) md << "- " << area << " (" << byArea[area].size() << " types)\n";
  md << "- Callback contracts\n- Enums\n- Globals\n- Native modules\n\n";
  for (const char* area : kAreas) {
    if (!byArea.count(area)) continue;
    md << "## " << area << "\n\n";
    for (const lua::ApiType* t : byArea[area]) {
      md << "### " << t->fullName << "\n\n";
      if (!t->doc.empty()) md << t->doc << ".\n\n";
      std::vector<std::string> facts;
      if (!t->base.empty()) facts.push_back("base `" + t->base + "`");
      if (t->component) facts.push_back("component (`go:AddComponent(" + t->name + ")`)");
      if (!facts.empty()) md << Join(facts, "; ") << ".\n\n";
      for (const auto& c : t->constructors)
        md << "- `" << t->name << ".New" << SignatureText(c) << "`\n";
      if (!t->constructors.empty()) md << "\n";
      if (t->members.empty()) continue;
      md << "| Member | Kind | Type or signature | Notes |\n|---|---|---|---|\n";
      for (const auto& m : t->members) {
        std::string sig;
        if (m.IsFunction()) {
          std::vector<std::string> sigs;
          for (const auto& o : m.overloads) sigs.push_back("`" + SignatureText(o) + "`");
          sig = m.raw ? "(...)" : Join(sigs, "<br>");
        } else {
          sig = "`" + m.type + "`";
        }
        std::string notes = m.doc;
        if (IsSlot(m))
          notes += std::string(notes.empty() ? "" : "; ") + "called with (" + m.calls + ")";
        md << "| `" << m.name << "` | " << KindText(m) << " | " << sig << " | " << notes << " |\n";
      }
      md << "\n";
    }
  }

  md << "## Callback contracts\n\n"
     << "The host calls these Lua functions; a script sets them and the host calls them on the "
        "main thread, in a protected call whose error is logged with its traceback.\n\n"
     << "| Type | Set | Called with | When |\n|---|---|---|---|\n";
  for (const auto& t : data.listing.types)
    for (const auto& m : t.members)
      if (IsSlot(m))
        md << "| " << t.name << " | `" << m.name << "` | (" << m.calls << ") | " << m.doc << " |\n";
  md << "\n`LuaAction` and `LuaConditional` require the module named by `ScriptPath` and call its "
        "functions by name with the task first: ";
  std::vector<std::string> hooks;
  for (const char* h : AppFramework::kLuaTaskHookNames) hooks.push_back(std::string("`") + h + "`");
  md << Join(hooks, ", ")
     << " (`OnUpdate` returns a `TaskStatus`; `OnPause` gets the paused flag; the contact hooks "
        "the contact).\n\n"
     << "The frame-loop events `UpdateBeat`, `LateUpdateBeat` and `FixedUpdateBeat` call what "
        "was added with `:Add(fn, self)` every frame (fixed step), as `fn(self)`.\n\n";

  md << "## Enums\n\n";
  for (const auto& e : data.listing.enums) {
    md << "- `" << e.fullName << "`" << (e.doc.empty() ? "" : ": " + e.doc) << ": ";
    std::vector<std::string> values;
    for (const auto& [name, value] : e.values) {
      std::ostringstream v;
      v << name << " = " << value;
      values.push_back(v.str());
    }
    md << Join(values, ", ") << "\n";
  }
  md << "\n## Globals\n\n";
  for (const auto& g : data.globals) {
    md << "- `" << g.name << "` (" << g.type << ")" << (g.doc.empty() ? "" : ": " + g.doc);
    if (!g.fields.empty()) md << "; fields " << Join(g.fields, ", ");
    md << "\n";
  }
  md << "\n## Native modules\n\n";
  for (const auto& m : data.modules) {
    md << "### " << m.name << "\n\n" << m.doc << " (`require(\"" << m.name << "\")`).\n\n";
    md << "| Name | Signature | Notes |\n|---|---|---|\n";
    for (const auto& e : m.entries)
      md << "| `" << e.name << "` | "
         << (e.function ? (e.signature.empty() ? "(...)" : "`" + e.signature + "`") : "field")
         << " | " << e.doc << " |\n";
    md << "\n";
  }
  return md.str();
}

// ---- json --------------------------------------------------------------------------------------

std::string RenderJson(const ApiData& data) {
  using nlohmann::ordered_json;
  auto sig = [](const lua::ApiSignature& s) {
    return ordered_json{{"params", s.params}, {"results", s.results}};
  };
  ordered_json types = ordered_json::array();
  for (const auto& t : data.listing.types) {
    ordered_json jt{{"name", t.name},     {"namespace", t.space},    {"fullName", t.fullName},
                    {"base", t.base},     {"area", AreaOf(t)},       {"doc", t.doc},
                    {"source", t.source}, {"component", t.component}};
    ordered_json ctors = ordered_json::array();
    for (const auto& c : t.constructors) ctors.push_back(sig(c));
    jt["constructors"] = ctors;
    ordered_json members = ordered_json::array();
    for (const auto& m : t.members) {
      ordered_json jm{{"name", m.name}, {"kind", KindText(m)}, {"static", m.IsStatic()}};
      if (m.IsFunction()) {
        ordered_json overloads = ordered_json::array();
        for (const auto& o : m.overloads) overloads.push_back(sig(o));
        jm["overloads"] = overloads;
        jm["raw"] = m.raw;
      } else {
        jm["type"] = m.type;
        jm["readOnly"] = m.readOnly;
      }
      if (!m.doc.empty()) jm["doc"] = m.doc;
      if (IsSlot(m)) jm["calls"] = m.calls;
      members.push_back(jm);
    }
    jt["members"] = members;
    types.push_back(jt);
  }
  ordered_json enums = ordered_json::array();
  for (const auto& e : data.listing.enums) {
    ordered_json values = ordered_json::object();
    for (const auto& [name, value] : e.values) values[name] = value;
    enums.push_back({{"name", e.name},
                     {"namespace", e.space},
                     {"fullName", e.fullName},
                     {"doc", e.doc},
                     {"source", e.source},
                     {"values", values}});
  }
  ordered_json globals = ordered_json::array();
  for (const auto& g : data.globals)
    globals.push_back({{"name", g.name}, {"type", g.type}, {"fields", g.fields}, {"doc", g.doc}});
  ordered_json modules = ordered_json::array();
  for (const auto& m : data.modules) {
    ordered_json entries = ordered_json::array();
    for (const auto& e : m.entries)
      entries.push_back(
          {{"name", e.name}, {"function", e.function}, {"signature", e.signature}, {"doc", e.doc}});
    modules.push_back({{"name", m.name}, {"doc", m.doc}, {"entries", entries}});
  }
  ordered_json root{{"types", types}, {"enums", enums}, {"globals", globals}, {"modules", modules}};
  return root.dump(1) + "\n";
}

// ---- luals -------------------------------------------------------------------------------------

namespace {

// A Lua type as the language server writes it.
std::string LsType(const std::string& t) {
  if (t == "table|string") return "table|string";
  return t;
}

std::string LsName(const lua::ApiType& t, const std::map<std::string, int>& counts) {
  auto it = counts.find(t.name);
  return it != counts.end() && it->second > 1 ? t.fullName : t.name;
}

// "placementId: string, info: CallbackInfo" -> "fun(placementId: string, info: CallbackInfo)"
std::string LsCallback(const std::string& calls) {
  return "fun(" + calls + ")";
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  static const std::set<std::string> kKeywords = {
      "and", "break",    "do",     "else", "elseif", "end",   "false",
      "for", "function", "if",     "in",   "local",  "nil",   "not",
      "or",  "repeat",   "return", "then", "true",   "until", "while"};
  return !kKeywords.count(s);
}

void LsFunction(std::ostringstream& ls, const std::string& owner, const std::string& name,
                bool isMethod, const std::vector<lua::ApiSignature>& overloads, bool raw,
                const std::string& doc) {
  if (!doc.empty()) ls << "---" << doc << "\n";
  std::vector<std::string> params;
  if (raw || overloads.empty()) {
    ls << "---@param ... any\n---@return any\n";
    params.push_back("...");
  } else {
    const lua::ApiSignature& first = overloads.front();
    for (size_t i = 0; i < first.params.size(); ++i) {
      std::string type = first.params[i];
      std::string pname = "p" + std::to_string(i + 1);
      if (type.ends_with("?")) {
        type.pop_back();
        pname += "?";
      }
      ls << "---@param " << pname << " " << LsType(type) << "\n";
      params.push_back("p" + std::to_string(i + 1));
    }
    for (const auto& r : first.results) ls << "---@return " << LsType(r) << "\n";
    for (size_t k = 1; k < overloads.size(); ++k) {
      std::vector<std::string> ps;
      for (size_t i = 0; i < overloads[k].params.size(); ++i) {
        std::string type = overloads[k].params[i];
        std::string pname = "p" + std::to_string(i + 1);
        if (type.ends_with("?")) {
          type.pop_back();
          pname += "?";
        }
        ps.push_back(pname + ": " + LsType(type));
      }
      if (isMethod) ps.insert(ps.begin(), "self: " + owner);
      ls << "---@overload fun(" << Join(ps, ", ") << ")";
      if (!overloads[k].results.empty()) ls << ": " << Join(overloads[k].results, ", ");
      ls << "\n";
    }
  }
  if (IsIdentifier(name))
    ls << "function " << owner << (isMethod ? ":" : ".") << name << "(" << Join(params, ", ")
       << ") end\n\n";
  else
    ls << owner << "[\"" << name << "\"] = function(" << Join(params, ", ") << ") end\n\n";
}

}  // namespace

std::string RenderLuaLs(const ApiData& data) {
  std::ostringstream ls;
  ls << "---@meta\n-- Generated by `apphost api --format luals`; do not edit. Annotations of the "
        "host's script API for the Lua language server (point workspace.library at this "
        "file's folder).\n\n";
  // Value types are Lua tables made by the base scripts.
  for (int k = 0; k < static_cast<int>(lua::ValueKind::Count); ++k) {
    const auto kind = static_cast<lua::ValueKind>(k);
    int count = 0;
    const char* const* fields = lua::detail::ValueFieldNames(kind, &count);
    ls << "---@class " << lua::ValueKindName(kind) << "\n";
    for (int i = 0; i < count; ++i) ls << "---@field " << fields[i] << " number\n";
    ls << lua::ValueKindName(kind) << " = {}\n\n";
  }
  const auto counts = NameCounts(data.listing);
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> spaces;
  for (const auto& t : data.listing.types) {
    const std::string name = LsName(t, counts);
    if (!t.doc.empty()) ls << "---" << t.doc << "\n";
    ls << "---@class " << name;
    if (!t.base.empty()) {
      const lua::ApiType* base = nullptr;
      for (const auto& b : data.listing.types)
        if (b.name == t.base) base = &b;
      ls << ": " << (base ? LsName(*base, counts) : t.base);
    }
    ls << "\n";
    for (const auto& m : t.members) {
      if (m.IsFunction() || !IsIdentifier(m.name)) continue;
      std::string type = m.type;
      if (IsSlot(m)) type = LsCallback(m.calls) + "|nil";
      ls << "---@field " << m.name << " " << LsType(type);
      std::string note = m.readOnly ? "read-only" : "";
      if (m.IsStatic()) note += std::string(note.empty() ? "" : ", ") + "static";
      if (!m.doc.empty()) note += std::string(note.empty() ? "" : "; ") + m.doc;
      if (!note.empty()) ls << " " << note;
      ls << "\n";
    }
    // A dotted name is a field of its namespace table, declared below.
    if (name.find('.') == std::string::npos)
      ls << name << " = {}\n\n";
    else
      ls << "local "
         << "_" << t.space << "_" << t.name << " = {}\n\n";
    const std::string owner =
        name.find('.') == std::string::npos ? name : "_" + t.space + "_" + t.name;
    if (!t.constructors.empty()) {
      std::vector<lua::ApiSignature> ctors = t.constructors;
      for (auto& c : ctors)
        if (c.results.empty() || c.results.front() == "any") c.results = {name};
      LsFunction(ls, owner, "New", false, ctors, false, "");
    }
    for (const auto& m : t.members)
      if (m.IsFunction())
        LsFunction(ls, owner, m.name, m.kind == lua::ApiMember::Kind::Method, m.overloads, m.raw,
                   m.doc);
    if (!t.space.empty()) spaces[t.space].emplace_back(t.name, owner);
  }
  for (const auto& e : data.listing.enums) {
    if (!e.doc.empty()) ls << "---" << e.doc << "\n";
    ls << "---@enum " << e.name << "\n" << e.name << " = {\n";
    for (const auto& [name, value] : e.values) {
      std::ostringstream v;
      v << value;
      ls << "  " << (IsIdentifier(name) ? name : "[\"" + name + "\"]") << " = " << v.str() << ",\n";
    }
    ls << "}\n\n";
    if (!e.space.empty()) spaces[e.space].emplace_back(e.name, e.name);
  }
  for (const auto& [space, members] : spaces) {
    ls << space << " = {\n";
    for (const auto& [name, value] : members) ls << "  " << name << " = " << value << ",\n";
    ls << "}\n\n";
  }
  for (const auto& g : data.globals) {
    if (!g.doc.empty()) ls << "---" << g.doc << "\n";
    if (g.type == "function") {
      ls << "---@param ... any\n---@return any\nfunction " << g.name << "(...) end\n\n";
    } else if (g.type == "table") {
      // Its fields are its functions (see CollectGlobals); their arguments are not known.
      ls << g.name << " = {}\n\n";
      for (const auto& f : g.fields)
        if (IsIdentifier(f))
          ls << "---@param ... any\n---@return any\nfunction " << g.name << "." << f
             << "(...) end\n\n";
    } else {
      ls << "---@type "
         << (g.type == "number"   ? "number"
             : g.type == "string" ? "string"
                                  : "any")
         << "\n"
         << g.name << " = nil\n\n";
    }
  }
  for (const auto& m : data.modules) {
    std::string var = m.name;
    for (char& c : var)
      if (c == '.') c = '_';
    ls << "---" << m.doc << "\n---@class " << var << "_module\n";
    for (const auto& e : m.entries)
      if (!e.function && IsIdentifier(e.name)) ls << "---@field " << e.name << " any\n";
    ls << "local " << var << " = {}\n\n";
    for (const auto& e : m.entries) {
      if (!e.function) continue;
      const NativeDoc* d = FindNativeDoc(m.name, e.name);
      if (!d) {
        LsFunction(ls, var, e.name, false, {}, true, "");
        continue;
      }
      ls << "---" << d->doc << "\n";
      std::vector<std::string> names;
      for (const std::string& p : SplitList(d->params)) {
        auto [pname, type] = SplitParam(p);
        ls << "---@param " << pname << " " << type << "\n";
        if (pname.ends_with("?")) pname.pop_back();
        names.push_back(pname);
      }
      for (const std::string& r : SplitList(d->results)) ls << "---@return " << r << "\n";
      ls << "function " << var
         << (IsIdentifier(e.name) ? "." + e.name : "[\"" + e.name + "\"] = function") << "("
         << Join(names, ", ") << ") end\n\n";
    }
    // Globals where the host opens them so; every one through require.
    if (m.name == "pb" || m.name == "struct" || m.name == "lpeg" || m.name == "bit")
      ls << m.name << " = " << var << "\n";
    ls << "package.loaded[\"" << m.name << "\"] = " << var << "\n\n";
  }
  return ls.str();
}

// ---- luacheck ----------------------------------------------------------------------------------

namespace {

std::string LuaString(const std::string& s) {
  return "\"" + s + "\"";
}

std::string FieldKey(const std::string& s) {
  return IsIdentifier(s) ? s : "[" + LuaString(s) + "]";
}

bool IsScalar(std::string type) {
  if (type.ends_with("?")) type.pop_back();
  return type == "number" || type == "integer" || type == "string" || type == "boolean";
}

// The fields a class table reaches: static functions and properties, methods (callable as
// Type.Method(obj, ...)), inherited ones, constructors. Read-write statics are writable.
void ClassFields(const ApiData& data, const lua::ApiType& t,
                 std::map<std::string, std::string>* fields) {
  for (const lua::ApiType* c = &t; c;) {
    if (!c->constructors.empty()) fields->emplace("New", "{}");
    for (const auto& m : c->members) {
      if (m.kind == lua::ApiMember::Kind::Property) continue;
      if (m.kind != lua::ApiMember::Kind::StaticProperty)
        fields->emplace(m.name, "{}");
      else
        // A read-only number or text stays so (its string methods may be read); an object's
        // members are not known to the checker, so any field of it may be read and set
        // (`Type.Instanse.x = ...`).
        fields->emplace(m.name, m.readOnly && IsScalar(m.type)
                                    ? "{ other_fields = true }"  // string methods
                                    : "{ read_only = false, other_fields = true }");
    }
    const lua::ApiType* base = nullptr;
    if (!c->base.empty())
      for (const auto& b : data.listing.types)
        if (b.name == c->base) base = &b;
    c = base;
  }
}

void WriteClassFields(std::ostringstream& out, const ApiData& data, const lua::ApiType& t,
                      const std::string& indent) {
  std::map<std::string, std::string> fields;
  ClassFields(data, t, &fields);
  out << "{ fields = {\n";
  for (const auto& [name, definition] : fields)
    out << indent << "  " << FieldKey(name) << " = " << definition << ",\n";
  out << indent << "} }";
}

}  // namespace

std::string RenderLuacheck(const ApiData& data) {
  std::ostringstream out;
  out << "-- Generated by `apphost api --format luacheck`; do not edit. The host's globals and "
         "the\n"
         "-- fields of its types as a luacheck standard. A project's .luacheckrc uses it with\n"
         "--   stds.apphost = dofile(\"apphost.luacheck.lua\")\n"
         "--   std = \"luajit+apphost\"\n"
         "-- and luacheck then flags misspelt members of host types (GameObject.Fnd).\n"
         "return {\n  read_globals = {\n";
  std::map<std::string, std::vector<const lua::ApiType*>> spaces;
  std::map<std::string, std::vector<const lua::ApiEnum*>> enumSpaces;
  std::set<std::string> written;
  std::map<std::string, const lua::ApiType*> byGlobal;
  // The global of a name is the type registered last under it, as in the state.
  for (const auto& t : data.listing.types) byGlobal[t.name] = &t;
  for (const auto& t : data.listing.types)
    if (!t.space.empty()) spaces[t.space].push_back(&t);
  for (const auto& e : data.listing.enums)
    if (!e.space.empty()) enumSpaces[e.space].push_back(&e);
  auto enumFields = [](const lua::ApiEnum& e) {
    std::string s = "{ fields = {";
    for (const auto& [name, value] : e.values) s += " " + FieldKey(name) + " = {},";
    return s + " } }";
  };
  for (const auto& [name, t] : byGlobal) {
    out << "    " << FieldKey(name) << " = ";
    WriteClassFields(out, data, *t, "    ");
    out << ",\n";
    written.insert(name);
  }
  for (const auto& e : data.listing.enums)
    if (written.insert(e.name).second)
      out << "    " << FieldKey(e.name) << " = " << enumFields(e) << ",\n";
  std::set<std::string> spaceNames;
  for (const auto& [s, v] : spaces) spaceNames.insert(s);
  for (const auto& [s, v] : enumSpaces) spaceNames.insert(s);
  for (const std::string& space : spaceNames) {
    out << "    " << FieldKey(space) << " = { fields = {\n";
    for (const lua::ApiType* t : spaces[space]) {
      out << "      " << FieldKey(t->name) << " = ";
      WriteClassFields(out, data, *t, "      ");
      out << ",\n";
    }
    for (const lua::ApiEnum* e : enumSpaces[space])
      out << "      " << FieldKey(e->name) << " = " << enumFields(*e) << ",\n";
    out << "    } },\n";
    written.insert(space);
  }
  for (const auto& m : data.modules) {
    // Only the ones opened as globals; the rest are reached through require.
    if (m.name != "pb" && m.name != "struct" && m.name != "lpeg" && m.name != "bit") continue;
    if (!written.insert(m.name).second) continue;
    out << "    " << FieldKey(m.name) << " = { fields = {";
    for (const auto& e : m.entries) out << " " << FieldKey(e.name) << " = {},";
    out << " } },\n";
  }
  for (const auto& g : data.globals) {
    if (!written.insert(g.name).second) continue;
    // Tables of the base scripts and the host gain fields at run time (value-type helpers).
    out << "    " << FieldKey(g.name) << " = { other_fields = true },\n";
  }
  out << "    [\"protobuf.c\"] = { other_fields = true },\n";
  out << "  },\n}\n";
  return out.str();
}

bool RenderApi(const ApiData& data, std::string_view format, std::string* out) {
  if (format == "markdown")
    *out = RenderMarkdown(data);
  else if (format == "json")
    *out = RenderJson(data);
  else if (format == "luals")
    *out = RenderLuaLs(data);
  else if (format == "luacheck")
    *out = RenderLuacheck(data);
  else
    return false;
  return true;
}

namespace {

bool WriteText(const fs::path& path, const std::string& text, bool keepExisting) {
  std::error_code ec;
  if (keepExisting && fs::exists(path, ec)) return true;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) std::cerr << "apphost: api: cannot write " << path.string() << "\n";
  return static_cast<bool>(file);
}

// The files an editor and luacheck read, in the game folder; the project's own settings files
// are written only where there are none.
int WriteGameFiles(const ApiData& data, const std::string& game) {
  const fs::path dir = game;
  const bool ok =
      WriteText(dir / ".apphost/apphost.lua", RenderLuaLs(data), false) &&
      WriteText(dir / "apphost.luacheck.lua", RenderLuacheck(data), false) &&
      WriteText(dir / ".luarc.json",
                "{\n  \"runtime.version\": \"LuaJIT\",\n  \"workspace.library\": "
                "[\".apphost\"]\n}\n",
                true) &&
      WriteText(dir / ".luacheckrc",
                "stds.apphost = dofile(\"apphost.luacheck.lua\")\nstd = \"luajit+apphost\"\n"
                "exclude_files = {\"apphost.luacheck.lua\", \".apphost/\"}\n",
                true);
  if (ok)
    std::cerr << "apphost: api: wrote .apphost/apphost.lua and apphost.luacheck.lua into " << game
              << "\n";
  return ok ? 0 : 1;
}

}  // namespace

int Api(const ApiOptions& options) {
  ApiData data;
  std::string error;
  if (!CollectApi(&data, &error)) {
    std::cerr << "apphost: api: " << error << "\n";
    return 1;
  }
  // A description of a function the module no longer has is stale: say so (a test watches).
  for (const std::string& name : StaleModuleDescriptions(data))
    std::cerr << "apphost: api: " << name << " is described but the module has no such entry\n";
  if (!options.game.empty()) return WriteGameFiles(data, options.game);
  std::string text;
  if (!RenderApi(data, options.format, &text)) {
    std::cerr << "apphost: api: unknown format " << options.format
              << " (markdown, json, luals or luacheck)\n";
    return 2;
  }
  if (options.output.empty()) {
    std::cout << text;
    return 0;
  }
  std::ofstream file(options.output, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "apphost: api: cannot write " << options.output << "\n";
    return 1;
  }
  return 0;
}

}  // namespace apphost
