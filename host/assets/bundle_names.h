// Bundle names interned to small dense ids, so the resource manager keeps its per-bundle state in
// flat arrays indexed by id and hashes a name once per operation. Ids are never reused; a name
// keeps its id for the life of the table. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace AppFramework {

using BundleId = uint32_t;

class BundleNames {
 public:
  static constexpr BundleId kNone = UINT32_MAX;

  BundleId Find(std::string_view name) const { return Find(name, Hash(name)); }
  // The name's id, made when the name is new; `fresh` tells which.
  BundleId Intern(std::string_view name, bool* fresh = nullptr);
  // Stays valid (and in place) for the life of the table.
  std::string_view Name(BundleId id) const { return names_[id]; }
  size_t size() const { return names_.size(); }
  void Reserve(size_t count);

 private:
  // Open addressing with linear probing; a slot keeps the high half of the name's hash so most
  // probes that miss never touch the name itself.
  struct Slot {
    uint32_t tag = 0;
    BundleId id = kNone;
  };
  static uint64_t Hash(std::string_view name);
  BundleId Find(std::string_view name, uint64_t hash) const;
  void Place(BundleId id, uint64_t hash);
  void Grow(size_t capacity);

  // Names live in blocks that never move, one after another in id order, so names interned
  // together are read together.
  std::string_view Store(std::string_view name);

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<std::string_view> names_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = 0, blockSize_ = 0;
};

}  // namespace AppFramework
