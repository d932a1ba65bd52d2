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

#include "platform/engine/async_operation.h"
#include "platform/engine/object.h"
#include "platform/engine/texture2d.h"

namespace engine {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::vector<uint8_t> bytes);
  std::string_view TypeName() const override { return "TextAsset"; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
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

  // Forgets loaded assets that nobody holds any more. Done at once: the operation returned has
  // already finished.
  static AsyncOperationPtr UnloadUnusedAssets();
  static int unloadUnusedAssetsCalls();
};

template <>
std::shared_ptr<TextAsset> Resources::Load<TextAsset>(std::string_view name);
template <>
std::shared_ptr<Texture2D> Resources::Load<Texture2D>(std::string_view name);

}  // namespace engine
