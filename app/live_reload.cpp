/*
 * Turns file changes reported by inotify into updates of a running game. Drain reads the events
 * and gathers changed paths in pending_, which Poll only looks at and Apply empties through
 * TakeChanges. Apply then sorts each path by its place and ending: a loaded Lua module goes
 * through ReloadModule, a scene or prefab asks for one scene load at the end, and other files go
 * to the engine's asset files. Open has to succeed first; without its descriptor Poll and Apply do
 * nothing.
 */
#include "app/live_reload.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/engine/assets/asset_files.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/lua/state.h"

namespace fs = std::filesystem;

namespace apphost {
namespace {

// Runs the new chunk, then moves its functions into the tables the game holds: a function in the
// new module replaces the one of the same key, in the module table and in the tables both
// versions keep under the same key (classes, sub-tables); other values (the game's state) stay
// as they are, and keys only the new version has are added. The new functions' upvalues that held
// a new table hold the game's one instead. Then module.__reload(module) runs.
constexpr const char* kReloadScript = R"lua(
local loadstring, type, pairs, xpcall = loadstring, type, pairs, xpcall
local debugTraceback = debug.traceback
-- The module's own frames: the reload's frames below them are noise to the developer.
local function traceback(e)
  local tb = debugTraceback(e, 2)
  return (tb:gsub("\n[^\n]*apphost reload[^\n]*", ""):gsub("\n%s*%[C%]: in function 'xpcall'", ""))
end
local getupvalue, setupvalue = debug.getupvalue, debug.setupvalue
local function merge(old, new, kept, placed)
  if kept[new] then return end
  kept[new] = old
  for k, v in pairs(new) do
    local o = rawget(old, k)
    if type(v) == "function" or o == nil then
      rawset(old, k, v)
      if type(v) == "function" then placed[#placed + 1] = v end
    elseif type(v) == "table" and type(o) == "table" and o ~= v then
      merge(o, v, kept, placed)
    end
  end
end
return function(name, source, chunk)
  local fn, err = loadstring(source, chunk)
  if not fn then return false, err end
  local ok, new = xpcall(function() return fn(name) end, traceback)
  if not ok then return false, new end
  local old = package.loaded[name]
  if type(old) == "table" and type(new) == "table" then
    local kept, placed = {}, {}
    merge(old, new, kept, placed)
    -- The new functions see the tables the game holds where they saw the new ones ("M").
    for _, f in pairs(placed) do
      for i = 1, 255 do
        local up, value = getupvalue(f, i)
        if not up then break end
        if type(value) == "table" and kept[value] then setupvalue(f, i, kept[value]) end
      end
    end
  else
    old = new == nil and true or new
  end
  package.loaded[name] = old
  if type(old) == "table" and type(rawget(old, "__reload")) == "function" then
    local hooked, why = xpcall(function() old.__reload(old) end, traceback)
    if not hooked then return false, why end
  end
  return true
end
)lua";

// Only the address matters: it is a registry key that no other code can produce by accident, so
// the value is not set or read.
char kReloadKey;

// The registry's _LOADED is the same table as package.loaded, so this asks whether require has
// already stored a value for the module. Both pushed values are popped, leaving the stack as it
// was.
bool IsLoaded(lua_State* L, const std::string& module) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, module.c_str());
  const bool loaded = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return loaded;
}

// Every graphic draws itself anew: a texture, sprite or font it shows may have changed.
void RedrawGraphics() {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return;
  for (const auto& scene : engine->scenes())
    for (engine::GameObject* root : scene->GetRootGameObjects())
      for (engine::UI::Graphic* g : root->GetComponentsInChildren<engine::UI::Graphic>(true))
        g->SetAllDirty();
}

