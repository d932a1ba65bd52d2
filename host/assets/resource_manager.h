// The one component through which scripts and the host load assets from asset bundles.
//
// A path ("UI/Bag") maps to a bundle name ("res/ui/bag.unity3d.bytes"); a load counts one
// reference on the bundle and on every bundle of its manifest dependency set, a release takes
// one off each, and a bundle whose count reaches zero is unloaded. Asynchronous loads run in
// frame routines that start at once, so a request whose bundles are all loaded or known to be
// missing completes inside the call that made it. Both walks carry a per-call set of the names
// already visited, which also ends dependency cycles. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/routine.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class ResourceManager : public engine::MonoBehaviour {
 public:
  using Assets = std::vector<engine::AssetPtr>;
  using SharpFunc = std::function<void(const Assets&)>;

  struct Reference_AssetBundle {
    std::shared_ptr<engine::AssetBundle> assetbundle;
    int32_t reference = 0;
    bool haveAsset = true;
  };
  using RecordPtr = std::shared_ptr<Reference_AssetBundle>;

  struct LoadAssetRequest {
    std::vector<std::string> assetNames;
    lua::Function luaFunc;
    SharpFunc sharpFunc;
  };

  ResourceManager();
  ~ResourceManager() override;
  std::string_view TypeName() const override { return "ResourceManager"; }

  static ResourceManager* Instanse() { return instanse_; }

  const std::shared_ptr<engine::AssetBundleManifest>& assetBundleManifest() const {
    return m_AssetBundleManifest;
  }
  void set_assetBundleManifest(std::shared_ptr<engine::AssetBundleManifest> manifest) {
    m_AssetBundleManifest = std::move(manifest);
  }

  // Asynchronous loads.
  void LoadAsset(const std::string& path, const std::string& assetName, SharpFunc func);
  void LoadAsset(const std::string& path, std::vector<std::string> assetNames, SharpFunc func);
  void LoadAsset(const std::string& path, std::vector<std::string> assetNames, lua::Function func);
  // Synchronous loads; none when the bundle is missing. An empty name list means every asset.
  std::optional<Assets> LoadAsset(const std::string& path, const std::vector<std::string>& assetNames);
  std::optional<Assets> LoadAllAssets(const std::string& path);
  static std::optional<Assets> StaticLoadAllAssets(const std::string& path);
  static engine::AssetPtr StaticLoadAsset(const std::string& path,
                                          const std::optional<std::string>& assetName);

  std::vector<std::string> UnloadAssetBundleByName(const std::string& path, bool thorough = true);
  void UnloadAllLoadedAssetBundles(bool thorough = true);
  static void UnloadUnusedAssets();

  std::optional<std::string> GetRealAssetPath(const std::string& path) const;

  // Bookkeeping, read by tests and diagnostics.
  const Reference_AssetBundle* Record(const std::string& bundleName) const;
  const std::vector<std::string>* ChildDependencies(const std::string& bundleName) const;
  const std::vector<std::string>* DontDestroyDependencies(const std::string& bundleName) const;
  size_t loadedBundleCount() const { return m_LoadedAssetBundles.size(); }
  size_t pendingRequestCount(const std::string& bundleName) const;

  void Awake() override;
  void OnDestroy() override;

 private:
  using Visited = std::shared_ptr<std::unordered_set<std::string>>;

  void StartLoad(const std::string& bundleName, LoadAssetRequest request);
  RecordPtr LoadAssetBundle(const std::string& name, std::unordered_set<std::string>& visited);
  std::optional<Assets> LoadSync(const std::string& path, const std::vector<std::string>& names);
  engine::Routine OnLoadAsset(std::string name, Visited visited);
  engine::Routine OnLoadAssetBundle(std::string name);
  void DidLoadAsset(const std::string& name);
  engine::Routine OnLoadAssetCompleted(std::string name);
  void Release(const std::string& key, const std::string& real, bool thorough,
               std::unordered_set<std::string>& visited, std::vector<std::string>& released);
  const std::vector<std::string>& DependenciesOf(const std::string& name) const;

  static inline ResourceManager* instanse_ = nullptr;

  std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
  std::unordered_map<std::string, RecordPtr> m_LoadedAssetBundles;
  std::unordered_map<std::string, std::vector<std::string>> m_child_dependencies;
  std::unordered_map<std::string, std::vector<std::string>> m_father_dependencies;
  std::unordered_map<std::string, std::vector<std::string>> m_child_dependencies_DontDestroy;
  std::unordered_map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;
};

}  // namespace AppFramework
