#include "host/boot/game_manager.h"

#include <algorithm>
#include <filesystem>

#include "host/luahost/lua_manager.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/graphics/texture2d.h"

namespace AppFramework {

GameManager::GameManager() = default;

GameManager::~GameManager() {
  if (instanse_ == this) instanse_ = nullptr;
}

void GameManager::Awake() {
  instanse_ = this;
  engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
}

void GameManager::Init() {
  engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
}

bool GameManager::OnResourceInited() {
  LuaManager* lua = LuaManager::Instanse();
  if (!lua || !lua->state()) {
    engine::Log::Error("GameManager.OnResourceInited: no Lua manager");
    return false;
  }
  lua->InitStart();
  return lua->state()->DoFile("Main").has_value();
}

void GameManager::CaptureScreen(std::string fullpath, lua::Function luafunc) {
  StartCoroutine(CaptureRoutine(std::move(fullpath), std::move(luafunc)));
}

namespace {

bool IsJpegPath(const std::string& path) {
  return engine::ToLowerAscii(std::filesystem::path(path).extension().string()) == ".jpg";
}

}  // namespace

engine::Routine GameManager::CaptureRoutine(std::string fullpath, lua::Function luafunc) {
  // A file goes; a folder in its place stays (remove() would take an empty one) and the write
  // below fails, saying so.
  std::error_code ec;
  const std::filesystem::file_status there = std::filesystem::symlink_status(fullpath, ec);
  if (std::filesystem::exists(there) && !std::filesystem::is_directory(there))
    std::filesystem::remove(fullpath, ec);
  co_await engine::EndOfFrame{};
  const int width = engine::Screen::width();
  const int height = engine::Screen::height();
  auto texture =
      std::make_unique<engine::Texture2D>(width, height, engine::TextureFormat::RGB24, false);
  {
    APPHOST_PROFILE_SCOPE("Capture: read pixels");
    texture->ReadPixels(0, 0, width, height, 0, 0);
    texture->Apply();
  }
  co_await engine::NextFrame{};
  {
    // Scopes end before any wait: a routine's wait may leave the frame.
    APPHOST_PROFILE_SCOPE("Capture: encode and write");
    std::vector<uint8_t> bytes =
        IsJpegPath(fullpath) ? texture->EncodeToJPG() : texture->EncodeToPNG();
    texture.reset();
    std::string error;
    if (!engine::WriteFileDurably(
            fullpath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            &error))
      engine::Log::Error("CaptureScreen: " + error);
  }
  if (luafunc.IsSet() && luafunc.IsAlive()) {
    luafunc.Call();
    luafunc.Dispose();
  }
}

// Destroying the "GameManager" object disables every manager before any of them is destroyed:
// shutting down at this component's disabling closes the Lua state before the other managers'
// own destruction steps run, whatever their order on the object.
void GameManager::OnDisable() {
  if (isDestroying()) Shutdown();
}

void GameManager::OnDestroy() {
  Shutdown();
  if (instanse_ == this) instanse_ = nullptr;
}

void GameManager::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (LuaManager* lua = LuaManager::Instanse()) lua->Close();
  engine::Log::Info("~GameManager was destroyed");
  engine::Resources::UnloadUnusedAssets();
}

}  // namespace AppFramework
