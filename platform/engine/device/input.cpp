/*
 * Turns queued device input into state that holds for one frame. The Inject methods append to
 * pending_, and the hook on the Input phase runs Apply, which clears the one-frame flags, works
 * through the queue in order and then calls the applied listeners. The static Input queries read
 * the resulting state from the current engine's InputSystem and give false, zero or an empty touch
 * when there is none. Keys travel as indices into KeyNames, which also sizes the key flags.
 */
#include "platform/engine/device/input.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/core/transform.h"

namespace engine {

namespace {
// May be null, so each query checks the result before reading state.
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
    // Roots and children are pushed last to first, so the stack pops them in sibling order. With
    // roots A and B, A and all its descendants come out before B.
    std::vector<GameObject*> roots = scene->GetRootGameObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back((*it)->transform());
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      out.push_back(t->gameObject()->handle());
      for (int i = t->childCount(); i-- > 0;) stack.push_back(t->GetChild(i));
    }
  }
}
}  // namespace

const std::vector<std::string>& KeyNames() {
  // A key's place in this list is its index: "a" is 0, "0" is 26, "space" is 36, "f1" is 68 and
  // "f12" is 79. The list is built once, so indices hold for the whole run.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (char c = 'a'; c <= 'z'; ++c) n.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) n.emplace_back(1, c);
    for (const char* k :
         {"space", "return",     "escape",      "backspace", "tab",        "delete",   "insert",
          "home",  "end",        "page up",     "page down", "up",         "down",     "left",
          "right", "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
          "-",     "=",          "[",           "]",         ";",          "'",        ",",
          ".",     "/",          "\\",          "`"})
      n.emplace_back(k);
    for (int i = 1; i <= 12; ++i) n.push_back("f" + std::to_string(i));
    return n;
  }();
  return names;
}

// Just the asked name is lowered, so names in the table must be lower case to be found: "Left
// Shift" matches "left shift".
int KeyIndex(std::string_view name) {
  const std::vector<std::string>& names = KeyNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& k = names[i];
    if (k.size() != name.size()) continue;
    bool same = true;
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (size_t j = 0; j < k.size() && same; ++j)
      same = k[j] == static_cast<char>(std::tolower(static_cast<unsigned char>(name[j])));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

namespace {
// Callers check the name before looking for the input system, so a misspelled key throws even when
// no engine is running.
int CheckedKey(std::string_view name) {
  const int key = KeyIndex(name);
  if (key < 0)
    throw std::invalid_argument("unknown key name \"" + std::string(name) +
                                "\" (names: \"a\"..\"z\", \"0\"..\"9\", \"space\", \"return\", "
                                "\"escape\", \"left\", \"left shift\", \"f1\".., see KeyNames)");
  return key;
}
}  // namespace

bool Input::GetKey(std::string_view name) {
  const int key = CheckedKey(name);
  auto* s = Existing();
  return s && s->keyHeld(key);
}
bool Input::GetKeyDown(std::string_view name) {
  const int key = CheckedKey(name);
  auto* s = Existing();
  return s && s->keyDownThisFrame(key);
}
bool Input::GetKeyUp(std::string_view name) {
  const int key = CheckedKey(name);
  auto* s = Existing();
  return s && s->keyUpThisFrame(key);
}
bool Input::anyKey() {
  auto* s = Existing();
  return s && s->anyKeyHeld();
}
bool Input::anyKeyDown() {
  auto* s = Existing();
  return s && s->anyKeyDownThisFrame();
}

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
  // The empty touch has fingerId 0 and phase Began, so it can't be told from a real one by those
  // fields; compare the index with touchCount first.
  if (!s || index < 0 || index >= static_cast<int>(s->touches().size())) return {};
  return s->touches()[static_cast<size_t>(index)];
}
Vector3 Input::mousePosition() {
  auto* s = Existing();
  return s ? Vector3(s->mousePosition().x, s->mousePosition().y, 0) : Vector3{};
}
bool Input::GetMouseButton(int button) {
  auto* s = Existing();
  // Button 0 is the one button tracked; other numbers give false.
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
  hook_ = engine.AddHook(FramePhase::Input, [this] { Apply(); });
}

InputSystem::~InputSystem() {
  // The hook captures this, so it has to be removed before the object goes. The engine must still
  // be alive here.
  engine_->RemoveHook(hook_);
}

InputSystem* InputSystem::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<InputSystem>() : nullptr;
}

void InputSystem::InjectPointer(PointerKind kind, Vector2 position, int id) {
  Pending p{Pending::Pointer, {kind, position, id}, false, {}};
  pending_.push_back(p);
}
void InputSystem::InjectFocus(bool hasFocus) {
  pending_.push_back({Pending::Focus, {}, hasFocus, {}});
}
void InputSystem::InjectPause(bool paused) {
  pending_.push_back({Pending::Pause, {}, paused, {}});
}
void InputSystem::InjectAcceleration(Vector3 a) {
  pending_.push_back({Pending::Accel, {}, false, a});
}
void InputSystem::InjectKey(int key, bool down) {
  // Apply indexes the key flags without a check of its own and relies on this one.
  if (key < 0 || static_cast<size_t>(key) >= KeyNames().size()) return;
  pending_.push_back({Pending::Key, {}, down, {}, key});
}

