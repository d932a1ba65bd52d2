// apphost new NAME: a minimal game that runs and passes its own test at once: Main.lua, a scene
// with a camera, a canvas and a button, a headless test, game.json, and the editor files (API
// annotations, a luacheck standard) written from this host's registrations.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/commands.h"
#include "platform/engine/base/file_io.h"

namespace fs = std::filesystem;

namespace apphost {
namespace {

constexpr const char* kMain =
    R"lua(-- The game's entry script: wires each scene as it loads, then loads the first one.
local Game = require("Game")

-- Through the table, so a reloaded Game.SceneLoaded is the one called. It runs again when live
-- reload reloads the scene after its file changed.
SceneManager.sceneLoaded = SceneManager.sceneLoaded + function(scene) Game.SceneLoaded(scene) end
SceneManager.LoadScene("Main")
Debug.Log("game: started on " .. RuntimePlatform[Application.platform])
)lua";

// Finds its objects by the names "Label" and "Button", which kScene must keep. The count lives in
// the module table and not in the scene, so it outlasts a scene load: SceneLoaded calls Show,
// which puts "Clicked 1 time" back on the new label. At zero clicks Show returns early and leaves
// the text authored in the scene.
constexpr const char* kGame =
    R"lua(-- The game's state and behaviour, as a module: live reload (apphost run --debug --watch)
-- replaces these functions in this table and keeps its state.
local Game = { clicks = 0 }

-- The scene's objects are new each time it loads: find and wire them.
function Game.SceneLoaded()
  Game.label = GameObject.Find("Label"):GetComponent(Text)
  -- Through the table, so a reloaded Game.Click is the one called.
  GameObject.Find("Button"):GetComponent(Button).onClick:AddListener(function() Game.Click() end)
  Game.Show()
end

function Game.Click()
  Game.clicks = Game.clicks + 1
  Game.Show()
  Debug.Log("game: clicked " .. Game.clicks)
end

function Game.Show()
  if Game.clicks == 0 then return end
  Game.label.text = "Clicked " .. Game.clicks .. (Game.clicks == 1 and " time" or " times")
end

return Game
)lua";

// The other templates depend on this text: kGame looks up "Button" and "Label", and kTest expects
// the label to start as "Click me" and taps the middle of the screen, so moving the button means
// moving the tap. The ref 10 in targetGraphic points at the Image with id 10 on the same object.
constexpr const char* kScene = R"json({
  "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "transform": {"localPosition": [0, 0, -10]},
     "components": [{"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 5,
                                                  "backgroundColor": [0.12, 0.16, 0.22, 1]}}]},
    {"name": "Canvas", "layer": 5,
     "rectTransform": {},
     "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"},
                    {"type": "CanvasScaler", "fields": {"uiScaleMode": "ConstantPixelSize"}}],
     "children": [
       {"name": "Button", "layer": 5, "rectTransform": {"sizeDelta": [320, 96]},
        "components": [{"type": "Image", "id": 10, "fields": {"color": [0.2, 0.55, 0.95, 1]}},
                       {"type": "Button", "fields": {"targetGraphic": {"ref": 10},
                                                    "pressedColor": [0.7, 0.7, 0.7, 1]}}],
        "children": [
          {"name": "Label", "layer": 5, "rectTransform": {"sizeDelta": [300, 80]},
           "components": [{"type": "Text", "fields": {"text": "Click me", "fontSize": 32,
                                                      "color": [1, 1, 1, 1], "alignment": "MiddleCenter"}}]}
        ]}
     ]},
    {"name": "EventSystem", "components": [{"type": "EventSystem"}]}
  ]
}
)json";

// Follows the count through 0, 1 after a tap, still 1 after the scene loads again, 2 after a
// second tap, and 0 after a restart. Game is required again after Host.Restart because the old
// local would still hold the table from before it.
constexpr const char* kTest =
    R"lua(-- A headless test of the game: apphost lua tests/test_game.lua --main
-- (the project is the folder above holding Assets/; --main runs Main.lua first).
local Game = require("Game")

-- A tap in the middle of the screen, where the button is.
local function tap()
  Host.Pointer("down", Screen.width / 2, Screen.height / 2)
  Host.Pointer("up", Screen.width / 2, Screen.height / 2)
  Host.Step(1 / 60, 2)
end

Host.Step(1 / 60, 2)
assert(Game.clicks == 0)
tap()
assert(Game.clicks == 1, "the tap clicks the button")
assert(Game.label.text == "Clicked 1 time", Game.label.text)

-- The scene loaded again (as live reload does when its file changes) is wired again.
SceneManager.LoadScene("Main")
Host.Step(1 / 60)
assert(Game.label.text == "Clicked 1 time", Game.label.text)
tap()
assert(Game.clicks == 2, "the new button clicks too")

