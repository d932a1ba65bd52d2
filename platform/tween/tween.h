// Tweens: values driven from a start to an end over time, updated once per frame at the
// engine's Tweens phase (engine.h).
//
// A tween is created playing and registered with the running engine's TweenManager. Its first
// update after the delay reads the start value (so a tween made this frame starts from wherever
// the object is when it starts) and runs OnStart; every update then applies the eased value and
// runs OnUpdate; after the last loop OnComplete runs and, with auto-kill (the default), the tween
// is killed and OnKill runs. Delays apply once, before the first loop. Loops: -1 is endless;
// Restart jumps back, Yoyo plays every second loop backwards, Incremental moves the start by the
// change each loop.
//
// A tween with a target (an engine object) belongs to it: Kill(target) ends it, and once the
// target is destroyed the tween is killed at its next update without touching the target.
// Callbacks may kill, complete or create tweens; new tweens take part from the next frame.
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/object.h"
#include "platform/tween/ease.h"

namespace engine {
class Engine;
}

namespace tween {

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

class TweenManager;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;

  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // --- settings (before the tween starts, except where said) ---
  Tween& SetEase(Ease ease, float overshootOrAmplitude = 0, float period = 0);
  Tween& SetDelay(float seconds);
  // loops < 0: endless. 0 counts as 1.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // The duration given at creation is then a speed in units per second.
  Tween& SetSpeedBased(bool speedBased = true);
  // true: runs on unscaled time, independent of Time.timeScale.
  Tween& SetUpdate(bool ignoreTimeScale);
  // Null clears the target.
  Tween& SetTarget(const engine::Object* target);
  Tween& SetAutoKill(bool autoKill = true);
  // The end value is an offset from the start value.
  Tween& SetRelative(bool relative = true);
  // Each callback replaces the previous one of its kind.
  Tween& OnStart(Callback fn);
  Tween& OnUpdate(Callback fn);
  Tween& OnComplete(Callback fn);
  Tween& OnKill(Callback fn);

  // --- control ---
  void Pause();
  void Play();
  // Back to the start values, delay included, and playing.
  void Restart(bool includeDelay = true);
  // Jumps to the end (of the current loop for endless tweens), runs OnComplete and, with
  // auto-kill, kills the tween. Nothing for killed or completed tweens.
  void Complete();
  // Ends the tween, completing it first when asked; OnKill runs. Nothing for killed tweens.
  void Kill(bool complete = false);

  // --- state ---
  bool IsActive() const { return !run_.killed; }
  bool IsPlaying() const { return run_.playing && !run_.killed && !run_.completed; }
  bool IsComplete() const { return run_.completed; }
  bool HasStarted() const { return run_.started; }
  // Of one loop, in seconds (for speed-based tweens known once started).
  float Duration() const { return duration_; }
  // Seconds played, delay excluded, over all loops.
  float Elapsed() const { return elapsed_; }
  float ElapsedPercentage() const;  // of the current loop, 0..1
  int CompletedLoops() const { return completedLoops_; }
  int Loops() const { return loops_; }
  float Delay() const { return delay_; }
  Ease ease() const { return ease_; }
  LoopType loopType() const { return loopType_; }
  bool IsSpeedBased() const { return speedBased_; }
  bool IgnoresTimeScale() const { return ignoreTimeScale_; }
  engine::ObjectHandle target() const { return target_; }
  bool HasTarget() const { return !target_.IsNull(); }

  // Advances by dt seconds (the manager passes scaled or unscaled time as the tween asks).
  void Update(float dt);

 protected:
  explicit Tween(float duration);

  // The first update after the delay: reads start values. Returns false when the tween cannot
  // start (its target is gone); it is then killed.
  virtual bool Startup() = 0;
  // Applies the value at `progress` (eased, 0..1 in a loop; Incremental loops add the number of
  // loops done, so 2.25 is a quarter into the third span).
  virtual void Apply(float progress) = 0;
  // The distance covered by one loop, for speed-based durations (called after Startup).
  virtual float Distance() const { return 0; }

  // The target resolved for this update (null when there is none or it is gone).
  engine::Object* resolvedTarget() const { return resolved_; }
  // Set by world-position tweens of transforms, which the manager's pass applies in line: games
  // run thousands of them.
  bool worldMove_ = false;
  bool relative() const { return relative_; }

 private:
  friend class TweenManager;

  struct Callbacks {
    Callback onStart, onUpdate, onComplete, onKill;
  };

  bool TargetGone();
  bool Start();
  void Goto(float elapsed);
  void Finish(bool allowAutoKill);
  void Fire(Callback Callbacks::*which);
  Callbacks& callbacks();
  // The manager defers dropping killed tweens while it updates; elsewhere a callback could drop
  // the last share of the tween that runs it.
  bool NeedsKeepAlive() const;
  // The common frame of a running tween without callbacks, in one loop: true when done. False
  // leaves everything as it was for the full Update.
  bool AdvanceSimple(float dt);

