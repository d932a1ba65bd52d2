// The Util operations that touch the engine, the installed files or the Lua manager.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "host/ground/app_const.h"
#include "host/luahost/lua_manager.h"
#include "host/services/util.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/device/device.h"
#include "platform/engine/device/profile.h"

namespace AppFramework {
namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

engine::GameObject* Util::Child(const engine::Transform* from, std::string_view path) {
  if (!from) return nullptr;
  engine::Transform* t = from->Find(path);
  return t ? t->gameObject() : nullptr;
}

engine::GameObject* Util::Child(const engine::GameObject* from, std::string_view path) {
  return from ? Child(from->transform(), path) : nullptr;
}

engine::GameObject* Util::Peer(const engine::Transform* from, std::string_view path) {
  return from ? Child(from->parent(), path) : nullptr;
}

engine::GameObject* Util::Peer(const engine::GameObject* from, std::string_view path) {
  return from ? Peer(from->transform(), path) : nullptr;
}

void Util::ClearChild(engine::Transform* parent) {
  if (!parent) return;
  for (int i = parent->childCount() - 1; i >= 0; --i) {
    if (engine::Transform* child = parent->GetChild(i))
      engine::Object::Destroy(child->gameObject());
  }
}

std::optional<std::string> Util::SearchPbFilePath(std::string_view fileName) {
  std::string path = DataPath() + "pb/" + std::string(fileName);
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return path;
  return std::nullopt;
}

std::string Util::LoadPbString(std::string_view name) {
  if (AppConst::DebugMode) {
    auto bytes = ReadWhole(engine::Application::dataPath() + "/GameRes/pb/" + std::string(name));
    return bytes ? std::move(*bytes) : std::string();
  }
  std::string bytes;
  if (auto path = SearchPbFilePath(engine::ToLowerAscii(name) + ".bytes")) {
    if (auto b = ReadWhole(*path)) bytes = std::move(*b);
  } else if (auto asset = engine::Resources::Load<engine::TextAsset>("pb/" + std::string(name))) {
    bytes.assign(asset->bytes().begin(), asset->bytes().end());
  }
  return Xor(bytes, AppConst::PbxorKey);
}

bool Util::NetAvailable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

bool Util::IsWifi() {
  return engine::Application::internetReachability() ==
         engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

void Util::Vibrate() {
  engine::Handheld::Vibrate();
}

bool Util::PlayFullScreenMovie(std::string_view path) {
  return engine::Handheld::PlayFullScreenMovie(path);
}

bool Util::PlayFullScreenMovie(std::string_view path, float r, float g, float b, float a) {
  return engine::Handheld::PlayFullScreenMovie(path, engine::Color{r, g, b, a});
}

void Util::ClearMemory() {
  engine::Resources::UnloadUnusedAssets();
  if (LuaManager* lua = LuaManager::Instanse()) lua->LuaGC();
}

void Util::Log(std::string_view text) {
  engine::Log::Info(text);
}
void Util::LogWarning(std::string_view text) {
  engine::Log::Warning(text);
}
void Util::LogError(std::string_view text) {
  engine::Log::Error(text);
}

}  // namespace AppFramework
