// Data assets: assets that hold a component-like set of fields instead of pixels or text (an
// event channel, a table of settings). A data asset file (".asset") is JSON naming its type and
// its serialized fields:
//
//   {"type": "GameEvent", "fields": {}}
//
// Types declare themselves once, as component types do (serialized_fields.h):
//   engine::DataAssetTypes::Declare<GameEvent>("GameEvent");
// A data asset is loaded like any other asset (bundles, the project's sources), so every scene
// file naming the same asset path shares one instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/object.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

class DataAsset : public Object {
 protected:
  DataAsset() = default;
};

struct DataAssetTypeInfo {
  std::string typeName;
  std::function<std::shared_ptr<DataAsset>()> create;
  std::vector<FieldInfo> fields;  // plain values and assets only

  const FieldInfo* Field(std::string_view name) const;
};

class DataAssetTypes {
 public:
  // Declares T under typeName; T::DeclareFields(FieldDeclaration<T>&) lists its fields, when it
  // has any. A second declaration of the same name replaces the first.
  template <class T>
  static void Declare(std::string typeName) {
    DataAssetTypeInfo info;
    info.typeName = std::move(typeName);
    info.create = [] { return std::static_pointer_cast<DataAsset>(std::make_shared<T>()); };
    if constexpr (requires(FieldDeclaration<T> & d) { T::DeclareFields(d); }) {
      FieldDeclaration<T> d(info.fields);
      T::DeclareFields(d);
    }
    Add(std::move(info));
  }
  static void Add(DataAssetTypeInfo info);
  static const DataAssetTypeInfo* Find(std::string_view typeName);
};

}  // namespace engine