  // What the manager's pass reads of every tween sits first, beside worldMove_, so a frame of
  // thousands of tweens reads as few lines of each as it can; what it does not read follows.
  struct RunState {
    bool killed = false;
    bool playing = true;
    bool completed = false;
    bool started = false;
  } run_;
  static constexpr uint32_t kRunning = std::bit_cast<uint32_t>(RunState{false, true, false, true});
  bool ignoreTimeScale_ = false;
  Ease ease_ = Ease::OutQuad;
  int loops_ = 1;
  float elapsed_ = 0;
  float duration_ = 0;
  float overshoot_ = 0;
  float period_ = 0;
  engine::ObjectHandle target_;
  engine::Object* resolved_ = nullptr;
  // Object::releaseCount() when resolved_ was found: while no handle is released, it stays the
  // target's object without a look-up.
  uint64_t resolvedAt_ = 0;
  // Set by the first On* call: most tweens have none, and their updates never look.
  std::unique_ptr<Callbacks> callbacks_;
  TweenManager* manager_ = nullptr;
  float delay_ = 0;
  float delayElapsed_ = 0;
  int completedLoops_ = 0;
  LoopType loopType_ = LoopType::Restart;
  bool speedBased_ = false;
  bool autoKill_ = true;
  bool relative_ = false;
};

// Value arithmetic of the tweenable types.
inline float Magnitude(float v) {
  return v < 0 ? -v : v;
}
inline float Magnitude(engine::Vector2 v) {
  return v.magnitude();
}
inline float Magnitude(engine::Vector3 v) {
  return v.magnitude();
}
inline float Magnitude(engine::Vector4 v) {
  return v.magnitude();
}
float Magnitude(engine::Color c);
float Snap(float v);
engine::Vector2 Snap(engine::Vector2 v);
engine::Vector3 Snap(engine::Vector3 v);
engine::Vector4 Snap(engine::Vector4 v);
inline engine::Color Snap(engine::Color c) {
  return c;
}

// A value of type T (float, Vector2/3/4, Color) read and written through a getter and a setter.
template <class T>
class ValueTween : public Tween {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;

  ValueTween(Getter getter, Setter setter, T endValue, float duration)
      : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(endValue) {}

  // Whole numbers only (floats and vectors).
  ValueTween& SetSnapping(bool snapping = true) {
    snapping_ = snapping;
    return *this;
  }
  // Starts from `from` instead of the getter's value.
  ValueTween& From(T from) {
    from_ = from;
    hasFrom_ = true;
    return *this;
  }
  T startValue() const { return start_; }
  T endValue() const { return end_; }

 protected:
  bool Startup() override {
    start_ = hasFrom_ ? from_ : getter_();
    if (relative()) end_ = start_ + end_;
    change_ = end_ - start_;
    return true;
  }
  void Apply(float progress) override {
    T v = start_ + change_ * progress;
    setter_(snapping_ ? Snap(v) : v);
  }
  float Distance() const override { return Magnitude(change_); }

 private:
  Getter getter_;
  Setter setter_;
  T start_{}, end_{}, change_{}, from_{};
  bool hasFrom_ = false;
  bool snapping_ = false;
};

using FloatTween = ValueTween<float>;
using Vector2Tween = ValueTween<engine::Vector2>;
using Vector3Tween = ValueTween<engine::Vector3>;
using Vector4Tween = ValueTween<engine::Vector4>;
using ColorTween = ValueTween<engine::Color>;

// The tweens of one engine. Current() is the running engine's, made (and hooked into its
// Tweens phase) on first use; it lives as long as that engine. Without an engine there is one
// detached manager that only runs when Update is called.
class TweenManager {
 public:
  TweenManager() = default;
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  static TweenManager& Current();

  void Add(std::shared_ptr<Tween> tween);
  // One frame: each tween advances by the scaled or the unscaled delta, as it asks.
  void Update(float scaledDelta, float unscaledDelta);

  // Kills every tween of the target (completing them first when asked); returns how many.
  int Kill(engine::ObjectHandle target, bool complete = false);
  int KillAll(bool complete = false);
  int Complete(engine::ObjectHandle target);
  int Pause(engine::ObjectHandle target);
  int Play(engine::ObjectHandle target);
  bool IsTweening(engine::ObjectHandle target) const;
  std::vector<std::shared_ptr<Tween>> TweensOf(engine::ObjectHandle target) const;
  // Tweens not yet killed, and those of them playing.
  int ActiveCount() const;
  int PlayingCount() const;

 private:
  friend class Tween;
  void Compact();

  std::vector<std::shared_ptr<Tween>> tweens_;
  int updating_ = 0;
  size_t killed_ = 0;
  engine::Engine* engine_ = nullptr;
  int hook_ = 0;
};

// Tweens are allocated from one pool, so the ones a frame walks lie side by side in memory
// rather than wherever the heap puts them. Main thread only, like the tweens.
std::pmr::memory_resource* TweenMemory();

template <class T, class... A>
std::shared_ptr<T> MakeTween(A&&... args) {
  return std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(TweenMemory()),
                                 std::forward<A>(args)...);
}

// A tween of a value through a getter and a setter, registered and playing.
template <class T>
std::shared_ptr<ValueTween<T>> To(std::function<T()> getter, std::function<void(T)> setter,
                                  T endValue, float duration) {
  auto t = MakeTween<ValueTween<T>>(std::move(getter), std::move(setter), endValue, duration);
  TweenManager::Current().Add(t);
  return t;
}

// Kills the target's tweens in the current manager; returns how many.
int Kill(const engine::Object* target, bool complete = false);
int KillAll(bool complete = false);

}  // namespace tween
