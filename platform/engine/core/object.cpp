#include "platform/engine/core/object.h"

#include <vector>

#include "platform/engine/core/engine.h"

namespace engine {

detail::HandleSlots detail::gHandleSlots;

namespace {

using Slot = detail::HandleSlot;

struct ObjectTable {
  std::vector<Slot> slots{1};  // slot 0 stays empty so a zero handle is null
  std::vector<uint32_t> freeSlots;
  size_t live = 0;
  int nextInstanceId = 1;
};

ObjectTable& Table() {
  static ObjectTable* table = [] {
    auto* t = new ObjectTable();  // outlives static objects destroyed at exit
    detail::gHandleSlots.data = t->slots.data();
    detail::gHandleSlots.size = t->slots.size();
    return t;
  }();
  return *table;
}

}  // namespace

Object::Object() : Object(std::string()) {}

Object::Object(std::string name) : name_(std::move(name)) {
  ObjectTable& t = Table();
  // Instance ids grow negative for runtime-created objects, as in the engine's own convention.
  instanceId_ = -(t.nextInstanceId++);
  uint32_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
    detail::gHandleSlots.data = t.slots.data();
    detail::gHandleSlots.size = t.slots.size();
  }
  t.slots[slot].object = this;
  handle_ = {slot, t.slots[slot].generation};
  ++t.live;
}

Object::~Object() { MarkDestroyed(); }

void Object::MarkDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  ObjectTable& t = Table();
  Slot& s = t.slots[handle_.slot];
  s.object = nullptr;
  ++s.generation;
  t.freeSlots.push_back(handle_.slot);
  --t.live;
  ++detail::gHandleSlots.releases;
}

size_t Object::LiveCount() { return Table().live; }

void Object::Destroy(Object* object, float delay) {
  if (!object || object->IsDestroyed()) return;
  if (Engine* engine = Engine::Current()) {
    engine->QueueDestroy(object->handle(), delay);
  } else {
    object->DestroyImmediateImpl();
  }
}

void Object::DestroyImmediate(Object* object) {
  if (!object || object->IsDestroyed()) return;
  object->DestroyImmediateImpl();
}

}  // namespace engine
