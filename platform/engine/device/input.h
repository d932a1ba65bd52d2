// Device input as the game sees it: touches and the mouse as pointers, device acceleration, and
// application focus and pause. Everything a device would do can be injected (tests, `apphost
// lua`, recordings): injected input is queued and takes effect at the Input phase of the next
// frame, in the order it was injected; focus and pause changes then reach every
// ApplicationReceiver, and pointer changes are what the UI event system reads in the same phase.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/engine.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;  // screen pixels, origin bottom-left
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

enum class PointerKind { Down, Move, Up };

struct PointerInput {
  PointerKind kind = PointerKind::Move;
  Vector2 position;
  int id = -1;  // -1: the mouse (left button); 0 and up: touches
};

// Keyboard keys are named as scripts name them: "a".."z", "0".."9", "space", "return",
// "escape", "backspace", "tab", "delete", "insert", "home", "end", "page up", "page down",
// "up", "down", "left", "right", "left shift", "right shift", "left ctrl", "right ctrl",
// "left alt", "right alt", "f1".."f12", and "-", "=", "[", "]", ";", "'", ",", ".", "/", "\\",
// "`". KeyIndex is -1 for any other name (case does not matter).
int KeyIndex(std::string_view name);
const std::vector<std::string>& KeyNames();

class Input {
 public:
  // Held now; pressed or released in this frame. Throw std::invalid_argument for a name that is
  // no key.
  static bool GetKey(std::string_view name);
  static bool GetKeyDown(std::string_view name);
  static bool GetKeyUp(std::string_view name);
  static bool anyKey();      // any key held
  static bool anyKeyDown();  // any key pressed in this frame
  static Vector3 acceleration();
  static int touchCount();
  static Touch GetTouch(int index);
  static Vector3 mousePosition();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
};

// The engine's input state; lives with the engine.
class InputSystem final : public EngineSubsystem {
 public:
  explicit InputSystem(Engine& engine);
  ~InputSystem() override;
  // The running engine's input (made on first use); null without an engine.
  static InputSystem* Current();
  // Told of every press in development mode, before any UI sees it: the UI, a floor above,
  // warns of presses nothing can hear.
  using PressWatcher = void (*)(Vector2 screenPoint);
  static void SetPressWatcher(PressWatcher watcher) { pressWatcher_ = watcher; }

  // --- injection (acts at the next frame's Input phase) ---
  void InjectPointer(PointerKind kind, Vector2 position, int id = -1);
  void InjectFocus(bool hasFocus);
  void InjectPause(bool paused);
  void InjectAcceleration(Vector3 acceleration);
  // A key (KeyIndex) pressed or released; other indices are ignored.
  void InjectKey(int key, bool down);

  // --- state ---
  Vector3 acceleration() const { return acceleration_; }
  bool hasFocus() const { return focus_; }
  bool isPaused() const { return paused_; }
  const std::vector<Touch>& touches() const { return touches_; }
  Vector2 mousePosition() const { return mouse_; }
  bool mouseHeld() const { return mouseHeld_; }
  bool mouseDownThisFrame() const { return mouseDown_; }
  bool mouseUpThisFrame() const { return mouseUp_; }
  bool keyHeld(int key) const { return Flag(keyHeld_, key); }
  bool keyDownThisFrame(int key) const { return Flag(keyDown_, key); }
  bool keyUpThisFrame(int key) const { return Flag(keyUp_, key); }
  bool anyKeyHeld() const { return keysHeld_ > 0; }
  bool anyKeyDownThisFrame() const { return anyKeyDown_; }
  // The pointer changes applied this frame, in order (the event system's input).
  const std::vector<PointerInput>& pointerEvents() const { return frameEvents_; }
  // Runs after the frame's input is applied, in the same Input phase (the UI event system).
  int AddAppliedListener(std::function<void()> fn);
  void RemoveAppliedListener(int id);

 private:
  struct Pending {
    enum Kind { Pointer, Focus, Pause, Accel, Key } kind;
    PointerInput pointer;
    bool flag = false;
    Vector3 vec;
    int key = -1;
  };
  void Apply();
  static bool Flag(const std::vector<bool>& v, int key) {
    return key >= 0 && static_cast<size_t>(key) < v.size() && v[static_cast<size_t>(key)];
  }

  Engine* engine_;
  int hook_ = 0;
  std::vector<Pending> pending_;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 1;
  std::vector<PointerInput> frameEvents_;
  std::vector<Touch> touches_;
  Vector3 acceleration_;
  Vector2 mouse_;
  bool mouseHeld_ = false, mouseDown_ = false, mouseUp_ = false;
  bool focus_ = true, paused_ = false;
  std::vector<bool> keyHeld_, keyDown_, keyUp_;
  int keysHeld_ = 0;
  bool anyKeyDown_ = false;
  static inline PressWatcher pressWatcher_ = nullptr;
};

}  // namespace engine
