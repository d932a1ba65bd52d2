/*
 * Keeps the process-wide table of data asset types, which Add fills and Find searches by name.
 */
#include "platform/engine/assets/data_asset.h"

#include <map>

namespace engine {
namespace {

// Allocated once and not freed, so it stays usable during static destruction. std::less<> allows
// lookup by string_view.
std::map<std::string, DataAssetTypeInfo, std::less<>>& Types() {
  static auto* types = new std::map<std::string, DataAssetTypeInfo, std::less<>>();
  return *types;
}

}  // namespace

const FieldInfo* DataAssetTypeInfo::Field(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

void DataAssetTypes::Add(DataAssetTypeInfo info) {
  std::string name = info.typeName;
  Types()[name] = std::move(info);
}

const DataAssetTypeInfo* DataAssetTypes::Find(std::string_view typeName) {
  auto& t = Types();
  auto it = t.find(typeName);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace engine
