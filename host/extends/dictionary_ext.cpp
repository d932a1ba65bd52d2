/*
 * Makes the two kinds of dictionary and forwards the add and remove extensions to the shared
 * StringKeyedDictionary code, where a duplicate key raises DuplicateKeyError.
 */
#include "host/extends/dictionary_ext.h"

namespace Extends {

DuplicateKeyError::DuplicateKeyError(const std::string& key)
    : std::runtime_error("AddExt: the key '" + key + "' is already in the dictionary") {}

std::shared_ptr<StringDictionary> DictionaryExt::CreateStringDictonary() {
  return std::make_shared<StringDictionary>();
}
std::shared_ptr<ObjectDictionary> DictionaryExt::CreateObjectDictonary() {
  return std::make_shared<ObjectDictionary>();
}
void DictionaryExt::AddExt(StringDictionary& dict, const std::string& key, std::string value) {
  // When the key is present this throws and the stored value stays as it was.
  dict.Add(key, std::move(value));
}
void DictionaryExt::AddExt(ObjectDictionary& dict, const std::string& key, lua::Ref value) {
  dict.Add(key, std::move(value));
}
void DictionaryExt::RemoveExt(StringDictionary& dict, const std::string& key) {
  // Drops the found flag that Remove returns.
  dict.Remove(key);
}
void DictionaryExt::RemoveExt(ObjectDictionary& dict, const std::string& key) {
  dict.Remove(key);
}

}  // namespace Extends
