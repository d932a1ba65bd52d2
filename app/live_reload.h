// Live reload for development runs (`apphost run --debug --watch`): the project's Assets folder
// is watched with inotify, and between frames a changed Lua module is run again with its new
// functions put into the module table the game already holds (docs/developer-loop.md has the
// rule), a changed scene or prefab reloads the active scene. A reload that fails keeps the old
// code and reports the error as a Lua error (the log, the error screen).
#pragma once

#include <lua.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace apphost {

class LiveReload {
 public:
  // Watches every folder below `assets`; false, with the reason, when inotify refuses.
  bool Open(const std::string& assets, std::string* error);
  ~LiveReload();

  // Applies what changed since the last call to the game running in L. Main thread, between
  // frames.
  void Apply(lua_State* L);
  // True when a file that Apply would act on (a Lua module, a scene or prefab, a file assets
  // were made from) has changed since then: the error screen goes on with the game to apply it.
  bool Poll();

  // Runs the module `name` again from `source` (named `chunk`) into its table: true when it was
  // reloaded; false, logged as a Lua error, when it failed (the old code stays).
  static bool ReloadModule(lua_State* L, const std::string& name, const std::string& source,
                           const std::string& chunk);

 private:
  void Watch(const std::string& dir);
  void Drain();
  std::vector<std::string> TakeChanges();

  int fd_ = -1;
  std::set<std::string> pending_;  // changed files not applied yet
  std::string assets_;
  std::map<int, std::string> dirs_;  // watch descriptor -> folder
};

}  // namespace apphost
