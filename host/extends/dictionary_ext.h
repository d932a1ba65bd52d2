// String-keyed dictionaries that scripts hold as objects, and the extension operations on them.
//
// StringDictionary maps strings to strings; ObjectDictionary maps strings to any script value
// (objects, tables, functions, numbers), held by reference until the entry goes. Keys iterate in
// sorted order. AddExt refuses a key that is present (the script gets an error naming it);
// RemoveExt of an absent key does nothing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/lua/reference.h"

namespace Extends {

// Thrown by Add for a key that is already present.
class DuplicateKeyError : public std::runtime_error {
 public:
  explicit DuplicateKeyError(const std::string& key);
};

template <class V>
class StringKeyedDictionary {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  bool ContainsKey(const std::string& key) const { return entries_.count(key) != 0; }
  // Throws DuplicateKeyError when the key is present.
  void Add(const std::string& key, V value) {
    if (!entries_.emplace(key, std::move(value)).second) throw DuplicateKeyError(key);
  }
  // Adds or replaces.
  void Set(const std::string& key, V value) { entries_[key] = std::move(value); }
  std::optional<V> Get(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  bool Remove(const std::string& key) { return entries_.erase(key) != 0; }
  void Clear() { entries_.clear(); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [k, v] : entries_) out.push_back(k);
    return out;
  }
  const std::map<std::string, V>& entries() const { return entries_; }

 private:
  std::map<std::string, V> entries_;
};

class StringDictionary : public StringKeyedDictionary<std::string> {};
class ObjectDictionary : public StringKeyedDictionary<lua::Ref> {};

class DictionaryExt {
 public:
  static std::shared_ptr<StringDictionary> CreateStringDictonary();
  static std::shared_ptr<ObjectDictionary> CreateObjectDictonary();
  static void AddExt(StringDictionary& dict, const std::string& key, std::string value);
  static void AddExt(ObjectDictionary& dict, const std::string& key, lua::Ref value);
  static void RemoveExt(StringDictionary& dict, const std::string& key);
  static void RemoveExt(ObjectDictionary& dict, const std::string& key);
};

}  // namespace Extends