-- A restart starts the game over; its modules load anew.
Host.Restart()
Game = require("Game")
assert(Game.clicks == 0 and Game.label.text == "Click me", Game.label.text)

local errors = Host.LuaErrors()
assert(errors.count == 0, errors[1])
print("test_game: ok")
os.exit(0)
)lua";

constexpr const char* kGameJson = R"json({
  "route": "files",
  "main_version": 1,
  "bytecode": false
}
)json";

// The packer's MakeConfig reads this file, which must hold a JSON object, and overwrites
// main_version with the value from the pack settings, so the number here is not the one that
// ships.
constexpr const char* kConfig = R"json({"main_version": 1}
)json";

// The library entry names the folder where NewGame puts the generated apphost.lua. Host is
// declared here because the test script uses it as a global.
constexpr const char* kLuarc = R"json({
  "runtime.version": "LuaJIT",
  "workspace.library": [".apphost"],
  "diagnostics.globals": ["Host"]
}
)json";

// The dofile path must match the luacheck file that NewGame generates, since the standard
// "apphost" comes from it. Host is added as a global for tests/ only, and the generated folder is
// left out of linting.
constexpr const char* kLuacheckrc = R"lua(stds.apphost = dofile(".apphost/apphost.luacheck.lua")
std = "luajit+apphost"
exclude_files = {".apphost/"}
files["tests/"] = {globals = {"Host"}}
)lua";

// The folder is generated from the host, so it stays out of version control. A fresh clone
// therefore lacks it, and .luacheckrc needs it to load.
constexpr const char* kGitignore = ".apphost/\n";

}  // namespace

// Returns 2 for an unusable name, 1 when the target is taken or a write fails, and 0 once
// everything is written. A failure part way returns at once and leaves the files written so far.
int NewGame(const NewOptions& options) {
  const fs::path game = fs::absolute(options.name);
  const std::string name = game.filename().string();
  // A trailing slash, as in "demo/", gives an empty last component and is refused here, as are
  // paths ending in "." or "..". For "games/demo" the name is "demo".
  if (name.empty() || name == "." || name == "..") {
    std::cerr << "apphost: new: give the new game's folder name\n";
    return 2;
  }
  std::error_code ec;
  // An existing empty folder is accepted. If the folder cannot be listed, is_empty reports false
  // and it counts as occupied, so nothing in it is overwritten.
  if (fs::exists(game, ec) && !(fs::is_directory(game, ec) && fs::is_empty(game, ec))) {
    std::cerr << "apphost: new: " << options.name << " exists already; nothing was written\n";
    return 1;
  }
  // Paths are relative to the game folder and their parent folders are made in the loop below, so
  // another template needs only a row here.
  const struct {
    const char* path;
    const char* text;
  } files[] = {
      {"game.json", kGameJson},
      {"Assets/GameRes/Lua/Main.lua", kMain},
      {"Assets/GameRes/Lua/Game.lua", kGame},
      {"Assets/Scenes/Main.scene", kScene},
      {"Assets/StreamingAssets/config/config.json", kConfig},
      {"tests/test_game.lua", kTest},
      {".luarc.json", kLuarc},
      {".luacheckrc", kLuacheckrc},
      {".gitignore", kGitignore},
  };
  std::string error;
  for (const auto& f : files) {
    const fs::path path = game / f.path;
    // The error code is not examined: when the folder could not be made, the write that follows
    // fails and reports the full path.
    fs::create_directories(path.parent_path(), ec);
    if (!engine::WriteFileDurably(path.string(), f.text, &error)) {
      std::cerr << "apphost: new: cannot write " << path.string() << ": " << error << "\n";
      return 1;
    }
  }
  // The editor files describe this host's API: written from its registrations.
  for (const auto& [format, file] : {std::pair<const char*, const char*>{"luals", "apphost.lua"},
                                     {"luacheck", "apphost.luacheck.lua"}}) {
    // Fresh options for each format, so nothing carries over from the first pass to the second.
    ApiOptions api;
    api.format = format;
    api.output = (game / ".apphost" / file).string();
    fs::create_directories(game / ".apphost", ec);
    if (Api(api) != 0) {
      std::cerr << "apphost: new: cannot write " << api.output << "\n";
      return 1;
    }
  }
  // The commands repeat the name as it was typed, so a relative one works from the same current
  // folder.
  std::cout << "apphost: created " << options.name << "\n"
            << "  run it:   apphost run " << options.name << " --debug --watch --window\n"
            << "  test it:  apphost lua " << options.name << "/tests/test_game.lua --main\n";
  return 0;
}

}  // namespace apphost
