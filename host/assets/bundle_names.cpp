/*
 * Interns names in a hash table whose slots hold only an id and half of the hash. Intern looks the
 * name up and, when it is new, grows the table if needed, copies the text into a block and places
 * the id. The id is the name's position in names_, counted from 0.
 */
#include "host/assets/bundle_names.h"

#include <algorithm>
#include <functional>

namespace AppFramework {

uint64_t BundleNames::Hash(std::string_view name) {
  return std::hash<std::string_view>()(name);
}

BundleId BundleNames::Find(std::string_view name, uint64_t hash) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  // Ends at an empty slot, which exists because the table is at most half full.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.id == kNone) return kNone;
    if (s.tag == tag && names_[s.id] == name) return s.id;
  }
}

void BundleNames::Place(BundleId id, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].id != kNone) i = (i + 1) & mask;
  slots_[i] = {static_cast<uint32_t>(hash >> 32), id};
}

void BundleNames::Grow(size_t capacity) {
  size_t n = 16;
  while (n < capacity * 2) n *= 2;
  if (n <= slots_.size()) return;
  slots_.assign(n, Slot{});
  // A new size means a new mask, so each id is placed again.
  for (BundleId id = 0; id < names_.size(); ++id) Place(id, Hash(names_[id]));
}

void BundleNames::Reserve(size_t count) {
  Grow(count);
  names_.reserve(count);
}

std::string_view BundleNames::Store(std::string_view name) {
  constexpr size_t kBlock = 64 * 1024;
  // A name that does not fit starts a new block, of its own length if that exceeds 64 KiB.
  if (blockUsed_ + name.size() > blockSize_) {
    blockSize_ = std::max(kBlock, name.size());
    blocks_.push_back(std::make_unique<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* at = blocks_.back().get() + blockUsed_;
  std::copy(name.begin(), name.end(), at);
  blockUsed_ += name.size();
  return {at, name.size()};
}

BundleId BundleNames::Intern(std::string_view name, bool* fresh) {
  const uint64_t hash = Hash(name);
  if (BundleId id = Find(name, hash); id != kNone) {
    if (fresh) *fresh = false;
    return id;
  }
  // With 16 slots the ninth name asks for 18, so the table grows to 32.
  if ((names_.size() + 1) * 2 > slots_.size()) Grow(names_.size() + 1);
  const auto id = static_cast<BundleId>(names_.size());
  names_.push_back(Store(name));
  Place(id, hash);
  if (fresh) *fresh = true;
  return id;
}

}  // namespace AppFramework
