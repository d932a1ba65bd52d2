// Scene data into the frame loop: a file the reader accepts is built into the running engine,
// lives a few frames (start, updates, physics steps, layout and drawing, routines) and is
// destroyed; nothing of it may be left afterwards. The engine's components and the host's
// presentation ones can be named. Sprite fields find a small sprite, text
// fields a text asset, other paths nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/presentation/scene_data_types.h"
#include "platform/engine/assets/engine_types.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"

namespace {

using namespace engine;

Engine* gEngine = nullptr;
std::shared_ptr<Sprite> gSprite;
std::shared_ptr<TextAsset> gText;

AssetPtr Resolve(std::string_view path, std::string_view type) {
  if (path.starts_with("s") && (type.empty() || type == "Sprite" || type == "Object"))
    return gSprite;
  if (path.starts_with("t")) return gText;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  gEngine = new Engine();
  engine::DeclareEngineTypes();
  // The host's own components (effects, collect animations, map grids, scene helpers) too.
  AppFramework::DeclarePresentationTypes();
  auto texture = std::make_shared<Texture2D>(4, 4);
  gSprite = Sprite::Create(texture, Rect(0, 0, 4, 4), {0.5f, 0.5f});
  gText = std::make_shared<TextAsset>("text", std::vector<uint8_t>{'x'});
  return 0;
}

namespace {

// Builds the scene, runs its frames and destroys it; the live objects gained on the way.
long RunOnce(const SceneData& scene) {
  const size_t before = Object::LiveCount();
  std::vector<GameObject*> roots = BuildSceneData(scene);
  // Frames of uneven length: the fixed steps run zero, one or several times in them.
  for (double dt : {0.0, 1.0 / 60, 0.1, 1.0 / 30}) gEngine->Tick(dt);
  for (GameObject* go : roots)
    if (Object::Resolve(go->handle())) Object::Destroy(go);
  gEngine->Tick(1.0 / 60);
  return static_cast<long>(Object::LiveCount()) - static_cast<long>(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  std::shared_ptr<const SceneData> scene =
      ReadSceneData(bytes, "Assets/Res/fuzz.scene", &error, Resolve);
  if (!scene) return 0;
  // What the engine makes once and keeps (a font, a default material) shows as a gain the first
  // time only; a scene that leaves objects behind gains again when it runs again.
  if (RunOnce(*scene) > 0 && RunOnce(*scene) > 0)
    fuzz::Fail("objects of a destroyed scene are left");
  return 0;
}
