/*
 * Advances tweens through time and keeps the list of those running. The engine's frame hook calls
 * TweenManager::Update, which sends each live tween through AdvanceSimple or, when more than a
 * plain step may be due, through Tween::Update; that one handles the target check, delay, start,
 * callbacks and completion, and reaches Apply through Goto. Killing only marks a tween: Compact
 * takes it out of the list once updating_ is back at zero, so callbacks may kill or add tweens in
 * the middle of a pass.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/tween/shortcuts.h"

namespace tween {

float Magnitude(engine::Color c) {
  return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a);
}
float Snap(float v) {
  return std::round(v);
}
engine::Vector2 Snap(engine::Vector2 v) {
  return {std::round(v.x), std::round(v.y)};
}
engine::Vector3 Snap(engine::Vector3 v) {
  return {std::round(v.x), std::round(v.y), std::round(v.z)};
}
engine::Vector4 Snap(engine::Vector4 v) {
  return {std::round(v.x), std::round(v.y), std::round(v.z), std::round(v.w)};
}

// ---- Tween -------------------------------------------------------------------------------------

Tween::Tween(float duration) : duration_(std::max(0.0f, duration)) {}

Tween& Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
  ease_ = ease == Ease::Unset ? Ease::OutQuad : ease;
  overshoot_ = overshootOrAmplitude;
  period_ = period;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  delay_ = std::max(0.0f, seconds);
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  // Leaves loops_ at -1 for endless or at 1 or more, never 0; Goto counts on loops_ - 1 being a
  // valid loop.
  loops_ = loops < 0 ? -1 : std::max(1, loops);
  loopType_ = type;
  return *this;
}
Tween& Tween::SetSpeedBased(bool speedBased) {
  speedBased_ = speedBased;
  return *this;
}
Tween& Tween::SetUpdate(bool ignoreTimeScale) {
  ignoreTimeScale_ = ignoreTimeScale;
  return *this;
}
Tween& Tween::SetTarget(const engine::Object* target) {
  target_ = target ? target->handle() : engine::ObjectHandle{};
  resolved_ = nullptr;
  return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}
Tween& Tween::SetRelative(bool relative) {
  relative_ = relative;
  return *this;
}
Tween& Tween::OnStart(Callback fn) {
  callbacks().onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(Callback fn) {
  callbacks().onUpdate = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(Callback fn) {
  callbacks().onComplete = std::move(fn);
  return *this;
}
Tween& Tween::OnKill(Callback fn) {
  callbacks().onKill = std::move(fn);
  return *this;
}

float Tween::ElapsedPercentage() const {
  if (run_.completed) return 1;
  if (duration_ <= 0) return 0;
  float inLoop = elapsed_ - static_cast<float>(completedLoops_) * duration_;
  return std::clamp(inLoop / duration_, 0.0f, 1.0f);
}

Tween::Callbacks& Tween::callbacks() {
  // Made on first use: a tween without callbacks keeps a null pointer here, which AdvanceSimple
  // takes as its sign that nothing needs firing.
  if (!callbacks_) callbacks_ = std::make_unique<Callbacks>();
  return *callbacks_;
}

// During a pass the manager's list holds the tween, since Compact waits. Outside one, a callback
// could drop the last reference while a method is still running, so the callers lock a shared
// pointer to themselves first.
bool Tween::NeedsKeepAlive() const {
  return !manager_ || manager_->updating_ == 0;
}

void Tween::Fire(Callback Callbacks::*which) {
  if (!callbacks_ || !((*callbacks_).*which)) return;
  // A copy: the callback may replace itself or kill the tween.
  Callback call = (*callbacks_).*which;
  // Nothing thrown by a callback may get past here: it would skip the manager's --updating_, and
  // Compact would then no longer run.
  try {
    call();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Exception in a tween callback: ") + e.what());
  } catch (...) {
    engine::Log::Error("Exception in a tween callback");
  }
}

// A tween with no target never counts as gone. Otherwise this refreshes the cached pointer and
// notes the release count under which it holds, which AdvanceSimple compares later.
bool Tween::TargetGone() {
  if (target_.IsNull()) {
    resolved_ = nullptr;
    return false;
  }
  resolved_ = engine::Object::Resolve(target_);
  resolvedAt_ = engine::Object::releaseCount();
  return resolved_ == nullptr;
}

bool Tween::Start() {
  if (!Startup()) return false;
  // Set before onStart fires, so a callback that calls Complete() doesn't enter Start a second
  // time.
  run_.started = true;
  if (speedBased_) {
    // The duration given was a speed; a zero speed never arrives, so it ends at once.
    float speed = duration_;
    // Needs the distance that Startup worked out: 10 units at a speed of 5 become 2 seconds. From
    // here on duration_ is a time.
    duration_ = speed > 0 ? Distance() / speed : 0;
  }
  Fire(&Callbacks::onStart);
  return true;
}

void Tween::Goto(float elapsed) {
  elapsed_ = std::max(0.0f, elapsed);
  if (loops_ == 1 && duration_ > 0 && elapsed_ < duration_) [[likely]] {
    completedLoops_ = 0;
    Apply(Evaluate(ease_, elapsed_ / duration_, overshoot_, period_));
    return;
  }
  int loop = 0;
  float t = 1;
  bool done = false;
  // Without a duration a finite tween jumps to the end of its last loop, while an endless one
  // stays at the end of loop 0 and doesn't complete.
  if (duration_ <= 0) {
    done = loops_ >= 0;
    loop = loops_ >= 0 ? loops_ - 1 : 0;
  } else if (loops_ >= 0 && elapsed_ >= duration_ * static_cast<float>(loops_)) {
    done = true;
    loop = loops_ - 1;
  } else {
    // Duration 2, four loops and elapsed_ 5 give loop 2 and t = (5 - 4) / 2 = 0.5.
    loop = static_cast<int>(std::floor(elapsed_ / duration_));
    // Rounding in the division could yield loops_ itself just before the end.
    if (loops_ >= 0) loop = std::min(loop, loops_ - 1);
    t = (elapsed_ - static_cast<float>(loop) * duration_) / duration_;
  }
  completedLoops_ = done ? std::max(loops_, 1) : loop;
  // Odd loops run back, so a Yoyo of two loops finishes at progress 0, the start value.
  bool backwards = loopType_ == LoopType::Yoyo && (loop % 2) == 1;
  float progress = Evaluate(ease_, backwards ? 1 - t : t, overshoot_, period_);
  if (loopType_ == LoopType::Incremental) progress += static_cast<float>(loop);
  Apply(progress);
  if (done) run_.completed = true;
}

void Tween::Update(float dt) {
  if (run_.killed || !run_.playing || run_.completed) return;
  std::shared_ptr<Tween> self;
  if (NeedsKeepAlive()) self = weak_from_this().lock();
  if (TargetGone()) {
    Kill(false);
    return;
  }
  if (delayElapsed_ < delay_) {
    delayElapsed_ += dt;
    if (delayElapsed_ < delay_) return;
    dt = delayElapsed_ - delay_;  // the part of this frame past the delay
    delayElapsed_ = delay_;
  }
  if (!run_.started) {
    if (!Start()) {
      Kill(false);
      return;
    }
    if (run_.killed || !run_.playing) return;  // OnStart may have paused or killed it
    // OnStart may also have destroyed the target, and Goto is about to use it.
    if (TargetGone()) {
      Kill(false);
      return;
    }
  }
  Goto(elapsed_ + dt);
  Fire(&Callbacks::onUpdate);
  if (run_.completed && !run_.killed) {
    Fire(&Callbacks::onComplete);
    if (autoKill_ && !run_.killed) Kill(false);
  } else if (!run_.killed && TargetGone()) {
    // The update callback destroyed the target: end now rather than touch it next frame.
    Kill(false);
  }
}

void Tween::Pause() {
  run_.playing = false;
}
// Doesn't clear completed, so a finished tween needs Restart to run again.
void Tween::Play() {
  if (!run_.killed) run_.playing = true;
}

void Tween::Restart(bool includeDelay) {
  if (run_.killed) return;
  run_.completed = false;
  run_.playing = true;
  completedLoops_ = 0;
  elapsed_ = 0;
  delayElapsed_ = includeDelay ? 0 : delay_;
  // Startup isn't run again, so the first start value stays; with a duration above 0 the target
  // jumps back to it at once.
  if (run_.started && !TargetGone()) Goto(0);
}

void Tween::Finish(bool allowAutoKill) {
  if (run_.killed || run_.completed) return;
  std::shared_ptr<Tween> self;
  if (NeedsKeepAlive()) self = weak_from_this().lock();
  if (TargetGone()) return;
  delayElapsed_ = delay_;
  if (!run_.started && !Start()) return;
  if (run_.killed || TargetGone()) return;
  if (loops_ < 0) {
    // Endless: the end of the loop it is in.
    int loop = duration_ > 0 ? static_cast<int>(std::floor(elapsed_ / duration_)) : 0;
    float progress = 1;
    // An odd Yoyo loop ends at the start value, and an Incremental one at index 2 ends at 1 + 2 =
    // 3.
    if (loopType_ == LoopType::Yoyo && loop % 2 == 1)
      progress = Evaluate(ease_, 0, overshoot_, period_);
    if (loopType_ == LoopType::Incremental) progress += static_cast<float>(loop);
    elapsed_ = static_cast<float>(loop + 1) * duration_;
    completedLoops_ = loop + 1;
    Apply(progress);
    run_.completed = true;
  } else {
    Goto(duration_ * static_cast<float>(loops_));
  }
  Fire(&Callbacks::onUpdate);
  // If onUpdate killed the tween, Kill has dropped the callbacks and nothing fires here.
  Fire(&Callbacks::onComplete);
  if (allowAutoKill && autoKill_ && !run_.killed) Kill(false);
}

void Tween::Complete() {
  Finish(true);
}

void Tween::Kill(bool complete) {
  if (run_.killed) return;
  std::shared_ptr<Tween> self;
  if (NeedsKeepAlive()) self = weak_from_this().lock();
  // Must come before killed is set, since Finish returns at once for a killed tween.
  if (complete) Finish(false);
  if (run_.killed) return;  // a completion callback killed it already
  // Set before onKill, so a Kill from within that callback returns straight away.
  run_.killed = true;
  run_.playing = false;
  if (manager_) ++manager_->killed_;
  Fire(&Callbacks::onKill);
  // Drop the callbacks now: they may hold script references that should not outlive the tween.
  // Moved out first, so a callback destructor that reaches back finds none.
  std::unique_ptr<Callbacks> dropped = std::move(callbacks_);
  dropped.reset();
  if (manager_ && manager_->updating_ == 0) manager_->Compact();
}

// ---- TweenManager ------------------------------------------------------------------------------

std::pmr::memory_resource* TweenMemory() {
  // Never freed: tweens held by scripts may outlive every manager.
  static auto* pool = new std::pmr::unsynchronized_pool_resource();
  // This pool type takes no locks, so allocating and freeing must not happen on two threads at
  // once.
  return pool;
}

namespace {
std::weak_ptr<TweenManager>& CurrentSlot() {
  static std::weak_ptr<TweenManager> slot;
  return slot;
}
}  // namespace

TweenManager::~TweenManager() {
  // Tweens may outlive the manager, and Kill and NeedsKeepAlive follow this pointer when it is
  // set.
  for (auto& t : tweens_) t->manager_ = nullptr;
}

TweenManager& TweenManager::Current() {
  engine::Engine* e = engine::Engine::Current();
  std::shared_ptr<TweenManager> m = CurrentSlot().lock();
  if (m && m->engine_ == e) return *m;
  if (!e) {
    // No engine: one detached manager for the process.
    static std::shared_ptr<TweenManager> detached = std::make_shared<TweenManager>();
    return *detached;
  }
  m = std::make_shared<TweenManager>();
  m->engine_ = e;
  // The hook holds the manager, so the manager and its tweens end with the engine.
  m->hook_ = e->AddHook(engine::FramePhase::Tweens, [m] {
    const engine::TimeState& time = m->engine_->time();
    m->Update(time.deltaTime, time.unscaledDeltaTime);
  });
  CurrentSlot() = m;
  return *m;
}

void TweenManager::Add(std::shared_ptr<Tween> tween) {
  if (!tween || tween->manager_) return;
  tween->manager_ = this;
  tweens_.push_back(std::move(tween));
}

[[gnu::always_inline]] inline bool Tween::AdvanceSimple(float dt) {
  // The strict comparison hands the step that reaches the end to Update, which deals with
  // completion.
  if (callbacks_ || loops_ != 1 || !(elapsed_ + dt < duration_)) return false;
  if (!target_.IsNull()) {
    const uint64_t releases = engine::Object::releaseCount();
    // As long as the release count hasn't moved, the cached pointer is reused and the lookup is
    // skipped.
    if (!resolved_ || resolvedAt_ != releases) {
      resolved_ = engine::Object::Resolve(target_);
      resolvedAt_ = releases;
      if (!resolved_) [[unlikely]]
        return false;  // the full update kills it
    }
  }
  elapsed_ += dt;
  float progress = Evaluate(ease_, elapsed_ / duration_, overshoot_, period_);
  if (worldMove_ && resolved_)
    static_cast<TransformTween*>(this)->ApplyWorldMove(progress);
  else
    Apply(progress);
  return true;
}

void TweenManager::Update(float scaledDelta, float unscaledDelta) {
  ++updating_;
  // Tweens added during the pass wait for the next one.
  const size_t n = tweens_.size();
  // Goes by index, because a callback that adds a tween may reallocate the list; the raw pointer
  // stays good since nothing is erased while updating_ is raised.
  for (size_t i = 0; i < n; ++i) {
    Tween* t = tweens_[i].get();
    const float dt = t->ignoreTimeScale_ ? unscaledDelta : scaledDelta;
    // Most tweens are running and started: one comparison tells.
    if (std::bit_cast<uint32_t>(t->run_) == Tween::kRunning) [[likely]] {
      if (!t->AdvanceSimple(dt)) t->Update(dt);
    } else if (!t->run_.killed && t->run_.playing && !t->run_.completed) {
      t->Update(dt);
    }
  }
  --updating_;
  if (updating_ == 0 && killed_ > 0) Compact();
}

void TweenManager::Compact() {
  if (killed_ == 0) return;
  std::vector<std::shared_ptr<Tween>> dead;
  // Stable, so the survivors keep their update order, and with it which of two tweens on one
  // property writes last.
  auto keep = std::stable_partition(tweens_.begin(), tweens_.end(),
                                    [](const auto& t) { return !t->run_.killed; });
  dead.assign(std::make_move_iterator(keep), std::make_move_iterator(tweens_.end()));
  tweens_.erase(keep, tweens_.end());
  killed_ = 0;
  for (auto& t : dead) t->manager_ = nullptr;
  // `dead` goes here, after the list is consistent: a tween's destructor may release script
  // references whose collection could reach back into the manager.
}

namespace {
// Collects matches first, because the callbacks f may set off can add to the list while it is
// being walked. The count includes a match that an earlier callback already killed.
template <class F>
int ForTarget(const std::vector<std::shared_ptr<Tween>>& all, engine::ObjectHandle target, F&& f) {
  if (target.IsNull()) return 0;
  std::vector<std::shared_ptr<Tween>> matched;
  for (const auto& t : all)
    if (t->IsActive() && t->target() == target) matched.push_back(t);
  for (auto& t : matched) f(*t);
  return static_cast<int>(matched.size());
}
}  // namespace

int TweenManager::Kill(engine::ObjectHandle target, bool complete) {
  // Holds off Compact, which every single Kill would otherwise run on its own.
  ++updating_;
  int n = ForTarget(tweens_, target, [complete](Tween& t) { t.Kill(complete); });
  --updating_;
  if (updating_ == 0) Compact();
  return n;
}

int TweenManager::KillAll(bool complete) {
  ++updating_;
  std::vector<std::shared_ptr<Tween>> all;
  // Includes tweens without a target; those added by callbacks meanwhile are not in the copy and
  // live on.
  for (const auto& t : tweens_)
    if (t->IsActive()) all.push_back(t);
  for (auto& t : all) t->Kill(complete);
  --updating_;
  if (updating_ == 0) Compact();
  return static_cast<int>(all.size());
}

int TweenManager::Complete(engine::ObjectHandle target) {
  ++updating_;
  int n = ForTarget(tweens_, target, [](Tween& t) { t.Complete(); });
  --updating_;
  if (updating_ == 0) Compact();
  return n;
}
int TweenManager::Pause(engine::ObjectHandle target) {
  return ForTarget(tweens_, target, [](Tween& t) { t.Pause(); });
}
int TweenManager::Play(engine::ObjectHandle target) {
  return ForTarget(tweens_, target, [](Tween& t) { t.Play(); });
}

bool TweenManager::IsTweening(engine::ObjectHandle target) const {
  if (target.IsNull()) return false;
  for (const auto& t : tweens_)
    if (t->IsPlaying() && t->target() == target) return true;
  return false;
}

std::vector<std::shared_ptr<Tween>> TweenManager::TweensOf(engine::ObjectHandle target) const {
  std::vector<std::shared_ptr<Tween>> out;
  if (target.IsNull()) return out;
  for (const auto& t : tweens_)
    if (t->IsActive() && t->target() == target) out.push_back(t);
  return out;
}

int TweenManager::ActiveCount() const {
  int n = 0;
  for (const auto& t : tweens_) n += t->IsActive() ? 1 : 0;
  return n;
}
int TweenManager::PlayingCount() const {
  int n = 0;
  for (const auto& t : tweens_) n += t->IsPlaying() ? 1 : 0;
  return n;
}

int Kill(const engine::Object* target, bool complete) {
  // Null kills nothing; it isn't a way to reach tweens without a target.
  if (!target) return 0;
  return TweenManager::Current().Kill(target->handle(), complete);
}
int KillAll(bool complete) {
  return TweenManager::Current().KillAll(complete);
}

}  // namespace tween
