/*
 * Turns injected pointer, focus, pause and acceleration events into input state that is updated
 * once per frame. The Inject methods only queue. Apply, hooked to the engine's Input phase, drains
 * the queue in order, updates the mouse, touches and flags, tells active game objects about focus
 * and pause changes, and runs the listeners last. The static Input getters read that state, so an
 * injected event is visible to them only after the next Apply.
 */
#include "platform/engine/input.h"

#include <algorithm>

#include "platform/engine/core/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/core/transform.h"

namespace engine {

namespace {
// Null without a current engine or when it has no input system; each Input getter tests for this
// and returns a default value.
InputSystem* Existing() {
  Engine* e = Engine::Current();
  return e ? e->FindSubsystem<InputSystem>() : nullptr;
}

// Every object of every scene, parents first.
void CollectObjects(std::vector<ObjectHandle>& out) {
  Engine* e = Engine::Current();
  if (!e) return;
  std::vector<Transform*> stack;
  for (const auto& scene : e->scenes()) {
    std::vector<GameObject*> roots = scene->GetRootGameObjects();
    // Pushed in reverse, so they pop in their own order: roots A and B, with C a child of A, come
    // out as A, C, B.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back((*it)->transform());
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      // Handles, not pointers, because a receiver may destroy objects that come later in the list.
      out.push_back(t->gameObject()->handle());
      for (int i = t->childCount(); i-- > 0;) stack.push_back(t->GetChild(i));
    }
  }
}
}  // namespace

Vector3 Input::acceleration() {
  auto* s = Existing();
  return s ? s->acceleration() : Vector3{};
}
int Input::touchCount() {
  auto* s = Existing();
  return s ? static_cast<int>(s->touches().size()) : 0;
}
Touch Input::GetTouch(int index) {
  auto* s = Existing();
  if (!s || index < 0 || index >= static_cast<int>(s->touches().size())) return {};
  return s->touches()[static_cast<size_t>(index)];
}
Vector3 Input::mousePosition() {
  auto* s = Existing();
  return s ? Vector3(s->mousePosition().x, s->mousePosition().y, 0) : Vector3{};
}
bool Input::GetMouseButton(int button) {
  auto* s = Existing();
  // One button is tracked, so any number but 0 reads as false.
  return button == 0 && s && s->mouseHeld();
}
bool Input::GetMouseButtonDown(int button) {
  auto* s = Existing();
  return button == 0 && s && s->mouseDownThisFrame();
}
bool Input::GetMouseButtonUp(int button) {
  auto* s = Existing();
  return button == 0 && s && s->mouseUpThisFrame();
}

InputSystem::InputSystem(Engine& engine) : engine_(&engine) {
  // The hook captures this, so the destructor has to remove it, and the engine must outlive this
  // object.
  hook_ = engine.AddHook(FramePhase::Input, [this] { Apply(); });
}

InputSystem::~InputSystem() { engine_->RemoveHook(hook_); }

InputSystem* InputSystem::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<InputSystem>() : nullptr;
}

// A negative id means the mouse, and 0 or above a finger; Apply tells them apart by the sign.
void InputSystem::InjectPointer(PointerKind kind, Vector2 position, int id) {
  Pending p{Pending::Pointer, {kind, position, id}, false, {}};
  pending_.push_back(p);
}
void InputSystem::InjectFocus(bool hasFocus) { pending_.push_back({Pending::Focus, {}, hasFocus, {}}); }
void InputSystem::InjectPause(bool paused) { pending_.push_back({Pending::Pause, {}, paused, {}}); }
void InputSystem::InjectAcceleration(Vector3 a) { pending_.push_back({Pending::Accel, {}, false, a}); }

int InputSystem::AddAppliedListener(std::function<void()> fn) {
  listeners_.emplace_back(nextListener_, std::move(fn));
  return nextListener_++;
}

void InputSystem::RemoveAppliedListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void InputSystem::Apply() {
  frameEvents_.clear();
  // These two last one frame, while mouseHeld_ carries over until an Up arrives.
  mouseDown_ = mouseUp_ = false;
  // Touches that ended last frame are gone; the others stand still until moved.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  std::vector<Pending> pending;
  // Emptied before the loop, so an event injected by a receiver waits for the next Apply and
  // cannot reallocate the vector being walked.
  pending.swap(pending_);
  for (const Pending& p : pending) {
    switch (p.kind) {
      case Pending::Accel:
        acceleration_ = p.vec;
        break;
      case Pending::Focus:
      case Pending::Pause: {
        bool& state = p.kind == Pending::Focus ? focus_ : paused_;
        // Only changes are reported: gaining focus twice in a row notifies once.
        if (state == p.flag) break;
        state = p.flag;
        std::vector<ObjectHandle> objects;
        CollectObjects(objects);
        for (ObjectHandle h : objects) {
          // Resolved just before use, since an earlier receiver may have destroyed or deactivated
          // the object.
          auto* go = Object::ResolveAs<GameObject>(h);
          if (!go || !go->activeInHierarchy()) continue;
          SendToReceivers<ApplicationReceiver>(go, [&](ApplicationReceiver& r) {
            if (p.kind == Pending::Focus) r.OnApplicationFocus(p.flag);
            else r.OnApplicationPause(p.flag);
          });
        }
        break;
      }
      case Pending::Pointer: {
        const PointerInput& in = p.pointer;
        frameEvents_.push_back(in);
        if (in.id < 0) {
          mouse_ = in.position;
          if (in.kind == PointerKind::Down) mouseHeld_ = mouseDown_ = true;
          if (in.kind == PointerKind::Up) {
            // A Down and an Up in one batch leave mouseDown_ and mouseUp_ both true and mouseHeld_
            // false, so a quick click still shows.
            mouseHeld_ = false;
            mouseUp_ = true;
          }
          break;
        }
        // Finds nothing for a finger that is not listed; its move or release then changes no
        // touch, though frameEvents_ has kept the event.
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == in.id; });
        if (in.kind == PointerKind::Down) {
          // A finger already listed is restarted in place, so each fingerId appears once.
          if (it == touches_.end()) it = touches_.insert(touches_.end(), Touch{in.id, in.position, {}, TouchPhase::Began});
          it->position = in.position;
          it->deltaPosition = {};
          it->phase = TouchPhase::Began;
        } else if (it != touches_.end()) {
          it->deltaPosition = in.position - it->position;
          it->position = in.position;
          // An ended touch stays listed until the next Apply, so touchCount still includes it this
          // frame.
          it->phase = in.kind == PointerKind::Up ? TouchPhase::Ended : TouchPhase::Moved;
        }
        break;
      }
    }
  }
  // A copy, so a listener may add or remove listeners during the loop. One added now is first
  // called next time, and one removed now is still called this time if its turn had not come.
  const auto listeners = listeners_;
  for (const auto& l : listeners) l.second();
}

}  // namespace engine
