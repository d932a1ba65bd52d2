// Asset bundles: zip containers of assets with an index (docs/game-project.md, "Asset bundles").
//
// A bundle is known by the name in its index; loading a bundle whose name is already loaded
// fails with an error in the log, as a device does. The loaded bundle keeps its archive in
// memory and decodes an asset the first time it is asked for; later loads give the same object.
// Unload(false) lets go of the bundle while its loaded assets live on until nothing holds them
// (Resources.UnloadUnusedAssets frees them); Unload(true) destroys them too.
//
// Asynchronous operations finish in a later frame: the work is done the first time the
// operation is polled in a frame after the one that started it (a waiting routine polls every
// frame), or at once when a script reads its result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/assets/asset_types.h"
#include "platform/engine/base/async_operation.h"
#include "platform/engine/core/object.h"

typedef struct zip zip_t;

namespace engine {

struct BundleAssetEntry {
  std::string name;   // lower-cased file name ("panel.prefab")
  std::string type;   // "TextAsset", "Texture2D", "SpriteAtlas", "GameObject", "Scene",
                      // "AssetBundleManifest"
  std::string path;   // the source's asset path ("Assets/Res/UI/Panel/Panel.prefab"), may be empty
  std::string entry;  // archive entry holding the bytes
  std::string atlas;  // Texture2D only: the tag of the late-bound atlas that holds its pixels
};

class AssetBundle : public Object, public std::enable_shared_from_this<AssetBundle> {
 public:
  ~AssetBundle() override;
  std::string_view TypeName() const override { return "AssetBundle"; }

  // Null (and an error in the log naming the file and the reason) when the file is missing,
  // corrupt or truncated, its index is invalid, or a bundle of the same name is loaded.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes,
                                                     std::string_view origin = "memory");
  static std::shared_ptr<class AssetBundleCreateRequest> LoadFromFileAsync(std::string path);
  static std::shared_ptr<class AssetBundleCreateRequest> LoadFromMemoryAsync(
      std::vector<uint8_t> bytes);

  // By name (case-insensitive; the extension may be left out), of the given type ("" or
  // "Object" for any). Null when absent, when the bundle holds streamed scenes, or when the
  // asset does not decode (logged).
  AssetPtr LoadAsset(std::string_view name, std::string_view type = {});
  std::shared_ptr<class AssetBundleRequest> LoadAssetAsync(std::string name, std::string type = {});
  std::vector<AssetPtr> LoadAllAssets(std::string_view type = {});
  std::shared_ptr<class AssetBundleRequest> LoadAllAssetsAsync(std::string type = {});
  std::vector<std::string> GetAllAssetNames() const;
  std::vector<std::string> GetAllScenePaths() const;
  bool isStreamedSceneAssetBundle() const { return streamed_; }
  const std::vector<BundleAssetEntry>& entries() const { return entries_; }

  void Unload(bool unloadAllLoadedObjects);
  // The assets loaded from the bundle so far (Unload(true) destroys them).
  std::vector<AssetPtr> LoadedAssets() const;
  // The scene objects whose components hold one of `assets` (or a sprite of one of their
  // textures) in a serialized field, as "Canvas/Shop/Icon (Image.sprite)", at most `limit`.
  static std::vector<std::string> UsersOf(const std::vector<AssetPtr>& assets, size_t limit = 8);
  bool isUnloaded() const { return unloaded_; }

  // Raw bytes of an index entry (scenes of a streamed-scene bundle); false when absent.
  bool ReadEntry(std::string_view entry, std::vector<uint8_t>& bytes) const;

  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  static size_t LoadedCount();
  static std::shared_ptr<AssetBundle> FindLoaded(std::string_view name);
  // The asset with this source path in any loaded bundle, of the given type; null when none.
  static AssetPtr LoadByAssetPath(std::string_view assetPath, std::string_view type);
  // Scene data of a scene named `sceneName` in a loaded streamed-scene bundle.
  static bool FindStreamedScene(std::string_view sceneName, std::vector<uint8_t>& bytes,
                                std::string* path);

