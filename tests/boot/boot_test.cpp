#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include "host/boot/game_begin.h"
#include "host/boot/game_manager.h"
#include "host/ground/app_const.h"
#include "host/luahost/lua_manager.h"
#include "host/luahost/my_delegate_factory.h"
#include "host/luahost/my_lua_binder.h"
#include "host/services/timer_manager.h"
#include "host/services/util.h"
#include "host/services/web_request_manager.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/image_codec.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

using AppFramework::AppConst;
using AppFramework::Util;

struct PathCase {
  const char* name;
  engine::LaunchProfile profile;
  std::string data, temp, content, relative;
};

TEST(UtilPaths, DirectoriesPerPlatform) {
  engine::LaunchProfile windows = engine::LaunchProfile::LinuxPlayer("/games/x", "/home/u/.x");
  windows.platform = engine::RuntimePlatform::WindowsPlayer;
  const PathCase cases[] = {
      {"android", engine::LaunchProfile::Android("/app/base.apk", "/sdcard/data"),
       "/sdcard/data/appframework/", "/sdcard/data/temp/", "jar:file:///app/base.apk!/assets/",
       "file:///sdcard/data/appframework/"},
      {"ios", engine::LaunchProfile::IPhone("/bundle/App", "/var/docs"), "/var/docs/appframework/",
       "/var/docs/temp/", "/bundle/App/Raw/", "file:///var/docs/appframework/"},
      {"macOS editor", engine::LaunchProfile::Editor("/work/proj", "/home/u/.x"),
       "/work/proj/appframework/", "/work/proj/temp/", "/work/proj/Assets/StreamingAssets/",
       "file:////work/proj/appframework/"},
      {"windows player", windows, "c:/appframework/", "c:/temp/", "/games/x/StreamingAssets/",
       "file:///c:/appframework/"},
      {"linux player", engine::LaunchProfile::LinuxPlayer("/games/x", "/home/u/.x"),
       "/home/u/.x/appframework/", "/home/u/.x/temp/", "/games/x/StreamingAssets/",
       "file:///home/u/.x/appframework/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::SetCurrent(c.profile);
    EXPECT_EQ(Util::DataPath(), c.data);
    EXPECT_EQ(Util::TempPath(), c.temp);
    EXPECT_EQ(Util::AppContentPath(), c.content);
    EXPECT_EQ(Util::GetRelativePath(), c.relative);
    EXPECT_EQ(Util::ConfigPath().substr(Util::ConfigPath().size() - 8), "/config/");
    EXPECT_EQ(Util::DownLoadPath().back(), '/');
  }
}

TEST(MyLuaBinder, BaseBindFailsWithItsMessage) {
  AppFramework::MyLuaBinder base;
  lua::State state;
  try {
    base.Bind(state);
    FAIL() << "Bind of the base binder must fail";
  } catch (const AppFramework::LuaException& e) {
    EXPECT_STREQ(e.what(), "Please generate MyLuaBinder files first!");
  }
  EXPECT_EQ(AppFramework::MyLuaBinder::getInstance(), &base);
}

class BootTest : public HostFixture {};

TEST_F(BootTest, ManagersAreAddedInOrderAndMainRuns) {
  WriteLua("Main", "started = true; order = {}\n");
  std::string error;
  ASSERT_TRUE(StartHost(true, &error)) << error;
  engine::GameObject* gm = AppFramework::GameBegin::AppGameManager();
  ASSERT_NE(gm, nullptr);
  auto* web = gm->GetComponent<AppFramework::WebRequestManager>();
  auto* timers = gm->GetComponent<AppFramework::TimerManager>();
  auto* lua = gm->GetComponent<AppFramework::LuaManager>();
  auto* game = gm->GetComponent<AppFramework::GameManager>();
  ASSERT_TRUE(web && timers && lua && game);
  // Instance ids count down in creation order.
  EXPECT_GT(web->GetInstanceID(), timers->GetInstanceID());
  EXPECT_GT(timers->GetInstanceID(), lua->GetInstanceID());
  EXPECT_GT(lua->GetInstanceID(), game->GetInstanceID());
  EXPECT_EQ(AppFramework::TimerManager::Instanse(), timers);
  EXPECT_EQ(AppFramework::LuaManager::Instanse(), lua);
  EXPECT_EQ(AppFramework::GameManager::Instanse(), game);
  Run("assert(started == true)");
}

TEST_F(BootTest, NoGameManagerObjectAbandonsStartUp) {
  fs::create_directories(project() / "Assets");
  AppFramework::HostRuntime host(
      engine::LaunchProfile::Editor(project().string(), dataDir().string()));
  EXPECT_EQ(AppFramework::GameBegin::AppGameManager(), nullptr);
  EXPECT_FALSE(AppFramework::GameBegin::Init());
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "GameManager"));
}

