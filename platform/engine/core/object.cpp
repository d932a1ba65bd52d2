/*
 * Keeps the process-wide table that turns handles into objects, and a side map for names.
 * Construction takes a slot and MarkDestroyed gives it back, while the inline Resolve reads the
 * same arrays through gHandleSlots. Destroy queues the object with the running engine;
 * DestroyImmediate goes straight to the virtual DestroyImmediateImpl.
 */
#include "platform/engine/core/object.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/core/engine.h"

namespace engine {

detail::HandleSlots detail::gHandleSlots;

namespace {

struct ObjectTable {
  // Slot 0 stays empty so a zero handle is null.
  std::vector<Object*> objects{nullptr};
  std::vector<uint32_t> generations{1};
  std::vector<uint32_t> freeSlots;
  size_t live = 0;
  int nextInstanceId = 1;

  // Must follow each growth of the vectors: push_back may move their storage, leaving Resolve with
  // dangling pointers. Reusing a free slot moves nothing, so it needs no call.
  void Publish() {
    detail::gHandleSlots.objects = objects.data();
    detail::gHandleSlots.generations = generations.data();
    detail::gHandleSlots.size = objects.size();
  }
};

ObjectTable& Table() {
  static ObjectTable* table = [] {
    auto* t = new ObjectTable();  // outlives static objects destroyed at exit
    t->Publish();
    return t;
  }();
  return *table;
}

// Names of objects that are neither scene objects nor components. Main thread only, as the
// objects are.
std::unordered_map<const Object*, std::string>& Names() {
  static auto* names = new std::unordered_map<const Object*, std::string>();
  return *names;
}

}  // namespace

Object::Object() : Object(std::string()) {}

Object::Object(std::string name) {
  if (!name.empty()) StoreName(std::move(name));
  ObjectTable& t = Table();
  // Instance ids grow negative for runtime-created objects, as in the engine's own convention.
  instanceId_ = -(t.nextInstanceId++);
  uint32_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(t.objects.size());
    t.objects.push_back(nullptr);
    t.generations.push_back(1);
    t.Publish();
  }
  t.objects[slot] = this;
  handle_ = {slot, t.generations[slot]};
  ++t.live;
}

Object::~Object() {
  MarkDestroyed();
  if (named_) Names().erase(this);
}

const std::string& Object::name() const {
  static const std::string* const kNone = new std::string();
  if (!named_) return *kNone;
  // named_ is true only while the map holds an entry, so find cannot miss.
  return Names().find(this)->second;
}

void Object::StoreName(std::string name) {
  if (name.empty()) {
    if (named_) Names().erase(this);
    named_ = false;
    return;
  }
  Names()[this] = std::move(name);
  named_ = true;
}

void Object::MarkDestroyed() {
  // The destructor calls this again after an earlier destroy; a second pass would list the slot as
  // free twice, and two objects would share it.
  if (destroyed_) return;
  destroyed_ = true;
  ObjectTable& t = Table();
  t.objects[handle_.slot] = nullptr;
  // A handle {5, 1} goes stale here: slot 5 moves to generation 2, and its next object gets {5,
  // 2}.
  ++t.generations[handle_.slot];
  t.freeSlots.push_back(handle_.slot);
  --t.live;
  ++detail::gHandleSlots.releases;
}

size_t Object::LiveCount() {
  return Table().live;
}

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
