#pragma once

#include <string>
#include <vector>

struct lua_State;
namespace AppFramework {
class HostRuntime;
}
namespace engine {
class CaptureSink;
}
#include "app/frame_profiler.h"

namespace apphost {

struct RunOptions {
  std::string game;
  std::string platform = "linux";
  std::string dataDir;
  std::string packageDir;  // where packages are built; a cache folder when empty
  int frames = 0;
  double seconds = 0;
  int fps = 60;
  std::string screenshot;
  std::vector<std::string> screenshotsAt;  // "N:FILE": frame N (counted as --frames counts)
  bool manualClock = false;  // headless: each frame 1/fps of game time, fixed seed and calendar
  bool debug = false;        // development mode: Lua sources straight from the project
  bool release = false;      // packaged mode (the default except for the editor profile)
  std::vector<std::string> args;  // key=value
  double splashSeconds = 1.0;     // the logo's time on screen at the first start
  std::string device;             // device profile: location and ad units (JSON)
  bool platformGiven = false;     // --platform was on the command line
  bool window = false;            // play in a desktop window
  std::string size;               // WIDTHxHEIGHT: the screen's size instead of the profile's
  int maxTextureSize = 8192;      // textures wider or taller are refused
  std::string record;             // write the session's events and frame times to this file
  std::string replay;             // run headless from this recording
  bool strict = false;            // the first Lua error ends the run with a failing exit
  double luaTimeout = -1;         // seconds Lua may run without returning; < 0: the mode's default
  bool watch = false;             // development mode: reload changed Lua, scenes and prefabs
  ProfileOptions profile;         // --profile, --profile-frames, --stats
  bool profileOverlay = false;    // --window: the on-screen profiler shows from the start
};

struct LuaOptions {
  std::string file;
  std::string platform = "editor";
  std::string dataDir;
  std::string device;     // device profile: location and ad units (JSON)
  bool strict = false;    // the first Lua error ends the run with a failing exit
  std::string game;       // the project folder; the nearest parent of FILE holding Assets/ if empty
  bool runMain = false;   // run the game's Main before FILE
  double luaTimeout = 5;  // seconds Lua may run without a Host.Step; 0: no limit
  bool watch = false;     // Host.Step first reloads what changed in the project
  ProfileOptions profile;
};

struct SchemaOptions {
  std::string kind;       // "profile" or "scene"
  std::string output;     // standard output when empty
  bool markdown = false;  // scene: the docs' field table instead of the schema
};

struct NewOptions {
  std::string name;  // the new game's folder
};

int NewGame(const NewOptions& options);

struct ApiOptions {
  std::string format = "markdown";  // markdown, json, luals or luacheck
  std::string output;               // standard output when empty
  std::string game;  // write the editor and checker files into this game folder instead
};

// Pushes the `Host` table of `apphost lua` (stepping the clock, the log, injected input and SDK
// events) for that host and log capture.
void PushHostTable(lua_State* L, AppFramework::HostRuntime* host, engine::CaptureSink* capture);

int Run(const RunOptions& options);
int Api(const ApiOptions& options);
int Schema(const SchemaOptions& options);
int RunLua(const LuaOptions& options);

}  // namespace apphost
