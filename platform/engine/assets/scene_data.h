// Scene data: the one JSON format of scenes and prefabs (docs/scene-data.md).
//
// ReadSceneData parses and validates a file into a SceneData: every component type and field
// must be declared (serialized_fields.h), every value must have its field's kind, and every
// reference must name an object or component of the same file. A refusal names the file, the
// object path and the field. Asset references are resolved while reading, so a prefab keeps the
// assets its objects use. BuildSceneData then makes the objects; nothing is built from a file
// that did not validate, so a refused file leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/asset_types.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/object.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

class GameObject;
class Transform;

struct SceneFieldData {
  const FieldInfo* field = nullptr;
  FieldValue value;
  std::vector<int64_t> refs;  // ObjectRef / ObjectRefList: local ids (0 = none)
  std::vector<std::vector<SceneFieldData>> records;  // RecordList: each record's fields
};

struct SceneComponentData {
  const ComponentTypeInfo* type = nullptr;
  int64_t id = 0;
  bool enabled = true;
  std::vector<SceneFieldData> fields;
};

struct SceneTransformData {
  bool rect = false;
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale = Vector3::one();
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
};

struct SceneObjectData {
  int64_t id = 0;
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  SceneTransformData transform;
  std::vector<SceneComponentData> components;
  std::vector<SceneObjectData> children;
};

struct SceneData {
  std::string file;
  std::vector<SceneObjectData> roots;
  size_t objectCount = 0;
  std::vector<AssetPtr> assets;  // every asset the file refers to, kept alive with it
};

using AssetResolver = std::function<AssetPtr(std::string_view assetPath, std::string_view type)>;

// Null with *error ("<file>: <object path>: <what>") when the file is refused. Asset references
// go through `resolve` (AssetDatabase::Load when empty); an asset that cannot be found is logged
// as a warning and left empty.
std::shared_ptr<const SceneData> ReadSceneData(std::span<const uint8_t> json, std::string_view file,
                                               std::string* error,
                                               const AssetResolver& resolve = {});
class DataAsset;
// A data asset file ({"type": ..., "fields": {...}}, data_asset.h) as an asset named `name`;
// null with *error when it is refused. Its fields hold plain values and assets only.
std::shared_ptr<DataAsset> ReadDataAsset(std::span<const uint8_t> json, std::string name,
                                         std::string_view file, std::string* error,
                                         const AssetResolver& resolve = {});

// Reads a changed data asset file into `asset` (a development run's reload): every declared field
// takes the file's value, or its default when the file leaves it out. False with *error, the
// asset unchanged, when the file is refused or now holds another type.
bool ReloadDataAsset(DataAsset& asset, std::span<const uint8_t> json, std::string_view file,
                     std::string* error);

// The asset paths a data asset file refers to, without resolving them; false with *error when
// the file would be refused.
bool CollectDataAssetPaths(std::span<const uint8_t> json, std::string_view file,
                           std::vector<std::string>& paths, std::string* error);

// The asset paths a file refers to, without resolving them (the packer's dependency walk).
bool CollectSceneAssetPaths(std::span<const uint8_t> json, std::string_view file,
                            std::vector<std::string>& paths, std::string* error);

struct SceneBuildOptions {
  Transform* parent = nullptr;      // null: roots of the active scene
  bool worldPositionStays = false;  // with a parent: keep the file's values as world values
  bool placeRoot = false;           // set the first root's world position and rotation
  Vector3 position;
  Quaternion rotation;
};

// Builds every root of the file; Awake / OnEnable run once all objects are in place. The roots
// in file order.
std::vector<GameObject*> BuildSceneData(const SceneData& data,
                                        const SceneBuildOptions& options = {});

// A prefab asset: an object tree read from scene data, instantiated with Object.Instantiate.
class Prefab : public Object {
 public:
  Prefab(std::string name, std::shared_ptr<const SceneData> data)
      : Object(std::move(name)), data_(std::move(data)) {}
  std::string_view TypeName() const override { return "Prefab"; }
  const SceneData& data() const { return *data_; }

 private:
  std::shared_ptr<const SceneData> data_;
};

// Instantiate for prefabs: the copy's root is named "<name>(Clone)".
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr,
                        bool worldPositionStays = false);
GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);

}  // namespace engine
