/*
 * Keeps a weak record, per file, of the objects decoded from it, and pushes the file's new bytes
 * into those still alive. Loaders call Remember after decoding; Knows and Reload look the file up
 * under the same normalized key, and Reload works in place and reports counts by kind. The calls
 * share one map and one switch, and turning the switch off empties the map. Nothing here takes a
 * lock.
 */
#include "platform/engine/assets/asset_files.h"

#include <filesystem>
#include <map>

#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/text/font.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

bool gTracking = false;

std::map<std::string, std::vector<std::weak_ptr<Object>>>& Made() {
  static auto* made = new std::map<std::string, std::vector<std::weak_ptr<Object>>>();
  return *made;
}

// One file must give one key however it is spelled, so "./a.png" and "a.png" meet here. The weak
// form also accepts a path whose last parts do not exist; if resolving fails, the path is only
// made absolute and tidied as text.
std::string Key(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return (ec ? fs::absolute(path).lexically_normal() : p).string();
}

}  // namespace

void AssetFiles::SetTracking(bool on) {
  gTracking = on;
  if (!on) Made().clear();
}

bool AssetFiles::tracking() {
  return gTracking;
}

void AssetFiles::Remember(const std::string& path, const std::shared_ptr<Object>& asset) {
  if (!gTracking || !asset || path.empty()) return;
  auto& list = Made()[Key(path)];
  // Dead entries leave the list only when the same file is remembered again. The check below keeps
  // an object from being listed, and so reloaded and counted, twice.
  std::erase_if(list, [](const std::weak_ptr<Object>& w) { return w.expired(); });
  for (const auto& w : list)
    if (w.lock() == asset) return;
  list.push_back(asset);
}

bool AssetFiles::Knows(const std::string& path) {
  auto it = Made().find(Key(path));
  if (it == Made().end()) return false;
  for (const auto& w : it->second)
    if (!w.expired()) return true;
  return false;
}

AssetFiles::Reloaded AssetFiles::Reload(const std::string& path, const std::string& shown) {
  Reloaded done;
  auto it = Made().find(Key(path));
  if (it == Made().end()) return done;
  std::vector<std::shared_ptr<Object>> live;
  // Strong references hold the objects through both passes; one that was destroyed is passed over
  // even while something still holds it.
  for (const auto& w : it->second)
    if (auto object = w.lock(); object && !object->IsDestroyed()) live.push_back(object);
  if (live.empty()) {
    Made().erase(it);
    return done;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, &done.error)) return done;
  // Textures first: the sprites over them follow their new size.
  std::map<const Texture2D*, std::pair<int, int>> oldSizes;
  for (const auto& object : live) {
    auto* texture = dynamic_cast<Texture2D*>(object.get());
    if (!texture) continue;
    const std::pair<int, int> was{texture->width(), texture->height()};
    if (!texture->LoadImage(bytes, &done.error)) return done;
    texture->Apply();
    oldSizes[texture] = was;
    ++done.textures;
  }
  for (const auto& object : live) {
    if (auto* sprite = dynamic_cast<Sprite*>(object.get())) {
      const auto& texture = sprite->boundTexture();
      auto size = oldSizes.find(texture.get());
      if (size == oldSizes.end()) continue;
      const Rect r = sprite->rect();
      // Only a sprite that covered the whole old texture is resized. If 64x64 becomes 128x128, a
      // rect of (0, 0, 64, 64) grows with it, while (0, 0, 32, 32) stays.
      if (r.x == 0 && r.y == 0 && r.width == static_cast<float>(size->second.first) &&
          r.height == static_cast<float>(size->second.second))
        sprite->set_rect(Rect(0, 0, static_cast<float>(texture->width()),
                              static_cast<float>(texture->height())));
      ++done.sprites;
    } else if (auto* font = dynamic_cast<Font*>(object.get())) {
      if (!font->Reload(bytes, &done.error)) return done;
      ++done.fonts;
    } else if (auto* text = dynamic_cast<TextAsset*>(object.get())) {
      text->set_bytes(bytes);
      ++done.texts;
    } else if (auto* data = dynamic_cast<DataAsset*>(object.get())) {
      if (!ReloadDataAsset(*data, bytes, shown.empty() ? path : shown, &done.error)) return done;
      ++done.data;
    }
  }
  return done;
}

}  // namespace engine
