/*
 * Answers script-facing time queries from the TimeState of the current engine, and writes script
 * changes back to it. Without a current engine, getters return fixed defaults and setters do
 * nothing.
 */
#include "platform/engine/core/time.h"

#include <algorithm>

#include "platform/engine/core/engine.h"

namespace engine {
namespace {
const TimeState* State() {
  Engine* e = Engine::Current();
  return e ? &e->time() : nullptr;
}
}  // namespace

float Time::deltaTime() {
  const TimeState* s = State();
  if (!s) return 0;
  // Only deltaTime and time switch to fixed values inside a fixed step; the unscaled getters read
  // the same fields in either case.
  return s->inFixedTimeStep ? s->fixedDeltaTime : s->deltaTime;
}
float Time::time() {
  const TimeState* s = State();
  if (!s) return 0;
  return static_cast<float>(s->inFixedTimeStep ? s->fixedTime : s->time);
}
float Time::unscaledDeltaTime() {
  return State() ? State()->unscaledDeltaTime : 0;
}
float Time::unscaledTime() {
  return State() ? static_cast<float>(State()->unscaledTime) : 0;
}
float Time::realtimeSinceStartup() {
  return State() ? static_cast<float>(State()->realtimeSinceStartup) : 0;
}
float Time::fixedDeltaTime() {
  return State() ? State()->fixedDeltaTime : 0.02f;
}
float Time::fixedTime() {
  return State() ? static_cast<float>(State()->fixedTime) : 0;
}
float Time::timeScale() {
  return State() ? State()->timeScale : 1;
}
float Time::maximumDeltaTime() {
  return State() ? State()->maximumDeltaTime : 0.3333333f;
}
int Time::frameCount() {
  return State() ? static_cast<int>(State()->frameCount) : 0;
}
bool Time::inFixedTimeStep() {
  return State() && State()->inFixedTimeStep;
}

void Time::set_timeScale(float scale) {
  // Negative scales become 0, which stops scaled time rather than reversing it.
  if (Engine* e = Engine::Current()) e->time().timeScale = std::max(0.0f, scale);
}
void Time::set_fixedDeltaTime(float step) {
  // Zero and negative steps leave the old value in place, while tiny positive ones are raised:
  // 0.00001 is stored as 0.0001.
  if (Engine* e = Engine::Current(); e && step > 0)
    e->time().fixedDeltaTime = std::max(step, kMinFixedDeltaTime);
}
void Time::set_maximumDeltaTime(float max) {
  if (Engine* e = Engine::Current(); e && max > 0) e->time().maximumDeltaTime = max;
}

}  // namespace engine
