// Script face of ResourceManager. LoadAsset overloads by argument: (path, names, fn) and
// (path, name, fn) load asynchronously and call fn with the array of assets; (path, names) loads
// synchronously and returns the array, or nil when the bundle is missing.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/assets/assets_lua.h"
#include "host/assets/resource_manager.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
namespace {

std::optional<std::vector<lua::OwnedObject>> Owned(
    const std::optional<ResourceManager::Assets>& assets) {
  if (!assets) return std::nullopt;
  std::vector<lua::OwnedObject> out;
  out.reserve(assets->size());
  for (const auto& a : *assets) out.push_back({a});
  return out;
}

}  // namespace

void RegisterResourceManager(lua::State& L) {
  lua::Class<ResourceManager, engine::Behaviour>(L, "AppFramework", "ResourceManager")
      .Method("LoadAsset",
              [](ResourceManager* m, std::string path, std::vector<std::string> names,
                 lua::Function fn) { m->LoadAsset(path, std::move(names), std::move(fn)); })
      .Method("LoadAsset",
              [](ResourceManager* m, std::string path, std::string name, lua::Function fn) {
                m->LoadAsset(path, std::vector<std::string>{std::move(name)}, std::move(fn));
              })
      .Method("LoadAsset",
              [](ResourceManager* m, std::string path, std::vector<std::string> names) {
                return Owned(m->LoadAsset(path, names));
              })
      .Method("LoadAllAssets",
              [](ResourceManager* m, std::string path) { return Owned(m->LoadAllAssets(path)); })
      .Method("UnloadAssetBundleByName",
              [](ResourceManager* m, std::string path, std::optional<bool> thorough) {
                return m->UnloadAssetBundleByName(path, thorough.value_or(true));
              })
      .Method("UnloadAllLoadedAssetBundles",
              [](ResourceManager* m, std::optional<bool> thorough) {
                m->UnloadAllLoadedAssetBundles(thorough.value_or(true));
              })
      .Method("GetRealAssetPath",
              [](ResourceManager* m, std::string path) { return m->GetRealAssetPath(path); })
      .Property(
          "assetBundleManifest",
          [](ResourceManager* m) { return lua::OwnedObject{m->assetBundleManifest()}; },
          [](ResourceManager* m, lua::OwnedArg<engine::AssetBundleManifest> manifest) {
            m->set_assetBundleManifest(std::move(manifest.object));
          })
      .StaticFunction(
          "StaticLoadAllAssets",
          [](std::string path) { return Owned(ResourceManager::StaticLoadAllAssets(path)); })
      .StaticFunction("StaticLoadAsset",
                      [](std::string path, std::optional<std::string> name) {
                        return lua::OwnedObject{ResourceManager::StaticLoadAsset(path, name)};
                      })
      .StaticFunction("UnloadUnusedAssets", [] { ResourceManager::UnloadUnusedAssets(); })
      .StaticProperty("Instanse", [] { return ResourceManager::Instanse(); });
  lua::RegisterComponentType<ResourceManager>(L);
}

}  // namespace AppFramework