int InputSystem::AddAppliedListener(std::function<void()> fn) {
  // Ids count up from 1 and are not reused after a removal.
  listeners_.emplace_back(nextListener_, std::move(fn));
  return nextListener_++;
}

void InputSystem::RemoveAppliedListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void InputSystem::Apply() {
  // Pressed and released flags last one frame and are cleared here, while mouseHeld_, keyHeld_ and
  // keysHeld_ carry over.
  frameEvents_.clear();
  mouseDown_ = mouseUp_ = false;
  const size_t keyCount = KeyNames().size();
  // resize keeps the held keys from the last frame; the two assign calls wipe their flags.
  keyHeld_.resize(keyCount);
  keyDown_.assign(keyCount, false);
  keyUp_.assign(keyCount, false);
  anyKeyDown_ = false;
  // Touches that ended last frame are gone; the others stand still until moved.
  std::erase_if(touches_, [](const Touch& t) {
    // Runs before the queue is read, so a touch that ends in this frame stays visible with phase
    // Ended until the next Apply.
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  std::vector<Pending> pending;
  // Swapping leaves pending_ empty, so input injected by a receiver during the loop waits for the
  // next frame and does not disturb the iteration.
  pending.swap(pending_);
  for (const Pending& p : pending) {
    switch (p.kind) {
      case Pending::Accel:
        acceleration_ = p.vec;
        break;
      case Pending::Key: {
        const size_t k = static_cast<size_t>(p.key);
        if (keyHeld_[k] == p.flag) break;  // a repeat of the state it is in
        keyHeld_[k] = p.flag;
        // The count stays exact because repeats have already left the case. A press and release
        // queued for one frame set both keyDown_ and keyUp_ and leave the key not held.
        keysHeld_ += p.flag ? 1 : -1;
        (p.flag ? keyDown_ : keyUp_)[k] = true;
        anyKeyDown_ = anyKeyDown_ || p.flag;
        break;
      }
      case Pending::Focus:
      case Pending::Pause: {
        bool& state = p.kind == Pending::Focus ? focus_ : paused_;
        // Receivers hear of changes alone: gaining focus when focus_ is already true sends
        // nothing.
        if (state == p.flag) break;
        state = p.flag;
        std::vector<ObjectHandle> objects;
        CollectObjects(objects);
        // Handles are resolved one at a time, since an earlier receiver may have destroyed or
        // deactivated a later object.
        for (ObjectHandle h : objects) {
          auto* go = Object::ResolveAs<GameObject>(h);
          if (!go || !go->activeInHierarchy()) continue;
          SendToReceivers<ApplicationReceiver>(go, [&](ApplicationReceiver& r) {
            if (p.kind == Pending::Focus)
              r.OnApplicationFocus(p.flag);
            else
              r.OnApplicationPause(p.flag);
          });
        }
        break;
      }
      case Pending::Pointer: {
        const PointerInput& in = p.pointer;
        frameEvents_.push_back(in);
        if (in.kind == PointerKind::Down && pressWatcher_ && Log::DevelopmentWarnings())
          pressWatcher_(in.position);
        // Negative ids are the mouse and leave the case before the touch code. A press and release
        // in one frame set both mouseDown_ and mouseUp_, with mouseHeld_ ending false.
        if (in.id < 0) {
          mouse_ = in.position;
          if (in.kind == PointerKind::Down) mouseHeld_ = mouseDown_ = true;
          if (in.kind == PointerKind::Up) {
            mouseHeld_ = false;
            mouseUp_ = true;
          }
          break;
        }
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const Touch& t) { return t.fingerId == in.id; });
        // A press for a finger already listed restarts that touch in place, so an id never appears
        // twice. A move or release for an unknown id alters no touch but remains in frameEvents_.
        if (in.kind == PointerKind::Down) {
          if (it == touches_.end())
            it = touches_.insert(touches_.end(), Touch{in.id, in.position, {}, TouchPhase::Began});
          it->position = in.position;
          it->deltaPosition = {};
          it->phase = TouchPhase::Began;
        } else if (it != touches_.end()) {
          // Must come before the position is overwritten: going from (10, 5) to (14, 5) gives (4,
          // 0).
          it->deltaPosition = in.position - it->position;
          it->position = in.position;
          it->phase = in.kind == PointerKind::Up ? TouchPhase::Ended : TouchPhase::Moved;
        }
        break;
      }
    }
  }
  // Looping over a copy lets a listener add or remove listeners; such changes count from the next
  // frame, so one removed during the loop may still be called in this one.
  const auto listeners = listeners_;
  for (const auto& l : listeners) l.second();
}

}  // namespace engine
