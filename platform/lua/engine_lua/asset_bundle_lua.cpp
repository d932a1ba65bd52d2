// AssetBundle, AssetBundleManifest and the asynchronous operations of bundles, built-in
// resources and scenes. Bundles and the assets loaded from them are owned by their Lua values
// (and by the host's managers); `type` arguments are class tables (`GameObject`, `Sprite`).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

// Lets scripts load bundles and assets, at once or through request objects, and keeps the results
// alive for as long as Lua holds them. Loaded objects leave the bindings wrapped in OwnedObject,
// singly or as a vector, so each Lua value carries its own share. Requests are returned unwrapped,
// and their asset properties do the wrapping when read. Optional class arguments are turned into
// type names before they reach the engine.
std::vector<OwnedObject> Owned(const std::vector<engine::AssetPtr>& assets) {
  std::vector<OwnedObject> out;
  // The output has exactly one element per input asset and keeps the order, so one allocation is
  // enough.
  out.reserve(assets.size());
  // Copying the pointer adds a share; the source vector keeps its own.
  for (const auto& a : assets) out.push_back({a});
  return out;
}

}  // namespace

// Gives the registered class name of the argument, or an empty string when the script left it out.
// A present argument must have a non-null cls, since it is dereferenced directly.
std::string TypeNameOf(const std::optional<ClassArg>& type) {
  return type ? type->cls->name : std::string();
}

// Registers the base operation before the three request classes that name it as their base; keep
// that order when adding a request type.
void RegisterAssetBundles(State& state) {
  using engine::AssetBundle;
  using engine::AssetBundleCreateRequest;
  using engine::AssetBundleManifest;
  using engine::AssetBundleRequest;
  using engine::AsyncOperation;

  // Both properties are read-only, and the request classes below take this class as their base
  // instead of binding them again.
  Class<AsyncOperation>(state, "Engine", "AsyncOperation")
      .Property("isDone", &AsyncOperation::isDone)
      .Property("progress", &AsyncOperation::progress);

  // The wrapper ties a share of the bundle to the Lua value, so the bundle can outlive the request
  // it came from. A null bundle reaches the script as nil.
  Class<AssetBundleCreateRequest, AsyncOperation>(state, "Engine", "AssetBundleCreateRequest")
      .Property("assetBundle",
                [](AssetBundleCreateRequest* r) { return OwnedObject{r->assetBundle()}; });

  Class<AssetBundleRequest, AsyncOperation>(state, "Engine", "AssetBundleRequest")
      .Property("asset", [](AssetBundleRequest* r) { return OwnedObject{r->asset()}; })
      .Property("allAssets", [](AssetBundleRequest* r) { return Owned(r->allAssets()); });

  Class<engine::ResourceRequest, AsyncOperation>(state, "Engine", "ResourceRequest")
      .Property("asset", [](engine::ResourceRequest* r) { return OwnedObject{r->asset()}; });

  // Synchronous loaders return an OwnedObject, while the Async ones return the request itself,
  // which is not registered as an engine Object.
  Class<AssetBundle, engine::Object>(state, "Engine", "AssetBundle")
      .Doc("A loaded asset bundle: its assets by name")
      .StaticFunction("LoadFromFile",
                      [](std::string path) { return OwnedObject{AssetBundle::LoadFromFile(path)}; })
      .StaticFunction(
          "LoadFromFileAsync",
          [](std::string path) { return AssetBundle::LoadFromFileAsync(std::move(path)); })
      .StaticFunction("LoadFromMemory",
                      [](std::vector<uint8_t> bytes) {
                        // The byte vector is the lambda's own by-value parameter, so it can be
                        // moved on instead of copying the whole bundle image again.
                        return OwnedObject{AssetBundle::LoadFromMemory(std::move(bytes))};
                      })
      .StaticFunction("LoadFromMemoryAsync",
                      [](std::vector<uint8_t> bytes) {
                        return AssetBundle::LoadFromMemoryAsync(std::move(bytes));
                      })
      .StaticFunction("GetAllLoadedAssetBundles",
                      [] {
                        // A fresh vector is built on each call, so a script that keeps the result
                        // also holds a share of every bundle listed in it.
                        std::vector<OwnedObject> out;
                        for (auto& b : AssetBundle::GetAllLoadedAssetBundles()) out.push_back({b});
                        return out;
                      })
      .Property("isStreamedSceneAssetBundle", &AssetBundle::isStreamedSceneAssetBundle)
      .Method("LoadAsset",
              [](AssetBundle* b, std::string name, std::optional<ClassArg> type) {
                return OwnedObject{b->LoadAsset(name, TypeNameOf(type))};
              })
      .Method("LoadAssetAsync",
              [](AssetBundle* b, std::string name, std::optional<ClassArg> type) {
                // Only name is moved here; type is a separate argument, so the order in which the
                // two are evaluated does not matter.
                return b->LoadAssetAsync(std::move(name), TypeNameOf(type));
              })
      .Method("LoadAllAssets",
              [](AssetBundle* b, std::optional<ClassArg> type) {
                return Owned(b->LoadAllAssets(TypeNameOf(type)));
              })
      .Method("LoadAllAssetsAsync",
              [](AssetBundle* b, std::optional<ClassArg> type) {
                return b->LoadAllAssetsAsync(TypeNameOf(type));
              })
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths)
      .Method("Unload", &AssetBundle::Unload);

  // Both dependency queries take the bundle name as a string and are wrapped in lambdas, while
  // GetAllAssetBundles binds directly.
  Class<AssetBundleManifest, engine::Object>(state, "Engine", "AssetBundleManifest")
      .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
      .Method("GetAllDependencies",
              [](AssetBundleManifest* m, std::string name) { return m->GetAllDependencies(name); })
      .Method("GetDirectDependencies", [](AssetBundleManifest* m, std::string name) {
        return m->GetDirectDependencies(name);
      });
}

}  // namespace lua::engine_face