  // Used by make_shared only.
  struct PassKey {};
  AssetBundle(PassKey, std::string name);

 private:
  const BundleAssetEntry* Find(std::string_view name, std::string_view type) const;
  AssetPtr Load(const BundleAssetEntry& e, std::string_view type);

  std::vector<uint8_t> bytes_;
  zip_t* archive_ = nullptr;
  bool streamed_ = false;
  bool unloaded_ = false;
  std::vector<BundleAssetEntry> entries_;
  std::map<std::string, LoadedAsset, std::less<>> loaded_;  // by entry name
};

// The dependency graph of the packed bundles (the asset "AssetBundleManifest" of the manifest
// bundle "StreamingAssets.bytes").
class AssetBundleManifest : public Object {
 public:
  // bundles in the manifest's order, each with its direct dependencies.
  explicit AssetBundleManifest(
      std::vector<std::pair<std::string, std::vector<std::string>>> bundles);
  std::string_view TypeName() const override { return "AssetBundleManifest"; }

  const std::vector<std::string>& GetAllAssetBundles() const { return names_; }
  // Every bundle reachable from `name`, never `name` itself; empty for an unknown name. Order:
  // breadth first from the direct dependencies, each name once (cycles end there).
  const std::vector<std::string>& GetAllDependencies(std::string_view name) const;
  const std::vector<std::string>& GetDirectDependencies(std::string_view name) const;
  // GetAllDependencies as pointers to one shared copy of each name, for walks that visit many
  // bundles: equal names are one string in memory.
  const std::vector<const std::string*>& GetAllDependencyNames(std::string_view name) const;

  static std::shared_ptr<AssetBundleManifest> Parse(std::span<const uint8_t> json,
                                                    std::string* error);
  std::string ToJson() const;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Lists =
      std::unordered_map<std::string, std::vector<std::string>, NameHash, std::equal_to<>>;
  std::vector<std::string> names_;
  Lists direct_;
  mutable Lists all_;  // filled on first use; references stay valid as it grows
  mutable std::unordered_map<std::string, std::vector<const std::string*>, NameHash,
                             std::equal_to<>>
      allNames_;
  mutable std::unordered_set<std::string, NameHash, std::equal_to<>> pool_;
};

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  bool isDone() const override;
  float progress() const override { return isDone() ? 1.0f : 0.0f; }
  // Finishes the load now when it has not finished yet.
  std::shared_ptr<AssetBundle> assetBundle();

  AssetBundleCreateRequest(std::string path, std::vector<uint8_t> bytes, bool fromFile);

 private:
  void Finish() const;
  std::string path_;
  mutable std::vector<uint8_t> bytes_;
  bool fromFile_;
  uint64_t startFrame_;
  mutable bool done_ = false;
  mutable std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name, std::string type,
                     bool all);
  bool isDone() const override;
  float progress() const override { return isDone() ? 1.0f : 0.0f; }
  AssetPtr asset();
  std::vector<AssetPtr> allAssets();

 private:
  void Finish() const;
  std::shared_ptr<AssetBundle> bundle_;
  std::string name_, type_;
  bool all_;
  uint64_t startFrame_;
  mutable bool done_ = false;
  mutable std::vector<AssetPtr> assets_;
};

// Writes bundles (the packer, tools and tests). Entries are written in the order added, with
// fixed times; image files are stored, the rest deflated.
class AssetBundleWriter {
 public:
  explicit AssetBundleWriter(std::string name, bool streamedScenes = false)
      : name_(std::move(name)), streamed_(streamedScenes) {}
  void AddAsset(BundleAssetEntry entry, std::vector<uint8_t> bytes);
  // An extra archive entry (the pixels of an atlas's sprites).
  void AddFile(std::string entry, std::vector<uint8_t> bytes);
  // Empty with *error set on failure.
  std::vector<uint8_t> Finish(std::string* error = nullptr) const;

 private:
  std::string name_;
  bool streamed_;
  std::vector<BundleAssetEntry> entries_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files_;
};

}  // namespace engine