TEST_F(BootTest, AppGameManagerLooksUpAgainAfterDestruction) {
  ASSERT_TRUE(StartHost());
  engine::GameObject* first = AppFramework::GameBegin::AppGameManager();
  engine::Object::DestroyImmediate(first);
  EXPECT_EQ(AppFramework::GameBegin::AppGameManager(), nullptr);
  engine::GameObject* second = engine::GameObject::Create("GameManager");
  EXPECT_EQ(AppFramework::GameBegin::AppGameManager(), second);
}

TEST_F(BootTest, MainResolvesInDevelopmentAndInstalledModes) {
  WriteLua("Main", "which = 'source tree'");
  ASSERT_TRUE(StartHost(true));
  Run("assert(which == 'source tree', which)");
  host_.reset();

  // Installed mode reads DataPath .. "lua/Main.lua.bytes": here LuaJIT byte code.
  AppConst::DebugMode = false;
  fs::path installed = project() / "appframework/lua";
  fs::create_directories(installed);
  WriteFile(dir_.path() / "main_src.lua", "which = 'installed byte code'");
  const std::string cmd = "luajit -b " + (dir_.path() / "main_src.lua").string() + " " +
                          (installed / "Main.lua.bytes").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Installed byte code loads only when the installed list records its checksum.
  std::string code = ReadFile(installed / "Main.lua.bytes");
  WriteFile(project() / "appframework/files.txt",
            "lua/Main.lua.bytes|" + AppFramework::Util::md5(code) + "\n");
  fs::create_directories(project() / "Assets");
  auto start = [&] {
    host_.reset();
    host_ = std::make_unique<AppFramework::HostRuntime>(
        engine::LaunchProfile::Editor(project().string(), dataDir().string()));
    AppFramework::FirstSceneOptions options;
    options.debugMode = false;
    options.installer = false;
    std::string error;
    return host_->Start(options, &error);
  };
  ASSERT_TRUE(start());
  Run("assert(which == 'installed byte code', which)");

  // Two flipped bytes: refused by name, never run (LuaJIT does not verify byte code), and asked
  // to be installed again from the package at the next start.
  const std::string goodMd5 = AppFramework::Util::md5(code);
  code[code.size() / 2] ^= 0x5a;
  code[code.size() / 3] ^= 0xa5;
  WriteFile(installed / "Main.lua.bytes", code);
  EXPECT_FALSE(start());
  EXPECT_TRUE(
      log_.Contains(engine::LogLevel::Error, "Main.lua.bytes: it does not match its checksum"));
  EXPECT_TRUE(
      log_.Contains(engine::LogLevel::Warning,
                    "lua/Main.lua.bytes is reinstalled from the package at the next start"));
  EXPECT_EQ(ReadFile(project() / "appframework/needunzipfile.txt"),
            "lua/Main.lua.bytes|" + goodMd5 + "\n");
  AppConst::DebugMode = true;
}

