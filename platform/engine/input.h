// Device input as the game sees it: touches and the mouse as pointers, device acceleration, and
// application focus and pause. Everything a device would do can be injected (tests, `apphost
// lua`, recordings): injected input is queued and takes effect at the Input phase of the next
// frame, in the order it was injected; focus and pause changes then reach every
// ApplicationReceiver, and pointer changes are what the UI event system reads in the same phase.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/math.h"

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

class Input {
 public:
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

  // --- injection (acts at the next frame's Input phase) ---
  void InjectPointer(PointerKind kind, Vector2 position, int id = -1);
  void InjectFocus(bool hasFocus);
  void InjectPause(bool paused);
  void InjectAcceleration(Vector3 acceleration);

  // --- state ---
  Vector3 acceleration() const { return acceleration_; }
  bool hasFocus() const { return focus_; }
  bool isPaused() const { return paused_; }
  const std::vector<Touch>& touches() const { return touches_; }
  Vector2 mousePosition() const { return mouse_; }
  bool mouseHeld() const { return mouseHeld_; }
  bool mouseDownThisFrame() const { return mouseDown_; }
  bool mouseUpThisFrame() const { return mouseUp_; }
  // The pointer changes applied this frame, in order (the event system's input).
  const std::vector<PointerInput>& pointerEvents() const { return frameEvents_; }
  // Runs after the frame's input is applied, in the same Input phase (the UI event system).
  int AddAppliedListener(std::function<void()> fn);
  void RemoveAppliedListener(int id);

 private:
  struct Pending {
    enum Kind { Pointer, Focus, Pause, Accel } kind;
    PointerInput pointer;
    bool flag = false;
    Vector3 vec;
  };
  void Apply();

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
};

}  // namespace engine
