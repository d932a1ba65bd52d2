// The engine's messages to behaviours: a component that wants an engine event implements the
// receiver interface for it, and the engine calls every receiver on the object concerned.
// Receivers are called whether or not the behaviour is enabled, as collision and visibility
// messages are; a receiver may destroy its own or any other object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/profiler.h"
#include "platform/engine/core/game_object.h"

namespace engine {

class Collider;
class Collider2D;
struct Collision;
struct Collision2D;

class CollisionReceiver {
 public:
  virtual ~CollisionReceiver() = default;
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnTriggerStay(Collider*) {}
  virtual void OnTriggerExit(Collider*) {}
  // The collision events (bit 1 << kind: 0 enter, 1 stay, 2 exit) that have anything to do
  // here: the world builds a collision record only when a receiver on the object wants it.
  // A receiver whose answer changes calls NoteWantsChanged (its slot was set, say), and the
  // worlds ask again before the next record, so a slot set inside a callback counts at once.
  virtual unsigned CollisionsWanted() const { return kAllCollisionEvents; }
  static constexpr unsigned kAllCollisionEvents = 7;
  // For 2D receivers too.
  static void NoteWantsChanged() { ++wantsChanges_; }
  static uint64_t wantsChanges() { return wantsChanges_; }

 private:
  static inline uint64_t wantsChanges_ = 0;
};

class CollisionReceiver2D {
 public:
  virtual ~CollisionReceiver2D() = default;
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  virtual void OnCollisionStay2D(const Collision2D&) {}
  virtual void OnCollisionExit2D(const Collision2D&) {}
  virtual void OnTriggerEnter2D(Collider2D*) {}
  virtual void OnTriggerStay2D(Collider2D*) {}
  virtual void OnTriggerExit2D(Collider2D*) {}
  // As CollisionReceiver::CollisionsWanted.
  virtual unsigned Collisions2DWanted() const { return CollisionReceiver::kAllCollisionEvents; }
  // Memory a stay call of this receiver reads first (a script's function, say): a world with
  // thousands of stays fetches it a few calls ahead. Asked when the stays are laid out; an
  // address gone stale by the call costs nothing. Kept because trigger_stay_10k shows it: 10,000
  // trigger stays take about 200 us a step with it and 210-245 us without (over that ratio's
  // bound); fetching the receivers' own memory ahead as well made no difference and was dropped.
  struct StayReads {
    const void* first = nullptr;
    const void* second = nullptr;
  };
  virtual StayReads StayReadsAhead() const { return {}; }
};

class VisibilityReceiver {
 public:
  virtual ~VisibilityReceiver() = default;
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}
};

class ApplicationReceiver {
 public:
  virtual ~ApplicationReceiver() = default;
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
};

// Animation events name a method; a receiver answers for the names it knows.
class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual void OnAnimationEvent(std::string_view functionName,
                                const std::string& stringParameter) = 0;
};

// Calls fn(receiver) for every live component of the object that implements R. The list is
// taken first, so receivers may add or destroy components meanwhile.
template <class R, class Fn>
void SendToReceivers(GameObject* object, Fn&& fn) {
  if (!object || object->IsDestroyed()) return;
  ProfileContext context(object);
  // Objects rarely carry more than a few receivers: no allocation below eight.
  ObjectHandle small[8];
  std::vector<ObjectHandle> more;
  size_t n = 0;
  for (const auto& c : object->components()) {
    if (c->IsDestroyed() || !dynamic_cast<R*>(c.get())) continue;
    if (n < 8)
      small[n++] = c->handle();
    else
      more.push_back(c->handle());
  }
  for (size_t i = 0; i < n; ++i)
    if (auto* r = Object::ResolveAs<R>(small[i])) fn(*r);
  for (ObjectHandle h : more)
    if (auto* r = Object::ResolveAs<R>(h)) fn(*r);
}

}  // namespace engine