TEST_F(BootTest, MissingOrFailingMainFailsStartUp) {
  const std::pair<const char*, const char*> cases[] = {
      {"missing", nullptr}, {"syntax error", "local = 1"}, {"runtime error", "error('boom')"}};
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    if (code) WriteLua("Main", code);
    std::string error;
    EXPECT_FALSE(StartHost(true, &error));
    EXPECT_NE(error.find("Main"), std::string::npos) << error;
    host_.reset();
  }
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "boom"));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "stack traceback"));
}

TEST_F(BootTest, EveryNativeModuleIsReachable) {
  ASSERT_TRUE(StartHost());
  AppFramework::LuaManager::Instanse()->InitStart();
  Run(R"(
    -- Preloaded or opened into the state: nothing may come from the system's module folders.
    package.cpath = ""
    assert(package.loaded["cjson"] ~= nil and package.loaded["cjson.safe"] ~= nil)
    local cjson = require("cjson")
    assert(cjson.decode('{"a":[1,2]}').a[2] == 2)
    local safe = require("cjson.safe")
    assert(safe.decode("{bad") == nil)
    assert(package.loaded["cjson"] == cjson)
    assert(package.preload["socket.core"] ~= nil and package.preload["mime.core"] ~= nil)
    assert(type(require("socket.core").gettime) == "function")
    assert(type(require("mime.core").b64) == "function")
    assert(require("struct").size("<i4") == 4)
    assert(require("bit").bxor(5, 3) == 6)
    assert(require("lpeg").match(require("lpeg").P("a"), "a") == 2)
    assert(type(require("pb").load) == "function")
    assert(type(require("protobuf.c").encode) == "function")
  )");
}

// Native entries that call back into Lua used to recurse until the C stack ran out (SIGSEGV)
// when the callback entered them again; every one now ends in the same Lua error.
TEST_F(BootTest, NativeEntriesReenteredWithoutEndRaiseCStackOverflow) {
  ASSERT_TRUE(StartHost());
  AppFramework::LuaManager::Instanse()->InitStart();
  Run(R"(
    local lpeg, pb = require("lpeg"), require("pb")
    local f = assert(io.open(")" APPHOST_SOURCE_DIR
      R"(/tests/lua/fixtures/modules/fixture.pb", "rb"))
    assert(pb.load(f:read("*a")))
    f:close()
    local P = "fixture.Point"
    local point = pb.encode(P, {x = 1, y = 2})
    local cmt, capture
    cmt = lpeg.Cmt(lpeg.P(1), function(s) return lpeg.match(cmt, s) end)
    capture = lpeg.P(1) / function() return capture:match("abc") end
    local cases = {
      {"lpeg match-time capture", function() return lpeg.match(cmt, "abc") end},
      {"lpeg function capture", function() return capture:match("abc") end},
      {"pb decode hook", function()
        pb.hook(P, function(t) return pb.decode(P, point) end)
        return pb.decode(P, point)
      end},
      {"pb encode hook", function()
        pb.hook(P, nil)
        pb.encode_hook(P, function(t) pb.encode(P, t) return t end)
        return pb.encode(P, {x = 1})
      end},
      {"string.gsub", function()
        local function again() return ("a"):gsub(".", again) end
        return again()
      end},
    }
    for _, c in ipairs(cases) do
      local ok, err = pcall(c[2])
      assert(not ok and tostring(err):find("C stack overflow", 1, true), c[1] .. ": " .. tostring(err))
      assert(#tostring(err) < 200, c[1] .. ": the message repeats itself: " .. #tostring(err))
    end
    -- the state goes on: each entry works again once unwound
    pb.encode_hook(P, nil)
    assert(pb.decode(P, point).y == 2)
    assert(lpeg.match(lpeg.C(lpeg.P(1)), "abc") == "a")
  )");
}

// Damaged byte code given to loadstring crashed the process (the install checksum covers
// installed files only): outside development mode scripts may load source text only.
TEST_F(BootTest, ScriptsLoadByteCodeOnlyInDevelopmentMode) {
  const std::string file = (dir_.path() / "chunk.luac").string();
  const std::string check = R"(
    local file = ")" + file +
                            R"("
    local code = string.dump(function() return 42 end)
    local damaged = code:sub(1, 12) .. string.rep("\255", 40) .. code:sub(53)
    local out = assert(io.open(file, "wb")); out:write(damaged); out:close()
    local function reader(s) local done = false
      return function() if done then return nil end done = true return s end end
    local refused = {
      {"loadstring", function() return loadstring(damaged) end, "a binary string of"},
      {"named", function() return loadstring(damaged, "=hot.lua") end, "hot.lua: byte code refused"},
      {"load", function() return load(code, "x", "b") end, "x: byte code refused"},
      {"reader", function() return load(reader(damaged)) end, "the chunk read by the function"},
      {"loadfile", function() return loadfile(file) end, file .. ": byte code refused"},
      {"dofile", function() return pcall(dofile, file) end, file .. ": byte code refused"},
    }
    for _, c in ipairs(RELEASE and refused or {}) do
      local f, err = c[2]()
      assert(not f and tostring(err):find(c[3], 1, true), c[1] .. ": " .. tostring(err))
    end
    -- source text loads in every mode, with its environment
    assert(loadstring("return 1 + 1")() == 2)
    assert(load(reader("return ...  "), "=r")(5) == 5)
    assert(load("return v", "=e", "t", {v = 7})() == 7)
    if not RELEASE then assert(loadstring(code)() == 42) end
  )";
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "development");
    debugMode_ = !release;
    ASSERT_TRUE(StartHost());
    Run(std::string("RELEASE = ") + (release ? "true" : "false") + check);
    host_.reset();
  }
  AppFramework::AppConst::DebugMode = true;
}

