// Script face of ResourceManager. LoadAsset overloads by argument: (path, names, fn) and
// (path, name, fn) load asynchronously and call fn with the array of assets; (path, names), and
// the same with a nil fn, load synchronously and return the array, or nil when the bundle is
// missing.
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
      .Doc(
          "Loads assets from asset bundles by path, synchronously or with a callback, counting "
          "bundle references")
      // A nil function is no function: the call is the synchronous form, whose reference the
      // script knows of (it has the assets) and releases; the asynchronous one would count a
      // reference for a load nobody hears of.
      .Method("LoadAsset",
              [](ResourceManager* m, std::string path, std::vector<std::string> names,
                 lua::Function fn) -> std::optional<std::vector<lua::OwnedObject>> {
                if (!fn.IsSet()) return Owned(m->LoadAsset(path, names));
                m->LoadAsset(path, std::move(names), std::move(fn));
                return std::nullopt;
              })
      .Method("LoadAsset",
              [](ResourceManager* m, std::string path, std::string name,
                 lua::Function fn) -> std::optional<std::vector<lua::OwnedObject>> {
                std::vector<std::string> names{std::move(name)};
                if (!fn.IsSet()) return Owned(m->LoadAsset(path, names));
                m->LoadAsset(path, std::move(names), std::move(fn));
                return std::nullopt;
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
