// Assets made from files on disk, remembered while a development run watches the project, so a
// file that changes is read again into the objects already made from it: a texture takes the
// new pixels (and a sprite over the whole of it the new size), a font the new face, a text
// asset the new bytes, a data asset the new field values. Objects keep their identity, so whatever
// shows them shows the change. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/object.h"

namespace engine {

class AssetFiles {
 public:
  // Off by default: nothing is remembered, nothing costs anything.
  static void SetTracking(bool on);
  static bool tracking();

  // `asset` was made from the file at `path` (a path on disk; a relative one is taken from the
  // working folder). Kept weakly.
  static void Remember(const std::string& path, const std::shared_ptr<Object>& asset);

  // Whether live assets were made from the file at `path`.
  static bool Knows(const std::string& path);

  struct Reloaded {
    int textures = 0, sprites = 0, fonts = 0, texts = 0, data = 0;
    std::string error;  // why the file could not be taken (the objects are unchanged)
    int total() const { return textures + sprites + fonts + texts + data; }
  };
  // Reads the file at `path` again into the live objects made from it; messages name it `shown`
  // (the project's path) when given.
  static Reloaded Reload(const std::string& path, const std::string& shown = {});
};

}  // namespace engine
