// The one component through which scripts and the host load assets from asset bundles.
//
// A path ("UI/Bag") maps to a bundle name ("res/ui/bag.unity3d.bytes"); a load counts one
// reference on the bundle and on every bundle of its manifest dependency set, a release takes
// one off each, and a bundle whose count reaches zero is unloaded. Asynchronous loads run in
// frame routines that start at once, so a request whose bundles are all loaded or known to be
// missing completes inside the call that made it. Every walk skips the names it has visited (the
// synchronous and release walks by a mark in the bundle's state, the asynchronous one by a set of
// its own), which also ends dependency cycles. Bundle names are interned to dense ids, so the state
// of a bundle is one entry in an array and its lists are runs of ids. Main thread only.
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

#include "host/assets/bundle_names.h"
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

  struct LoadAssetRequest {
    std::vector<std::string> assetNames;
    lua::Function luaFunc;
    SharpFunc sharpFunc;
    std::string caller;  // development mode: the Lua source:line that asked, for warnings
  };

  ResourceManager();
  ~ResourceManager() override;
  std::string_view TypeName() const override { return "ResourceManager"; }

  static ResourceManager* Instanse() { return instanse_; }

  const std::shared_ptr<engine::AssetBundleManifest>& assetBundleManifest() const {
    return m_AssetBundleManifest;
  }
  void set_assetBundleManifest(std::shared_ptr<engine::AssetBundleManifest> manifest);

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

  // Bookkeeping, read by tests and diagnostics. A record pointer stays valid until the next load.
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

  // A run of bundle ids in m_pool.
  struct Run {
    uint32_t begin = 0;
    uint32_t count = 0;
  };
  // A list that may grow: with `cap` below `count` it is borrowed (a recorded list that still
  // equals a dependency list) and is copied before it grows.
  struct List : Run {
    uint32_t cap = 0;
  };

  // Everything known about one bundle name, indexed by the name's id:
  // its record in m_LoadedAssetBundles (when `loaded`), the manifest's full dependency list of the
  // name and its m_child_dependencies_DontDestroy list, both as runs of ids.
  struct Bundle {
    uint32_t mark = 0;            // last synchronous or release walk that visited the name
    uint32_t tag = 0;             // scratch mark of list merges
    uint32_t depsGeneration = 0;  // manifest that `deps` was taken from
    uint32_t serial = 0;          // which record: a record made later has a larger serial
    Run deps;                     // the manifest's full dependency list
    List dontDestroy;             // m_child_dependencies_DontDestroy[name]
    bool loaded = false;          // m_LoadedAssetBundles has the name
    bool hasDontDestroy = false;  // m_child_dependencies_DontDestroy has the name
    bool recorded = false;        // `deps` has been added to `dontDestroy`
    bool isBundlePath = false;    // the name maps to itself (lower case, folder, extension)
    Reference_AssetBundle record;
  };

  BundleId Intern(std::string_view name);
  // The id of the bundle a load path names ("res/" + the path lower-cased + the extension when
  // missing), built in a reused buffer and hashed once.
  BundleId InternLoadName(const std::string& path);
  Bundle* Find(const std::string& name);
  const Bundle* Find(const std::string& name) const;
  std::string_view NameOf(BundleId id) const { return m_names.Name(id); }
  Run DependencyRun(BundleId id);
  // Adds the ids of `run` that are not in id's recorded list yet, in order (never id itself).
  void MergeDontDestroy(BundleId id, Run run);
  uint32_t NextMark();  // a fresh visit mark for one walk
  void NextGeneration();
  void CreateRecord(Bundle& b);
  void DropRecord(Bundle& b);

  void StartLoad(const std::string& bundleName, LoadAssetRequest request);
  // Records are read by id again after any call that may intern a name (the table may move).
  Reference_AssetBundle* LoadAssetBundle(BundleId id, uint32_t mark);
  std::optional<Assets> LoadSync(const std::string& path, const std::vector<std::string>& names);
  engine::Routine OnLoadAsset(std::string name, Visited visited);
  engine::Routine OnLoadAssetBundle(std::string name);
  void DidLoadAsset(const std::string& name);
  // Development mode: who asked for the bundle (or for a load that waits for it).
  std::string RequestCaller(const std::string& name) const;
  engine::Routine OnLoadAssetCompleted(std::string name);
  // `real` is the name listed when the bundle is released; empty for the bundle's own name.
  void ReleaseEntry(BundleId id, std::string_view real, bool thorough, uint32_t mark,
                    std::vector<std::string>& released);
  void ReleaseKey(const std::string& key, std::string_view real, bool thorough, uint32_t mark,
                  std::vector<std::string>& released);
  const std::vector<std::string>& DependenciesOf(std::string_view name) const;

  static inline ResourceManager* instanse_ = nullptr;

  std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
  uint32_t manifestGeneration_ = 1;  // moves on whenever the manifest is assigned
  uint32_t walkMark_ = 0;
  uint32_t tagMark_ = 0;
  uint32_t recordSerial_ = 0;
  BundleNames m_names;
  std::vector<Bundle> m_bundles;  // by id
  std::vector<BundleId> m_pool;   // the id runs of every list
  std::string m_scratch;          // the bundle name of a load or release being looked up
  std::unordered_map<std::string, std::vector<std::string>> m_child_dependencies;
  std::unordered_map<std::string, std::vector<std::string>> m_father_dependencies;
  std::unordered_map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;
};

}  // namespace AppFramework
