// The developer's loop as a game developer meets it: errors that count and fail a strict run,
// source paths in messages, print in the log, project resolution of `apphost lua`.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/host_fixture.h"
#include "tests/support/run_apphost.h"

namespace apphost_test {
namespace {

using Result = ApphostResult;

// A game whose frame callback raises on its fifth frame and logs every frame it sees.
void WriteFailingGame(const fs::path& game) {
  // Each game these tests start with `run` from hand-written files gets this small config beside
  // its Main.lua.
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  // The counter is an upvalue of the callback, so it counts calls of the callback and not engine
  // frames. The log line comes before the raise, so "frame 5" is logged and then the error
  // follows. The test is for equality, so a run that carries on past the error raises exactly
  // once, and the total can be checked as 1.
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    local n = 0
    UpdateBeat:Add(function()
      n = n + 1
      Debug.Log("frame " .. n)
      if n == 5 then error("broken on frame five") end
    end)
  )");
}

// Runs one failing game three times with different flags. The game and its folders are shared, so
// the flags alone account for the differences in exit code and in how far the run gets.
TEST(DevLoop, RunCountsLuaErrorsAndStrictFailsAtTheFirst) {
  TempDir dir;
  WriteFailingGame(dir / "game");
  // Twelve frames leave room for the sixth call of the callback, even if a few frames pass before
  // Main registers it. With too few, "frame 6" would be missing from the release run as well and
  // the cases could not be told apart.
  const std::string base = "run " + (dir / "game").string() + " --frames 12 --data " +
                           (dir / "data").string() + " --packages " + (dir / "pk").string();
  struct Case {
    const char* name;
    // Appended directly to the base command line, so a value that is not empty has to begin with a
    // space.
    const char* flags;
    int code;
    bool ranOn;  // frames after the error ran
  } cases[] = {
      {"release keeps running", "", 0, true},
      {"strict fails", " --strict", 1, false},
      {"strict from sources", " --debug --strict", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunApphost(base + c.flags);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_TRUE(r.has("broken on frame five")) << r.output;
    // The count is 1 in all three cases for two different reasons: the release run meets the error
    // once and plays on, while the strict runs end at it.
    EXPECT_TRUE(r.has("apphost: 1 Lua error in this run")) << r.output;
    // "frame 6" is the first line logged after the error, so its presence tells whether the
    // callback was called again. It is compared with the expected flag, which makes both its
    // absence and its presence a checked result.
    EXPECT_EQ(r.has("frame 6"), c.ranOn) << r.output;
  }
}

// Runs the same script twice. Without --strict it reads back the errors its own listener raised
// and exits with 0; with --strict the first of them ends the run inside Host.Step, before the
// asserts are reached.
TEST(DevLoop, LuaScriptReadsTheRunsErrorsAndStrictStopsItsStep) {
  TempDir dir;
  WriteFile(dir / "t.lua", R"(
    assert(Host.LuaErrors().count == 0)
    UpdateBeat:Add(function() if Time.frameCount % 2 == 0 then error("even frame") end end)
    Host.Step(0.1, 4)
    local errors = Host.LuaErrors()
    assert(errors.count == 2 and #errors == 2, "count " .. errors.count)
    assert(errors[1]:find("t.lua:3: even frame", 1, true), errors[1])
    assert(errors[1]:find("stack traceback", 1, true), errors[1])
    print("script went on")
    os.exit(0)
  )");
  const std::string base = "lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string();
  Result plain = RunApphost(base);
  EXPECT_EQ(plain.code, 0) << plain.output;
  EXPECT_TRUE(plain.has("script went on")) << plain.output;
  Result strict = RunApphost(base + " --strict");
  EXPECT_EQ(strict.code, 1) << strict.output;
  EXPECT_TRUE(strict.has("stopped at the first Lua error")) << strict.output;
  // One error and not two: the second even frame of the four is never stepped.
  EXPECT_TRUE(strict.has("1 Lua error in this run")) << strict.output;
  // The print stands after Host.Step, so its absence shows that control did not come back to the
  // script.
  EXPECT_FALSE(strict.has("script went on")) << strict.output;
}

TEST(DevLoop, PrintIsAnInfoLineOfTheLog) {
  TempDir dir;
  // The arguments cover what a replaced print can get wrong: a nil in the middle must not end the
  // list, values are joined by tabs, and a table goes through its __tostring. TakeLog follows
  // directly, so the last entry is the line just printed.
  WriteFile(dir / "t.lua", R"(
    local shown = setmetatable({}, { __tostring = function() return "a thing" end })
    print("score", 3, nil, true, shown)
    local log = Host.TakeLog()
    local last = log[#log]
    assert(last.level == "info" and last.text == "score\t3\tnil\ttrue\ta thing", last.text)
    os.exit(0)
  )");
  Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(r.has("[INFO] score\t3")) << r.output;
  // A print that also wrote straight to standard output would leave a line beginning with "score".
  // The log's own line has its [INFO] tag in front, so it does not match.
  EXPECT_EQ(r.output.find("\nscore"), std::string::npos) << "printed once, as a log line\n"
                                                         << r.output;
  // The log file writes the level without brackets. The line break at the end of the searched text
  // proves that nothing follows the last argument.
  EXPECT_NE(ReadFile(dir / "data/apphost.log").find("INFO score\t3\tnil\ttrue\ta thing\n"),
            std::string::npos);
}

// A test in mygame/tests/ belongs to mygame: its modules, its Main, its paths in messages.
TEST(DevLoop, LuaFindsTheProjectAboveTheFileAndRunsItsMain) {
  TempDir dir;
  const fs::path game = dir / "mygame";
  WriteFile(game / "Assets/GameRes/Lua/Game.lua", "return { score = 0 }");
  // Main changes the module's table, so the script can tell from the score whether Main ran: 5 if
  // it did, 0 if it did not.
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "Game = require('Game') Game.score = 5");
  // Lies beside the test script and not under the game's Lua folder, so requiring it shows that
  // the script's own folder is searched too.
  WriteFile(game / "tests/unit/helper.lua", "return { twice = function(x) return 2 * x end }");
  WriteFile(game / "tests/unit/t.lua", R"(
    local G = require("Game")
    assert(require("helper").twice(G.score) == (HostArgsMain and 10 or 0), "score " .. G.score)
    assert(Application.dataPath:sub(-7) == "/Assets", Application.dataPath)
    error("at the end")
  )");
  const std::string data = " --data " + (dir / "data").string();
  const std::string test = (game / "tests/unit/t.lua").string();
  Result plain = RunApphost("lua " + test + data);
  EXPECT_EQ(plain.code, 1) << plain.output;
  // The path is relative to the project root, although the script was given by its full path.
  EXPECT_TRUE(plain.has("LuaException: tests/unit/t.lua:5: at the end")) << plain.output;

  // Now Main also sets the global that the script's assert looks at, which switches the expected
  // value from 0 to 10. The script itself stays unchanged.
  WriteFile(game / "Assets/GameRes/Lua/Main.lua",
            "HostArgsMain = true Game = require('Game') Game.score = 5");
  Result withMain = RunApphost("lua " + test + " --main" + data);
  EXPECT_TRUE(withMain.has("t.lua:5: at the end")) << "Main ran first\n" << withMain.output;

  // The project given: this file then lies outside it and keeps its whole path.
  const fs::path other = dir / "other.lua";
  // Requires a module of the game from outside its folder, which works because --game names the
  // project. The score is 0 because --main is not given.
  WriteFile(other, "assert(require('Game').score == 0) error('outside')");
  Result given = RunApphost("lua " + other.string() + " --game " + game.string() + data);
  EXPECT_TRUE(given.has("LuaException: " + other.string() + ":1: outside")) << given.output;

  // Main missing, with a file of another case beside where it belongs; a missing module.
  fs::rename(game / "Assets/GameRes/Lua/Main.lua", game / "Assets/GameRes/Lua/main.lua");
  WriteFile(game / "tests/unit/t.lua", "require('ui.Shop')");
  // The message has to do two things: name the path that was tried, and point out the file that
  // differs from it by case alone. This relies on a file system that tells the two names apart.
  Result noMain = RunApphost("lua " + test + " --main" + data);
  EXPECT_EQ(noMain.code, 1) << noMain.output;
  const std::string lua = (game / "Assets/GameRes/Lua").string();
  EXPECT_TRUE(noMain.has("cannot open Main:\n\tno file '" + lua + "/Main.lua'")) << noMain.output;
  EXPECT_TRUE(noMain.has("but there is '" + lua + "/main.lua': the case differs")) << noMain.output;
  // The same script without --main: the missing Main no longer matters, so the error is the one
  // from require.
  Result noModule = RunApphost("lua " + test + data);
  EXPECT_TRUE(noModule.has("module 'ui.Shop' not found:")) << noModule.output;
  // The dot in the module name becomes a folder separator. Both search places are expected in the
  // message: the game's Lua folder here, and the folder of the test script in the next check.
  EXPECT_TRUE(noModule.has("no file '" + lua + "/ui/Shop.lua'")) << noModule.output;
  EXPECT_TRUE(noModule.has("no file '" + (game / "tests/unit/ui/Shop.lua").string() + "'"))
      << noModule.output;
}

// Keys as gameplay reads them, frame by frame: a press is "down" in its frame only, held until
// released, "up" in the frame of the release; a press and release in one frame shows both.
TEST(DevLoop, InjectedKeysReachInputFrameByFrame) {
  TempDir dir;
  // Each frame adds four characters: down, held, up and any key. Six steps give six groups. Press
  // gives "DH-A", the next frame and the repeated press "-H-A", the release "--U-", a press and
  // release together "D-U-", and Left Shift "---A", since the listener asks about space alone but
  // anyKey sees shift. The key is injected as "Left Shift" and read as "left shift", so case does
  // not matter, while a name that is not known raises from both functions.
  WriteFile(dir / "t.lua", R"(
    local seen = {}
    UpdateBeat:Add(function()
      seen[#seen + 1] = string.format("%s%s%s%s", Input.GetKeyDown("space") and "D" or "-",
        Input.GetKey("space") and "H" or "-", Input.GetKeyUp("space") and "U" or "-",
        Input.anyKey and "A" or "-")
    end)
    Host.Key("space", true) Host.Step(0.1)
    Host.Step(0.1)
    Host.Key("space", true) Host.Step(0.1)  -- a repeat changes nothing
    Host.Key("space", false) Host.Step(0.1)
    Host.Key("space", true) Host.Key("space", false) Host.Step(0.1)
    Host.Key("Left Shift", true) Host.Step(0.1)
    local got = table.concat(seen, " ")
    assert(got == "DH-A -H-A -H-A --U- D-U- ---A", got)
    assert(Input.GetKey("left shift") and not Input.GetKey("right shift"))
    local ok, err = pcall(Input.GetKey, "spacebar")
    assert(not ok and err:find('unknown key name "spacebar"', 1, true), err)
    ok, err = pcall(Host.Key, "hyper", true)
    assert(not ok and err:find("unknown key name", 1, true), err)
    os.exit(0)
  )");
  Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.output;
}

// A callback that never returns is interrupted at its line once the time-out passes, and the
// game goes on; the script's own top level is held to the same limit between steps.
TEST(DevLoop, RunawayCodeIsInterruptedNamingItsLine) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(local n = 0
UpdateBeat:Add(function()
  n = n + 1
  if n == 3 then
    while true do end
  end
  if n == 6 then Debug.Log("went on") end
end)
)");
  // Eight frames are enough for six calls of the listener with two to spare. The 0.3 second limit
  // is what the run waits in the endless loop, so it is kept short.
  Result run = RunApphost("run " + game.string() + " --debug --lua-timeout 0.3 --frames 8 --data " +
                          (dir / "data").string());
  // An interrupted callback counts as an ordinary Lua error, and without --strict that does not
  // change the exit code.
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(
      run.has("LuaException: Assets/GameRes/Lua/Main.lua:5: Lua code ran for more than "
              "0.3 s without returning (--lua-timeout); interrupted"))
      << run.output;
  EXPECT_TRUE(run.has("went on")) << run.output;

  WriteFile(game / "tests/t.lua", "Host.Step(0.1)\nlocal x = 0\nwhile true do x = x + 1 end\n");
  Result lua = RunApphost("lua " + (game / "tests/t.lua").string() + " --lua-timeout 0.3 --data " +
                          (dir / "data").string());
  // Unlike a callback, the script itself cannot go on once it is interrupted, so the run fails.
  EXPECT_EQ(lua.code, 1) << lua.output;
  EXPECT_TRUE(lua.has("tests/t.lua:3: Lua code ran for more than 0.3 s")) << lua.output;
}

// Live reload driven headless: the test edits the project's files and steps.
TEST(DevLoop, WatchReloadsModulesIntoTheirTablesAndScenes) {
  TempDir dir;
  const fs::path game = dir / "game";
  const fs::path counter = game / "Assets/GameRes/Lua/ui/Counter.lua";
  // Holds each kind of value a reload treats differently: state (count), a nested table (Panel),
  // functions, and a local that a function captures (step).
  WriteFile(counter, R"(
    local M = { count = 0, Panel = {} }
    local step = 1
    function M.bump() M.count = M.count + step return "v1" end
    function M.Panel.title() return "old title" end
    return M
  )");
  WriteFile(game / "Assets/Scenes/Level.scene", R"({"objects": [{"name": "Crate"}]})");
  WriteFile(game / "tests/t.lua", R"lua(
    local function write(path, text)
      local f = assert(io.open(path, "w")) f:write(text) f:close()
    end
    local root = ...
    local C = require("ui.Counter")
    local bump, Panel = C.bump, C.Panel
    assert(C.bump() == "v1" and C.count == 1)
    write(HostArgsCounter, [[
      local M = { count = 100, Panel = {}, added = "new" }
      local step = 10
      function M.bump() M.count = M.count + step return "v2" end
      function M.Panel.title() return "new title" end
      function M.__reload(m) m.reloads = (m.reloads or 0) + 1 end
      return M
    ]])
    Host.Step(0.1)
    assert(require("ui.Counter") == C, "the game's table stays")
    assert(C.bump() == "v2" and C.count == 11, "new function, old state: " .. C.count)
    assert(C.Panel == Panel and Panel.title() == "new title" and C.added == "new")
    assert(C.reloads == 1, "the hook ran")
    assert(bump() == "v1", "a function the game kept is the old one")
    -- A version that does not compile, then one that raises: the old code stays.
    write(HostArgsCounter, "\nlocal M = {")
    Host.Step(0.1)
    write(HostArgsCounter, "error('not today')")
    Host.Step(0.1)
    assert(C.bump() == "v2" and C.reloads == 1)
    local errors = Host.LuaErrors()
    assert(errors.count == 2, errors.count)
    assert(errors[1]:find("reloading Assets/GameRes/Lua/ui/Counter.lua failed, the old code stays: "
      .. "Assets/GameRes/Lua/ui/Counter.lua:2:", 1, true), errors[1])
    assert(errors[2]:find("Counter.lua:1: not today", 1, true), errors[2])
    assert(not errors[2]:find("apphost reload", 1, true), "the reload's own frames are left out")
    -- A module the game never required is not run: it is read when it is.
    write((HostArgsCounter:gsub("Counter", "Unused")), "error('never required')")
    Host.Step(0.1)
    assert(Host.LuaErrors().count == 2 and package.loaded["ui.Unused"] == nil)
    -- A changed scene reloads the active one.
    SceneManager.LoadScene("Level")
    Host.Step(0.1)
    assert(GameObject.Find("Crate") and not GameObject.Find("Barrel"))
    write(HostArgsScene, '{"objects": [{"name": "Barrel"}]}')
    Host.Step(0.1)
    Host.Step(0.1)
    assert(GameObject.Find("Barrel") and not GameObject.Find("Crate"), "the scene reloaded")
    os.exit(0)
  )lua");
  // The paths reach the script through a prelude file of its own.
  WriteFile(game / "tests/run.lua", "HostArgsCounter = '" + counter.string() +
                                        "'\nHostArgsScene = '" +
                                        (game / "Assets/Scenes/Level.scene").string() +
                                        "'\ndofile('" + (game / "tests/t.lua").string() + "')\n");
  // Starts the prelude and not t.lua itself: it sets the two path globals and then runs t.lua with
  // dofile in the same Lua state.
  Result r = RunApphost("lua " + (game / "tests/run.lua").string() + " --watch --data " +
                        (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(r.has("apphost: reloaded Assets/GameRes/Lua/ui/Counter.lua")) << r.output;
  EXPECT_TRUE(r.has("apphost: reloading the scene Level")) << r.output;
}

// Under --watch a changed texture, font or data file (text or data asset) is read again into the
// assets the game already holds: the objects stay the same, what shows them shows the new pixels or
// lays out with the new face, whichever way they were loaded (a scene's asset field,
// Resources.Load, an atlas); a file that no longer decodes keeps the old asset and is an error.
TEST(DevLoop, WatchReloadsTexturesFontsAndDataInPlace) {
  TempDir dir;
  const fs::path game = dir / "game";
  fs::create_directories(game / "Assets/Resources/data");
  // Needs the DejaVu fonts installed at this path; copy_file throws if the font is not there,
  // which fails the test. The script later overwrites the copy with the monospaced face.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                game / "Assets/Resources/face.ttf");
  WriteFile(game / "Assets/Resources/data/levels.txt", "level one");
  WriteFile(game / "Assets/Resources/ui.spriteatlas", R"({"tag": "ui", "sprites": ["coin.png"]})");
  // This folder is outside Resources, so its files are loaded through ResourceManager as the
  // bundle "Icons", a further route on which a reload has to reach the loaded assets.
  WriteFile(game / "Assets/Res/Icons/icons.spriteatlas",
            R"({"tag": "icons", "sprites": ["gem.png"]})");
  WriteFile(game / "Assets/Res/Icons/note.txt", "note one");
  // Sets loop to false explicitly. The later version leaves the field out, and the script expects
  // true, so a reload must return missing fields to their defaults and not keep the old values.
  WriteFile(game / "Assets/Resources/clip.asset",
            R"({"type": "AnimationClip2D", "fields": {"frameDelayTime": 0.5, "loop": false}})");
  // Laid out so that one pixel identifies each image: the three are 100 wide and centred at 0,
  // -300 and 300 on the middle row, and the label sits 250 higher, out of the way. The black
  // background adds no colour of its own. Icon gets its sprite from the scene, while Badge and
  // Coin are left empty for the script to fill by other routes.
  WriteFile(game / "Assets/Scenes/Main.scene", R"({"objects": [
    {"name": "Camera", "transform": {"localPosition": [0, 0, -10]},
     "components": [{"type": "Camera", "fields": {"backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Canvas", "layer": 5, "rectTransform": {"pivot": [0, 0], "sizeDelta": [1280, 720]},
     "components": [{"type": "Canvas"}],
     "children": [
       {"name": "Icon", "layer": 5, "rectTransform": {"sizeDelta": [100, 100]},
        "components": [{"type": "Image", "fields": {"sprite": "Assets/Resources/icon.png"}}]},
       {"name": "Badge", "layer": 5, "rectTransform": {"sizeDelta": [100, 100],
                                                       "anchoredPosition": [-300, 0]},
        "components": [{"type": "Image"}]},
       {"name": "Coin", "layer": 5, "rectTransform": {"sizeDelta": [100, 100],
                                                      "anchoredPosition": [300, 0]},
        "components": [{"type": "Image"}]},
       {"name": "Label", "layer": 5, "rectTransform": {"sizeDelta": [900, 80],
                                                       "anchoredPosition": [0, 250]},
        "components": [{"type": "Text", "fields": {"text": "iiiiiiii", "fontSize": 32,
                                                   "font": "Assets/Resources/face.ttf"}}]}]}]})");
  // The helper at() turns a screen pixel into letters for its bright channels, so blue reads "b"
  // and white "rgb". The images change size as well as colour (icon 4 to 8, badge 4 to 2), which
  // shows that a sprite's rect follows its texture while the object stays the same. After the two
  // bad files, two steps must still give two errors, so each failure is reported once and not
  // every frame. The errors are sorted first, so the checks do not depend on the order of the
  // reloads.
  WriteFile(game / "tests/t.lua", R"lua(
    local function write(path, bytes)
      local f = assert(io.open(path, "wb")) f:write(bytes) f:close()
    end
    local function png(path, size, color)
      local t = Texture2D.New(size, size)
      for x = 0, size - 1 do for y = 0, size - 1 do t:SetPixel(x, y, color) end end
      t:Apply()
      write("Assets/Resources/" .. path, t:EncodeToPNG())
    end
    local function at(dx)
      local t = Texture2D.New(1, 1)
      t:ReadPixels(Rect.New(Screen.width / 2 + dx, Screen.height / 2, 1, 1), 0, 0)
      local c = t:GetPixel(0, 0)
      return (c.r > 0.5 and "r" or "") .. (c.g > 0.5 and "g" or "") .. (c.b > 0.5 and "b" or "")
    end
    for _, name in ipairs({"icon.png", "badge.png", "coin.png", "../Res/Icons/gem.png",
                           "../Res/Icons/star.png"}) do
      png(name, 4, Color.red)
    end
    SceneManager.LoadScene("Main")
    Host.Step(1 / 60)
    local icon = GameObject.Find("Icon"):GetComponent(Image)
    local sprite = icon.sprite
    local badge = Resources.Load("badge", Sprite)
    GameObject.Find("Badge"):GetComponent(Image).sprite = badge
    local coin = Resources.Load("ui", SpriteAtlas):GetSprite("coin")
    GameObject.Find("Coin"):GetComponent(Image).sprite = coin
    local text = GameObject.Find("Label"):GetComponent(Text)
    local font = text.font
    local data = Resources.Load("data/levels")
    local clip = Resources.Load("clip")
    assert(clip.frameDelayTime == 0.5 and not clip.loop)
    -- A bundle built from the sources.
    local rm = ResourceManager.Instanse
    rm.assetBundleManifest = rm:LoadAsset("StreamingAssets.bytes", {"AssetBundleManifest"})[1]
    local star, icons, note = unpack(rm:LoadAsset("Icons", {"star", "icons", "note"}))
    local gem = icons:GetSprite("gem")
    Host.Step(1 / 60, 2)
    assert(star:GetPixel(0, 0).r == 1 and gem.texture:GetPixel(0, 0).r == 1 and note.text == "note one")
    assert(at(0) == "r" and at(-300) == "r" and at(300) == "r", at(0) .. at(-300) .. at(300))
    local width = text.preferredWidth
    assert(data.text == "level one")

    png("icon.png", 8, Color.blue)
    png("badge.png", 2, Color.green)
    png("coin.png", 4, Color.white)
    write("Assets/Resources/face.ttf",
          assert(io.open("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "rb")):read("*a"))
    write("Assets/Resources/data/levels.txt", "level two")
    write("Assets/Resources/clip.asset", '{"type": "AnimationClip2D", "fields": {"frameDelayTime": 0.25}}')
    png("../Res/Icons/star.png", 4, Color.blue)
    png("../Res/Icons/gem.png", 4, Color.green)
    write("Assets/Res/Icons/note.txt", "note two")
    Host.Step(1 / 60, 2)
    assert(star:GetPixel(0, 0).b == 1 and gem.texture:GetPixel(0, 0).g == 1 and note.text == "note two")
    assert(at(0) == "b" and at(-300) == "g" and at(300) == "rgb", at(0) .. at(-300) .. at(300))
    assert(icon.sprite == sprite and sprite.rect.width == 8, "the same sprite, the new size")
    assert(badge.rect.width == 2 and coin.rect.width == 4)
    assert(text.font == font and text.preferredWidth > width * 1.5,
           "monospaced i's are wider: " .. width .. " -> " .. text.preferredWidth)
    assert(data.text == "level two" and Resources.Load("data/levels") == data)
    assert(clip.frameDelayTime == 0.25 and clip.loop, "the new values, defaults where left out")
    assert(Host.LuaErrors().count == 0, Host.LuaErrors()[1])

    write("Assets/Resources/icon.png", "not an image")
    write("Assets/Resources/clip.asset", '{"type": "GameEvent", "fields": {}}')
    Host.Step(1 / 60, 2)
    assert(at(0) == "b" and sprite.rect.width == 8, "the old pixels stay")
    assert(clip.frameDelayTime == 0.25)
    local errors = Host.LuaErrors()
    assert(errors.count == 2, errors.count)
    table.sort(errors)
    assert(errors[1]:find("reloading Assets/Resources/clip.asset failed, the old one stays: "
      .. "the file now holds a data asset of another type", 1, true), errors[1])
    assert(errors[2]:find(
      "reloading Assets/Resources/icon.png failed, the old one stays: ", 1, true), errors[2])
    print("assets: ok")
    os.exit(0)
  )lua");
  // Runs with the game folder as working directory, because the script reads and writes its assets
  // by paths relative to it.
  Result r = RunApphost("lua tests/t.lua --watch --data " + (dir / "data").string(), game);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(r.has("assets: ok")) << r.output;
  EXPECT_TRUE(r.has("apphost: reloaded Assets/Resources/face.ttf in place (1 font)")) << r.output;
}

// A new game runs and passes its own test at once, on every profile; an existing folder is left
// alone.
TEST(DevLoop, NewGameRunsAndPassesItsOwnTest) {
  TempDir dir;
  const fs::path game = dir / "mygame";
  Result made = RunApphost("new " + game.string());
  ASSERT_EQ(made.code, 0) << made.output;
  // Covers the game itself, its test, and the editor support files, whose names begin with a dot
  // and are easy to overlook in a listing.
  for (const char* file : {"game.json", "Assets/GameRes/Lua/Main.lua", "Assets/Scenes/Main.scene",
                           "tests/test_game.lua", ".luarc.json", ".apphost/apphost.lua",
                           ".apphost/apphost.luacheck.lua"})
    EXPECT_TRUE(fs::exists(game / file)) << file;
  const std::string data = " --data " + (dir / "data").string();
  for (const char* platform : {"linux", "android", "editor"}) {
    SCOPED_TRACE(platform);
    // The suffix extends the folder name, giving data-linux, data-android and data-editor, so no
    // profile starts from the saved data of another. The package folder is shared by all three.
    Result run = RunApphost("run " + game.string() + " --strict --frames 5 --platform " + platform +
                            data + "-" + platform + " --packages " + (dir / "pk").string());
    // With --strict, exit code 0 also means that no Lua error occurred in the five frames.
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(run.has("game: started")) << run.output;
  }
  Result test =
      RunApphost("lua " + (game / "tests/test_game.lua").string() + " --main --strict" + data);
  EXPECT_EQ(test.code, 0) << test.output;
  EXPECT_TRUE(test.has("test_game: ok")) << test.output;

  // Read before the second `new`, so that the comparison at the end shows the refused command
  // changed nothing in Main.lua.
  const std::string before = ReadFile(game / "Assets/GameRes/Lua/Main.lua");
  Result again = RunApphost("new " + game.string());
  EXPECT_EQ(again.code, 1) << again.output;
  EXPECT_TRUE(again.has("exists already")) << again.output;
  EXPECT_EQ(ReadFile(game / "Assets/GameRes/Lua/Main.lua"), before);
}

// HostArgs.Restart() starts the game again from its first scene, in the same process: Main runs
// again on a new Lua state, saved data stays; development runs show no splash.
TEST(DevLoop, RestartRunsTheGameAgainFromItsFirstScene) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  // A restart brings a new Lua state, so the number of starts has to be kept in PlayerPrefs. The
  // check for the first start keeps the game from restarting for ever: start 1 asks for a restart
  // on its third frame, start 2 reads 2 from the saved data and plays on.
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    local starts = PlayerPrefs.GetInt("starts", 0) + 1
    PlayerPrefs.SetInt("starts", starts)
    Debug.Log("main: start " .. starts .. " at frame " .. Time.frameCount)
    local n = 0
    UpdateBeat:Add(function()
      n = n + 1
      if n == 3 and starts == 1 then HostArgs.Restart() end
    end)
  )");
  // Ten frames hold the three of the first start and the beginning of the second. --debug makes
  // this a development run, the kind that shows no splash.
  Result r =
      RunApphost("run " + game.string() + " --debug --frames 10 --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(r.has("apphost: restarting the game")) << r.output;
  EXPECT_TRUE(r.has("main: start 1 at frame ")) << r.output;
  EXPECT_TRUE(r.has("main: start 2 at frame ")) << "saved data stays\n" << r.output;
  EXPECT_FALSE(r.has("main: start 3")) << r.output;
  // No splash: Main runs within the first frames of each start.
  const size_t at = r.output.find("main: start 1 at frame ") + 23;
  // The offset 23 is the length of the searched text, so the substring begins at the frame number,
  // and stoi stops at the first character that is not a digit.
  EXPECT_LT(std::stoi(r.output.substr(at)), 5) << r.output;
}

// Host.Restart() under `apphost lua`: the game is torn down around the script, which goes on
// with its locals; the game starts over from its first scene with an edited Main, its objects,
// timers and frame listeners gone, its globals and modules fresh, and restarting again and
// again holds no more memory. HostArgs.Restart() from the game restarts at the end of the step.
TEST(DevLoop, LuaScriptRestartsTheGameAndGoesOn) {
  TempDir dir;
  const fs::path game = dir / "game";
  // The counters live in a module so that the script can compare two copies: the table it kept
  // from before a restart and the one require returns afterwards.
  WriteFile(game / "Assets/GameRes/Lua/Score.lua", "return { mains = 0, frames = 0 }");
  // Leaves behind something of each kind a restart has to clear: an object marked to survive scene
  // changes, a timer with far more repeats than the test plays, a frame listener, an addition to
  // the string library, and a global. MainGlobal adds to its old value, so it would read 2 if the
  // globals were carried over.
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    local Score = require("Score")
    Score.mains = Score.mains + 1
    print("main: version 1")
    local keeper = GameObject.New("Keeper")
    Object.DontDestroyOnLoad(keeper)
    keeper:addSchedule(function() print("timer: version 1") end, 0.05, 100000)
    UpdateBeat:Add(function()
      Score.frames = Score.frames + 1
      if RestartAt and Score.frames == RestartAt then HostArgs.Restart() end
    end)
    string.shout = function(s) return s:upper() end
    MainGlobal = (MainGlobal or 0) + 1
  )");
  // Ten steps of 0.02 s make 0.2 s, enough for at least three ticks of the 0.05 s timer. The
  // memory check compares the sixth restart with the second, leaving 64 KB of slack, and collects
  // twice so that objects with finalizers are freed as well. In the HostArgs.Restart part the game
  // restarts at the third of five steps, so the new Score has counted the remaining two. Those
  // edits are Lua patterns, hence the escaped parentheses.
  WriteFile(game / "tests/t.lua", R"lua(
    local main = "Assets/GameRes/Lua/Main.lua"
    local function edit(path, from, to)
      local f = assert(io.open(path)) local text = f:read("*a") f:close()
      f = assert(io.open(path, "w")) f:write((text:gsub(from, to))) f:close()
    end
    local function count(text)
      local n = 0
      for _, l in ipairs(Host.TakeLog()) do if l.text == text then n = n + 1 end end
      return n
    end
    local Score = require("Score")
    local keeper = GameObject.Find("Keeper")
    local mine = 0
    UpdateBeat:Add(function() mine = mine + 1 end)
    Host.Step(0.02, 10)
    assert(count("timer: version 1") >= 3 and Score.frames == 10 and mine == 10)
    assert(MainGlobal == 1 and string.shout("a") == "A")

    edit(main, "version 1", "version 2")
    Host.Restart()
    assert(count("main: version 2") == 1, "the edited Main ran once more")
    assert(IsNull(keeper) and not IsNull(GameObject.Find("Keeper")), "the old objects are gone")
    local again = require("Score")
    assert(again ~= Score and again.mains == 1 and again.frames == 0, "modules load anew")
    assert(MainGlobal == 1 and string.shout, "globals are the new game's")
    Host.Step(0.02, 10)
    assert(count("timer: version 1") == 0, "the old timer is gone")
    assert(mine == 10 and Score.frames == 10 and again.frames == 10, "old listeners are gone")
    assert(Score.mains == 1, "the script's locals stay")

    -- Restarts hold no more memory than the first one.
    local sizes = {}
    for i = 1, 6 do
      Host.Restart()
      Host.Step(0.02, 5)
      collectgarbage() collectgarbage()
      sizes[i] = collectgarbage("count")
    end
    assert(sizes[6] < sizes[2] + 64, table.concat(sizes, " "))

    -- From the game, at the end of the step it asks in; not from inside a frame.
    edit(main, "if RestartAt", "if Host.Restart() or RestartAt")
    Host.Restart()
    Host.Step(0.02)
    assert(Host.LuaErrors().count == 1 and
           Host.LuaErrors()[1]:find("Host.Restart cannot run inside a frame", 1, true))
    edit(main, "Host.Restart%(%) or RestartAt and Score.frames == RestartAt", "Score.frames == 3")
    Host.Restart()
    Host.TakeLog()
    Host.Step(0.02, 5)
    assert(count("main: version 2") == 1, "restarted at the third frame")
    assert(require("Score").frames == 2, require("Score").frames)

    -- A restart that fails is an error the script can catch, saying why.
    edit(main, "local Score", "error('refused') local Score")
    local ok, err = pcall(Host.Restart)
    assert(not ok and tostring(err):find(
      'restarting the game failed: the entry script "Main" failed', 1, true), tostring(err))
    print("restart: ok")
    os.exit(0)
  )lua");
  // The script edits Main.lua by a relative path, so the game folder has to be the working
  // directory.
  Result r = RunApphost("lua tests/t.lua --main --data " + (dir / "data").string(), game);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(r.has("restart: ok")) << r.output;
}

// Messages name the file the developer edits, whole, whichever way the game's Lua was loaded.
TEST(DevLoop, MessagesNameTheProjectSourcePathOnEveryRoute) {
  TempDir dir;
  const fs::path game = dir / "game";
  // Deliberately long: at 69 characters it exceeds the 60 that stock Lua allows for a source name
  // in messages, beyond which it shortens the name with "...". A shorter path would not exercise
  // this.
  const std::string module =
      "Assets/GameRes/Lua/game/ui/panels/shop/ShopPanelWithAVeryLongName.lua";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    local panel = require("game.ui.panels.shop.ShopPanelWithAVeryLongName")
    local n = 0
    UpdateBeat:Add(function() n = n + 1 if n == 2 then panel.open() end end)
  )");
  WriteFile(game / module,
            "local M = {}\nfunction M.open()\n  local t\n  return t.x\nend\nreturn M\n");
  struct Case {
    const char* name;
    const char* settings;  // game.json
    const char* flags;
    // The start of the expected message. Stripped byte code carries no line numbers or local
    // names, so that case asks for the path and a colon and nothing more.
    std::string says;
  } cases[] = {
      {"sources", "{}", " --debug", module + ":4: attempt to index local 't'"},
      {"packaged source", "{}", "", module + ":4: attempt to index local 't'"},
      {"byte code", R"({"bytecode": true})", "", module + ":4: attempt to index local 't'"},
      {"stripped byte code", R"({"bytecode": true, "strip_debug": true})", "", module + ":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case while the data and package folders stay the same, so a package left
    // by the case before must not be used with the new settings.
    WriteFile(game / "game.json", c.settings);
    Result r = RunApphost("run " + game.string() + " --frames 4 --data " + (dir / "data").string() +
                          " --packages " + (dir / "pk").string() + c.flags);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(r.has("LuaException: " + c.says)) << r.output;
    // Traceback entries begin with a tab on a line of their own, which tells them apart from the
    // path in the error message itself.
    EXPECT_TRUE(r.has("\n\t" + module + ":")) << "the traceback names it too\n" << r.output;
    EXPECT_TRUE(r.has("\tAssets/GameRes/Lua/Main.lua:")) << r.output;
    EXPECT_FALSE(r.has("...")) << "nothing is cut\n" << r.output;
  }
  // A module that does not compile, from the sources.
  WriteFile(game / module, "local = 1\n");
  Result r =
      RunApphost("run " + game.string() + " --frames 2 --debug --data " + (dir / "data").string());
  // The tab in front shows the compiler's message indented inside the error that require raises,
  // and the path there is whole as well.
  EXPECT_TRUE(r.has("\t" + module + ":1: '<name>' expected near '='")) << r.output;
}

}  // namespace
}  // namespace apphost_test
