// Asset kinds and their decoding from bytes, shared by bundles, built-in resources and the
// project's sources.
//
// Types by name, as scripts pass them: "TextAsset", "Texture2D", "Sprite", "SpriteAtlas",
// "GameObject" (a prefab), "AssetBundleManifest", "DataAsset" (any data asset; a data asset's
// own type name, such as "GameEvent", picks that type); "" or "Object" accept any. An image file is
// one asset with two objects: its Texture2D (the main object) and a Sprite covering it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/object.h"

namespace engine {

struct LoadedAsset {
  AssetPtr main;
  std::vector<AssetPtr> all;  // main first
};

// Whether the object serves a request for `type`.
bool AssetIsA(const Object& object, std::string_view type);
// The first object of the asset that serves `type`; null when none does.
AssetPtr PickAsset(const LoadedAsset& asset, std::string_view type);

// The asset type a source file packs to, by extension: ".png"/".jpg"/".jpeg" Texture2D,
// ".spriteatlas" SpriteAtlas, ".prefab" GameObject, ".scene" Scene, ".shader" Shader, ".asset"
// DataAsset (its own type is named inside), anything else TextAsset.
std::string AssetTypeOfFile(std::string_view fileName);
// Whether a source file of that name can serve a field wanting `type`, judged by its extension as
// AssetTypeOfFile does: an image serves "Texture2D", "Texture" and "Sprite", a data asset file
// "DataAsset" and every declared data asset type, any other file its own type only.
bool AssetFileServes(std::string_view fileName, std::string_view type);
// The file name without its last extension ("panel.prefab" -> "panel").
std::string AssetStemOf(std::string_view fileName);

struct AssetContext {
  std::string origin;  // for messages: the bundle and entry, or the file
  std::string path;    // the asset path, when known
  // Reads a file the asset refers to (an atlas's sprite pixels).
  std::function<bool(std::string_view file, std::vector<uint8_t>& bytes)> readFile;
  // Texture2D: the late-bound atlas holding the pixels (then `bytes` may be empty).
  std::string lateBoundAtlas;
  // Told of the objects made from a file the asset refers to (an atlas sprite's texture and
  // sprite), so a development run can reload that file into them.
  std::function<void(std::string_view file, const std::shared_ptr<Object>& made)> madeFrom;
};

// Decodes `bytes` as an asset of `type` named `name`. False with *error set when the bytes do
// not hold such an asset.
bool DecodeAsset(std::string_view type, const std::string& name, std::vector<uint8_t> bytes,
                 const AssetContext& context, LoadedAsset& out, std::string* error);

// Assets by source path, the way scene data refers to them ("Assets/Res/UI/coin.png"): the
// loaded bundles first, then the project's sources when a source folder is set (development
// mode), then the built-in resources for paths below Assets/Resources.
class AssetDatabase {
 public:
  // The project's Assets folder for development mode; empty falls back to the editor profile's
  // Assets folder (and to no source loading in players).
  static void SetSourceFolder(std::string assetsFolder);
  static const std::string& sourceFolder();
  // Null when nothing provides it.
  static AssetPtr Load(std::string_view assetPath, std::string_view type);
  // Loads one source file ("<assets folder>/<relative>") as an asset; used by Load and by the
  // source-mode loaders.
  static bool LoadSource(std::string_view assetPath, LoadedAsset& out, std::string* error);
  // The late-bound atlas tag of a sprite source, from the project's .spriteatlas files.
  static std::string LateBoundAtlasOf(std::string_view assetPath);
  // Forgets cached source assets (tests, and after the sources changed).
  static void ClearSourceCache();
};

}  // namespace engine