// A texture, font or data file the game made assets from: read again into those assets.
void ReloadAssetFile(const std::string& path, const std::string& shown) {
  // On an error the assets keep their old content, and the failure is logged as a Lua error.
  const engine::AssetFiles::Reloaded r = engine::AssetFiles::Reload(path, shown);
  if (!r.error.empty()) {
    lua::LogLuaError("reloading " + shown + " failed, the old one stays: " + r.error);
    return;
  }
  // No asset was refreshed from this file, so there is nothing to log or redraw.
  if (r.total() == 0) return;
  std::string what;
  // Builds the list for the log, skipping kinds with a zero count: one texture and two sprites
  // give "1 texture, 2 sprites".
  auto add = [&what](int n, const char* one, const char* many) {
    if (n == 0) return;
    what += (what.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
  };
  add(r.textures, "texture", "textures");
  add(r.sprites, "sprite", "sprites");
  add(r.fonts, "font", "fonts");
  add(r.texts, "text asset", "text assets");
  add(r.data, "data asset", "data assets");
  engine::Log::Info("apphost: reloaded " + shown + " in place (" + what + ")");
  RedrawGraphics();
}

}  // namespace

// An inotify watch covers a single folder, not what lies below it, so the root and each folder
// found in the walk get their own. The root is watched before the walk starts, so a folder created
// directly in it meanwhile is reported as an event.
bool LiveReload::Open(const std::string& assets, std::string* error) {
  assets_ = assets;
  // Non-blocking, so that Drain's read returns at once when no event is queued instead of stopping
  // the frame. Close-on-exec keeps the descriptor out of programs the process starts.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    *error = std::string("--watch: inotify: ") + std::strerror(errno);
    return false;
  }
  Watch(assets);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(assets, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec)) Watch(it->path().string());
  return true;
}

LiveReload::~LiveReload() {
  // Closing the descriptor also removes its watches, so dirs_ needs no cleanup of its own.
  if (fd_ >= 0) ::close(fd_);
}

void LiveReload::Watch(const std::string& dir) {
  // The kernel returns the same descriptor for a folder that is already watched, so watching a
  // renamed folder again replaces its old path in dirs_. A folder that cannot be watched is left
  // out and the others go on working.
  const int wd =
      ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR);
  if (wd >= 0) dirs_[wd] = dir;
}

// Adds to pending_ without clearing it, so changes seen by several Poll calls pile up until
// TakeChanges. As a set it keeps one entry for a file saved many times.
void LiveReload::Drain() {
  std::set<std::string>& changed = pending_;
  // The bytes are read as inotify_event structures below, so the buffer needs that type's
  // alignment.
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // An empty queue makes the non-blocking read return -1, which is the usual way out of the
    // loop.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length: a 16-byte header, then the name padded with zeros. For "a.lua" len
      // is 16, so the next record starts 32 bytes on. The step is taken before the checks so that
      // a continue cannot read the same record again.
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      auto dir = dirs_.find(ev->wd);
      // Events about the watched folder itself carry no name, and a queue overflow comes with
      // descriptor -1, which is not in dirs_.
      if (dir == dirs_.end() || ev->len == 0) continue;
      const std::string path = dir->second + "/" + ev->name;
      if (ev->mask & IN_ISDIR) {
        // A folder that appears during the run gets a watch of its own; folders are not reported
        // as changes themselves.
        if (ev->mask & (IN_CREATE | IN_MOVED_TO)) Watch(path);
        continue;
      }
      // A file created empty is written next: its close says when.
      if (ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) changed.insert(path);
    }
  }
}

// Hands the changes over and forgets them, so each is applied once. The set's order makes the
// paths come out sorted.
std::vector<std::string> LiveReload::TakeChanges() {
  Drain();
  std::vector<std::string> changed(pending_.begin(), pending_.end());
  pending_.clear();
  return changed;
}

bool LiveReload::Poll() {
  if (fd_ < 0) return false;
  // pending_ stays filled after this call, so the Apply that follows still finds the files that
  // made Poll return true.
  Drain();
  const std::string luaDir = assets_ + "/GameRes/Lua/";
  for (const std::string& path : pending_)
    if ((path.starts_with(luaDir) && path.ends_with(".lua")) || path.ends_with(".scene") ||
        path.ends_with(".prefab") || engine::AssetFiles::Knows(path))
      return true;
  return false;
}

