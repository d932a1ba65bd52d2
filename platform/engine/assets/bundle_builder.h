// Turns a project's asset sources (Assets/Res) into bundles: one bundle per folder, named
// "res/<folder path lower-cased>.unity3d.bytes", its assets named by file name lower-cased. A
// folder of ".scene" files becomes a streamed-scene bundle. ".spriteatlas" sources (JSON: "tag",
// "sprites" - files relative to the atlas or asset paths - and "packed", true by default) become
// atlases carrying their sprites' pixels; the sprites of an atlas that is not packed become
// late-bound (their own bundle keeps a stub). Dependencies come from the asset paths that
// prefabs and scenes refer to. The packer writes what this builds; development mode builds a
// bundle from the sources when it is asked for one. Output is deterministic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"

namespace engine {

// The bundle an asset path of Assets/Res packs into ("Assets/Res/UI/Panel/a.png" ->
// "res/ui/panel.unity3d.bytes"); "" for other paths.
std::string BundleOfAssetPath(std::string_view assetPath);

struct BundlePlan {
  std::string name;    // "res/ui/panel.unity3d.bytes"
  std::string folder;  // below Assets/Res, as on disk ("UI/Panel")
  bool streamedScenes = false;
  std::vector<std::string> files;         // file names in the folder, sorted
  std::vector<std::string> dependencies;  // bundle names, sorted
};

class BundleBuilder {
 public:
  // Reads and checks every source below `assetsFolder`/Res. False with *error naming the file
  // when a source is refused: two names equal once lower-cased, scenes mixed with other assets,
  // an atlas or scene data file that does not read, a reference to an asset that does not
  // exist. Files at the top of Res belong to no bundle and are left out.
  bool Scan(const std::filesystem::path& assetsFolder, std::string* error);

  const std::vector<BundlePlan>& bundles() const { return bundles_; }
  const BundlePlan* Find(std::string_view bundleName) const;
  std::vector<uint8_t> Build(const BundlePlan& plan, std::string* error) const;
  // The manifest bundle "StreamingAssets.bytes" (the asset "AssetBundleManifest").
  std::vector<uint8_t> BuildManifest(std::string* error) const;

  // Development mode: the bundle (or the manifest bundle) of that name built from the sources
  // in AssetDatabase::sourceFolder(); empty when there are no sources or no such bundle (with
  // *error set when the sources are refused).
  static std::vector<uint8_t> FromSources(std::string_view bundleName, std::string* error);

 private:
  std::filesystem::path assets_;
  std::vector<BundlePlan> bundles_;
  std::map<std::string, std::string> lateBound_;  // lower-cased sprite asset path -> atlas tag
  // Built for a development run: atlas sprites name their source file too, so a change to it
  // can be reloaded into the sprite.
  bool namesSources_ = false;
};

}  // namespace engine
