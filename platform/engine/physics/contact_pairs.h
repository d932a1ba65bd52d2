// What the 2D and 3D worlds keep of touching pairs between steps: the pairs themselves, in one
// array, and each side's receivers with what they want of collision records.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"

namespace engine {

// A map whose values sit in one array, so the per-step passes over every entry read memory in
// order. Erasing moves the last entry into the hole.
template <class K, class V>
class DenseMap {
 public:
  using Item = std::pair<K, V>;
  using iterator = typename std::vector<Item>::iterator;
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  size_t size() const { return items_.size(); }
  size_t count(const K& k) const { return index_.count(k); }
  iterator find(const K& k) {
    auto it = index_.find(k);
    return it == index_.end() ? items_.end()
                              : items_.begin() + static_cast<std::ptrdiff_t>(it->second);
  }
  std::pair<iterator, bool> try_emplace(const K& k) {
    auto [it, inserted] = index_.try_emplace(k, items_.size());
    if (inserted) items_.emplace_back(k, V{});
    return {items_.begin() + static_cast<std::ptrdiff_t>(it->second), inserted};
  }
  V& operator[](const K& k) { return try_emplace(k).first->second; }
  Item& at(size_t index) { return items_[index]; }
  // The value for k, or null.
  const V* get(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  void erase(iterator it) {
    const size_t i = static_cast<size_t>(it - items_.begin());
    index_.erase(it->first);
    if (i + 1 != items_.size()) {
      items_[i] = std::move(items_.back());
      index_[items_[i].first] = i;
    }
    items_.pop_back();
  }
  void erase(const K& k) {
    auto it = find(k);
    if (it != end()) erase(it);
  }

 private:
  std::vector<Item> items_;
  std::unordered_map<K, size_t> index_;
};

// One side of a pair: its object's receivers of type R and the collision events they want
// records for (bit 1 << kind), looked at again only when something they depend on may have
// changed: a component came or went, an object was destroyed, or a receiver's answer changed
// (CollisionReceiver::NoteWantsChanged), so a slot set inside a callback counts at once.
template <class R>
struct ReceiverSide {
  struct Receiver {
    ObjectHandle handle;
    Component* component;
    R* receiver;
  };
  GameObject* object = nullptr;
  uint32_t version = ~0u;
  std::vector<Receiver> receivers;
  unsigned wants = 0;

  // What the answers depend on, summed: the sum moves when any of its counters does.
  static uint64_t Moment() {
    return GameObject::componentChanges() + Object::releaseCount() +
           CollisionReceiver::wantsChanges();
  }

  // Whether the object is still there and has receivers; ask(receiver) gives one receiver's
  // wanted events.
  template <class Ask>
  bool Refresh(ObjectHandle selfHandle, Ask&& ask) {
    const uint64_t moment = Moment();
    if (moment == checked_) return live_;
    checked_ = moment;
    live_ = false;
    if (!object) object = Object::ResolveAs<GameObject>(selfHandle);
    if (!object || Object::Resolve(selfHandle) != object) return false;
    if (version != object->componentVersion()) {
      receivers.clear();
      for (const auto& c : object->components())
        if (auto* r = dynamic_cast<R*>(c.get()); r && !c->IsDestroyed())
          receivers.push_back({c->handle(), c.get(), r});
      version = object->componentVersion();
    }
    wants = 0;
    for (const Receiver& rec : receivers)
      if (Object::Resolve(rec.handle) == rec.component) wants |= ask(*rec.receiver);
    live_ = !receivers.empty();
    return live_;
  }

 private:
  uint64_t checked_ = ~uint64_t{0};
  bool live_ = false;
};

}  // namespace engine
