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
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/routine.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class ResourceManager : public engine::Behaviour {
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
    ++manifestGeneration_;
  }

  // Asynchronous loads.
  void LoadAsset(const std::string& path, const std::string& assetName, SharpFunc func);
  void LoadAsset(const std::string& path, std::vector<std::string> assetNames, SharpFunc func);
  void LoadAsset(const std::string& path, std::vector<std::string> assetNames, lua::Function func);
  // Synchronous loads; none when the bundle is missing. An empty name list means every asset.
  std::optional<Assets> LoadAsset(const std::string& path,
                                  const std::vector<std::string>& assetNames);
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
  std::optional<std::vector<std::string>> DontDestroyDependencies(
      const std::string& bundleName) const;
  size_t loadedBundleCount() const;
  size_t pendingRequestCount(const std::string& bundleName) const;

  void Awake() override;
  void OnDestroy() override;

 private:
  using Visited = std::shared_ptr<std::unordered_set<std::string>>;

  // Everything known about one bundle name. The loaded-bundle record (m_LoadedAssetBundles)
  // and the recorded dependency list (m_child_dependencies_DontDestroy) live here, and the
  // manifest's dependency list of the name is kept as pointers to the other names' entries, so the
  // synchronous walks and the release walk go from entry to entry without hashing a name. Entries
  // stay in place once made (pointers to them stay valid); a name without a record is a bundle that
  // is not loaded.
  struct Entry {
    // The fields every walk reads come first, so a visit touches one cache line of the entry.
    uint64_t mark = 0;                // last synchronous walk that visited the name
    uint64_t depsGeneration = 0;      // manifest that `deps` was taken from
    uint64_t recordedGeneration = 0;  // manifest whose dependencies are all in dontDestroy
    RecordPtr record;                 // m_LoadedAssetBundles[name]
    std::vector<Entry*> deps;         // the manifest's full dependency list of the name
    std::vector<Entry*> dontDestroy;  // m_child_dependencies_DontDestroy[name]
    bool hasDontDestroy = false;      // m_child_dependencies_DontDestroy has the name
    bool isBundlePath = false;        // the name maps to itself (lower case, folder, extension)
    std::string name;
  };

  Entry& EntryOf(const std::string& name);
  Entry* FindEntry(const std::string& name);
  const Entry* FindEntry(const std::string& name) const;
  const std::vector<Entry*>& DependencyEntries(Entry& entry);
  void AddDontDestroy(Entry& entry, Entry& dependency);

  void StartLoad(const std::string& bundleName, LoadAssetRequest request);
  // Raw records: a synchronous walk runs no callback that could drop one.
  Reference_AssetBundle* LoadAssetBundle(Entry& entry, uint64_t mark);
  std::optional<Assets> LoadSync(const std::string& path, const std::vector<std::string>& names);
  engine::Routine OnLoadAsset(std::string name, Visited visited);
  engine::Routine OnLoadAssetBundle(std::string name);
  void DidLoadAsset(const std::string& name);
  engine::Routine OnLoadAssetCompleted(std::string name);
  void Release(const std::string& key, const std::string& real, bool thorough, uint64_t mark,
               std::vector<std::string>& released);
  void ReleaseEntry(Entry& entry, const std::string& real, bool thorough, uint64_t mark,
                    std::vector<std::string>& released);
  const std::vector<std::string>& DependenciesOf(const std::string& name) const;

  static inline ResourceManager* instanse_ = nullptr;

  std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
  uint64_t manifestGeneration_ = 1;  // moves on whenever the manifest is assigned
  uint64_t walkMark_ = 0;
  std::unordered_map<std::string, Entry> m_entries;
  std::unordered_map<std::string, std::vector<std::string>> m_child_dependencies;
  std::unordered_map<std::string, std::vector<std::string>> m_father_dependencies;
  std::unordered_map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;
};

}  // namespace AppFramework