bool LiveReload::ReloadModule(lua_State* L, const std::string& name, const std::string& source,
                              const std::string& chunk) {
  lua::State* state = lua::State::From(L);
  if (!state) return false;
  // The compiled reload function is kept in the registry, so kReloadScript is loaded only on the
  // first reload in a Lua state.
  lua_pushlightuserdata(L, &kReloadKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kReloadScript, std::strlen(kReloadScript), "=apphost reload") != 0 ||
        !state->ProtectedCall(0, 1))
      return false;
    // Stores a copy under the key and leaves the function itself on the stack, where the call
    // below needs it beneath its three arguments.
    lua_pushlightuserdata(L, &kReloadKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlstring(L, source.data(), source.size());
  lua_pushlstring(L, chunk.data(), chunk.size());
  // Asks for two results, success and message. A plain "return true" in the script is filled up
  // with nil, so the pop of two below fits both outcomes.
  if (!state->ProtectedCall(3, 2)) return false;
  const bool ok = lua_toboolean(L, -2) != 0;
  if (!ok) {
    const char* why = lua_tostring(L, -1);
    // substr(1) drops the leading "@" that marks a chunk name as a file name in Lua. The message
    // is read before the pop, while the stack still keeps its string alive.
    lua::LogLuaError(std::string("reloading ") + chunk.substr(1) +
                     " failed, the old code stays: " + (why ? why : "(no message)"));
  }
  lua_pop(L, 2);
  return ok;
}

void LiveReload::Apply(lua_State* L) {
  if (fd_ < 0 || !L) return;
  const std::string luaDir = assets_ + "/GameRes/Lua/";
  bool reloadScene = false;
  // Works on a list already taken out of pending_, so files that change during the loop wait for
  // the next call.
  for (const std::string& path : TakeChanges()) {
    // Swaps the watched folder's own path for "Assets/". With assets_ "/g/Assets", the file
    // "/g/Assets/GameRes/Lua/ui/Shop.lua" is shown as "Assets/GameRes/Lua/ui/Shop.lua".
    const std::string shown = "Assets/" + path.substr(assets_.size() + 1);
    if (path.compare(0, luaDir.size(), luaDir) == 0 && path.ends_with(".lua")) {
      // Cuts the folder in front and the four characters of ".lua", then turns slashes into dots:
      // "ui/Shop.lua" becomes "ui.Shop". It must match the key in package.loaded, or IsLoaded
      // skips the file.
      std::string name = path.substr(luaDir.size(), path.size() - luaDir.size() - 4);
      std::replace(name.begin(), name.end(), '/', '.');
      if (name == "Main") {
        engine::Log::Info("apphost: " + shown + " changed; F5 restarts the game with it");
        continue;
      }
      // A module the game has not required yet is read when it does.
      if (!IsLoaded(L, name)) continue;
      std::string source, error;
      if (!engine::ReadWholeFile(path, &source, &error)) {
        engine::Log::Warning("apphost: cannot reload " + shown + ": " + error);
        continue;
      }
      if (ReloadModule(L, name, source, "@" + shown))
        engine::Log::Info("apphost: reloaded " + shown);
    } else if (path.ends_with(".scene") || path.ends_with(".prefab")) {
      // Only noted here, so that several changed scenes and prefabs cause one load, requested
      // after the changed modules and assets have been handled.
      reloadScene = true;
    } else {
      ReloadAssetFile(path, shown);
    }
  }
  if (reloadScene) {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    // The path is built before active is tested, hence the empty name for a null scene. A scene
    // named "Shop" must exist as Scenes/Shop.scene to be loaded again.
    const fs::path file =
        fs::path(assets_) / "Scenes" / ((active ? active->name() : "") + ".scene");
    std::error_code ec;
    if (active && fs::is_regular_file(file, ec)) {
      engine::Log::Info("apphost: reloading the scene " + active->name());
      engine::SceneManager::LoadScene(active->name());
    } else {
      engine::Log::Info(
          "apphost: a scene or prefab changed; the active scene is not a scene "
          "file, F5 restarts the game with it");
    }
  }
}

}  // namespace apphost