TEST_F(BootTest, CallFunctionOfMissingGlobalGivesNothing) {
  WriteLua("Main", "function add(a, b) return a + b end");
  ASSERT_TRUE(StartHost(true));
  auto* lua = AppFramework::LuaManager::Instanse();
  EXPECT_FALSE(lua->CallFunction("nosuch", {}).has_value());
  auto sum = lua->CallFunction("add", {lua::Value(2.0), lua::Value(3.0)});
  ASSERT_TRUE(sum.has_value());
  ASSERT_EQ(sum->size(), 1u);
  EXPECT_EQ(std::get<double>((*sum)[0]), 5.0);
}

TEST_F(BootTest, CloseThenDestroyDisposesOnce) {
  ASSERT_TRUE(StartHost());
  auto* lua = AppFramework::LuaManager::Instanse();
  lua->Close();
  EXPECT_EQ(lua->state(), nullptr);
  lua->Close();
  host_->Shutdown();
  EXPECT_EQ(AppFramework::LuaManager::Instanse(), nullptr);
  EXPECT_TRUE(log_.Contains("~GameManager was destroyed"));
}

// Destroying the "GameManager" object closes the Lua state through GameManager first; only then
// do the other managers' own destruction steps run, whatever their place on the object.
TEST_F(BootTest, DestroyingTheGameManagerObjectClosesTheStateBeforeAnyManagerIsDestroyed) {
  struct Witness : engine::Behaviour {
    bool* closedFirst;
    explicit Witness(bool* flag) : closedFirst(flag) {}
    void OnDestroy() override {
      auto* lua = AppFramework::LuaManager::Instanse();
      *closedFirst = lua && lua->state() == nullptr;
    }
  };
  ASSERT_TRUE(StartHost());
  bool closedFirst = false;
  engine::GameObject* gm = AppFramework::GameBegin::AppGameManager();
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(gm->AddComponent(std::make_unique<Witness>(&closedFirst)), nullptr);
  // Components are destroyed in the order they were added: move the witness before every
  // manager (the transform stays first).
  auto& list = const_cast<engine::ComponentList&>(gm->components());
  std::rotate(list.begin() + 1, list.end() - 1, list.end());
  host_->Shutdown();
  EXPECT_TRUE(closedFirst);
}

