// Bundles for tests: written with the engine's bundle writer into the installed data folder.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/graphics/image_codec.h"

namespace apphost_test {

struct TestAsset {
  std::string name;  // file name, lower-cased by the writer's convention
  std::string type;  // "TextAsset", "Texture2D", "GameObject", ...
  std::string content;
  std::string path = {};   // source asset path
  std::string atlas = {};  // late-bound atlas tag (Texture2D)
};

inline std::vector<uint8_t> BundleBytes(
    const std::string& name, const std::vector<TestAsset>& assets, bool streamedScenes = false,
    const std::vector<std::pair<std::string, std::string>>& files = {}) {
  engine::AssetBundleWriter w(name, streamedScenes);
  for (const auto& a : assets) {
    engine::BundleAssetEntry e{a.name, a.type, a.path, a.atlas.empty() ? "assets/" + a.name : "",
                               a.atlas};
    w.AddAsset(e, std::vector<uint8_t>(a.content.begin(), a.content.end()));
  }
  for (const auto& [entry, content] : files) w.AddFile(entry, {content.begin(), content.end()});
  return w.Finish();
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// dir/<name> holds the bundle.
inline void WriteBundle(const std::filesystem::path& dir, const std::string& name,
                        const std::vector<TestAsset>& assets, bool streamedScenes = false) {
  WriteBytes(dir / name, BundleBytes(name, assets, streamedScenes));
}

// The manifest bundle "StreamingAssets.bytes" for a dependency list.
inline void WriteManifest(const std::filesystem::path& dir,
                          std::vector<std::pair<std::string, std::vector<std::string>>> graph) {
  engine::AssetBundleManifest m(std::move(graph));
  WriteBundle(dir, "StreamingAssets.bytes",
              {{"assetbundlemanifest", "AssetBundleManifest", m.ToJson()}});
}

inline std::string Png(int w, int h, uint8_t value = 200) {
  engine::Image image;
  image.width = w;
  image.height = h;
  image.channels = 4;
  image.pixels.assign(static_cast<size_t>(w) * h * 4, value);
  auto bytes = engine::EncodePNG(image);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace apphost_test
