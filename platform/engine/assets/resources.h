// Built-in resources: assets shipped inside the application, loaded by name.
//
// The folder is the launch profile's resourcesPath: the game's Assets/Resources folder, or its
// packaged copy, either a folder or "<zip>!/<folder>" inside a zip package. A name is the
// asset's path below that folder without the file's extension ("config", "pb/login",
// "files.txt.zip" for files.txt.zip.bytes); any extension matches, text extensions first when
// several files share a name. A name that still carries its extension names nothing, as in the
// engine. Names with ".." segments or a leading '/' are refused.
//
// Loads of a name that is still in use give the same object back; UnloadUnusedAssets forgets
// the ones no longer held. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/async_operation.h"
#include "platform/engine/core/object.h"
#include "platform/engine/graphics/texture2d.h"

namespace engine {

class Font;

class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::vector<uint8_t> bytes);
  std::string_view TypeName() const override { return "TextAsset"; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // New contents in place (its file changed on disk in a development run).
  void set_bytes(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }
  // The bytes as UTF-8 text, without a leading byte-order mark.
  std::string text() const;

 private:
  std::vector<uint8_t> bytes_;
};

class Resources {
 public:
  // nullptr when no such asset exists (or a texture does not decode).
  template <class T>
  static std::shared_ptr<T> Load(std::string_view name);

  // The raw bytes of the asset file named `name`, whatever it holds; false when there is none.
  static bool ReadAsset(std::string_view name, std::vector<uint8_t>& bytes,
                        std::string* fileName = nullptr);

  // Any asset kind by name: text assets, images (Texture2D, or its Sprite when asked for one),
  // sprite atlases (".spriteatlas"), prefabs (".prefab", type "GameObject"). `type` as in
  // asset_types.h; empty for any. Null when absent or undecodable (logged).
  static std::shared_ptr<Object> LoadAsset(std::string_view name, std::string_view type = {});
  // Every asset directly in the folder `path` ("" for the top), by file name order.
  static std::vector<std::shared_ptr<Object>> LoadAll(std::string_view path,
                                                      std::string_view type = {});
  // The names of the files directly in the folder `path`, extensions included, sorted.
  static std::vector<std::string> FileNamesIn(std::string_view path);
  // Finishes in a later frame (or when its result is read).
  static std::shared_ptr<class ResourceRequest> LoadAsync(std::string name, std::string type = {});

  // Keeps an asset that lost its owner (a bundle unloaded without its objects) until
  // UnloadUnusedAssets finds nothing else holding it.
  static void KeepUntilUnused(std::shared_ptr<Object> asset);
  static size_t keptCount();

  // Frees loaded and kept assets that nobody holds any more. The operation finishes in the next
  // frame; the freeing is done when it is started.
  static AsyncOperationPtr UnloadUnusedAssets();
  static int unloadUnusedAssetsCalls();
};

class ResourceRequest : public AsyncOperation {
 public:
  ResourceRequest(std::string name, std::string type);
  bool isDone() const override;
  std::shared_ptr<Object> asset();

 private:
  std::string name_, type_;
  uint64_t startFrame_;
  mutable bool done_ = false;
  mutable std::shared_ptr<Object> asset_;
};

template <>
std::shared_ptr<TextAsset> Resources::Load<TextAsset>(std::string_view name);
template <>
std::shared_ptr<Texture2D> Resources::Load<Texture2D>(std::string_view name);
// A font asset (a .ttf / .otf file under the resources folder).
template <>
std::shared_ptr<Font> Resources::Load<Font>(std::string_view name);

}  // namespace engine