TEST_F(BootTest, CaptureScreenChoosesFormatByExtensionAndCallsBackAfterWriting) {
  WriteLua("Main", "");
  ASSERT_TRUE(StartHost(true));
  const std::pair<const char*, engine::ImageFileFormat> cases[] = {
      {"shot.JPG", engine::ImageFileFormat::Jpeg}, {"shot.jpg", engine::ImageFileFormat::Jpeg},
      {"shot.jpeg", engine::ImageFileFormat::Png}, {"shot.png", engine::ImageFileFormat::Png},
      {"shot", engine::ImageFileFormat::Png},
  };
  for (const auto& [name, format] : cases) {
    SCOPED_TRACE(name);
    const fs::path path = dir_.path() / name;
    WriteFile(path, "stale");
    Run("written = nil; GameManager.Instanse:CaptureScreen('" + path.string() +
        "', function() local f = io.open('" + path.string() +
        "', 'rb'); written = f and #f:read('*a') or 0; if f then f:close() end end)");
    EXPECT_FALSE(fs::exists(path));  // the old file goes at once
    Step(0.016, 3);
    ASSERT_TRUE(fs::exists(path));
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(
        engine::DetectImageFormat({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
        format);
    Run("assert(written and written > 0, 'callback ran before the file was written')");
  }
  // Only a file is replaced: an (empty) folder at the path is kept and the capture says why it
  // wrote nothing.
  const fs::path folder = dir_.path() / "folder.png";
  fs::create_directories(folder);
  Run("GameManager.Instanse:CaptureScreen('" + folder.string() + "', nil)");
  Step(0.016, 3);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(
      log_.Contains(engine::LogLevel::Error, "CaptureScreen: cannot write " + folder.string()));
}

TEST_F(BootTest, CaptureWithClosedStateWritesAndCallsNothing) {
  WriteLua("Main", "");
  ASSERT_TRUE(StartHost(true));
  const fs::path path = dir_.path() / "late.png";
  Run("GameManager.Instanse:CaptureScreen('" + path.string() +
      "', function() error('called') end)");
  AppFramework::LuaManager::Instanse()->Close();
  Step(0.016, 3);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(log_.Contains("called"));
}

TEST(MyDelegateFactory, UnregisteredTypeAndFirstMatchRemoval) {
  lua::State state;
  state.OpenLibs();
  ASSERT_TRUE(state.DoString("function f() n = (n or 0) + 1 end function g() end").has_value());
  lua::Function f = state.GetFunction("f");
  lua::Function g = state.GetFunction("g");

  AppFramework::MyDelegateFactory::Register();
  using Sig = void();
  try {
    AppFramework::MyDelegateFactory::CreateDelegate(typeid(lua::Delegate<Sig>), f);
    FAIL();
  } catch (const AppFramework::LuaException& e) {
    EXPECT_NE(std::string(e.what()).find("not register"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).rfind("Delegate ", 0), 0u);
  }

  AppFramework::MyDelegateFactory::RegisterType<Sig>();
  auto d = AppFramework::MyDelegateFactory::CreateDelegate(typeid(lua::Delegate<Sig>), f);
  d->AddLua(g);
  d->AddLua(f);
  ASSERT_EQ(d->Count(), 3u);
  lua::Function other = state.GetFunction("print");
  d = AppFramework::MyDelegateFactory::RemoveDelegate(d, other);
  EXPECT_EQ(d->Count(), 3u);  // not in the list: unchanged
  d = AppFramework::MyDelegateFactory::RemoveDelegate(d, f);
  ASSERT_EQ(d->Count(), 2u);  // only the first f went
  EXPECT_TRUE(d->Entries()[0].function == g);
  EXPECT_TRUE(d->Entries()[1].function == f);
}

}  // namespace
}  // namespace apphost_test
