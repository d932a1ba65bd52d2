/*
 * Plays keyed curves and timed events on scene objects. AnimationSystem hooks the Tweens phase and
 * calls Advance on the Animation components that enabling added to its list. Advance moves the
 * time, writes the sampled curves to the transform through Apply and then sends the passed events
 * through FireEvents. Clips are shared by pointer, so a change to one shows in the components that
 * play it. Receivers may stop or destroy the component, so its handle and playing clip are checked
 * again after events go out.
 */
#include "platform/engine/core/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"

namespace engine {

namespace {
const char* const kProperties[] = {
    "localPosition.x",    "localPosition.y",    "localPosition.z",
    "localScale.x",       "localScale.y",       "localScale.z",
    "localEulerAngles.x", "localEulerAngles.y", "localEulerAngles.z"};

// Relies on SetCurve letting through just the names in kProperties: the prefix picks the vector
// and the last character the axis. The vector is read, changed in that axis and written back
// whole.
void SetProperty(Transform* t, const std::string& prop, float v) {
  const char axis = prop.back();
  auto put = [axis, v](Vector3 vec) {
    (axis == 'x' ? vec.x : axis == 'y' ? vec.y : vec.z) = v;
    return vec;
  };
  if (prop.starts_with("localPosition"))
    t->set_localPosition(put(t->localPosition()));
  else if (prop.starts_with("localScale"))
    t->set_localScale(put(t->localScale()));
  else if (prop.starts_with("localEulerAngles"))
    t->set_localEulerAngles(put(t->localEulerAngles()));
}
}  // namespace

bool AnimationClip::IsAnimatable(const std::string& property) {
  return std::find(std::begin(kProperties), std::end(kProperties), property) !=
         std::end(kProperties);
}

// Sorts by time because Evaluate and length rely on it. A second call for the same property
// replaces its curve.
bool AnimationClip::SetCurve(const std::string& property, std::vector<Keyframe> keys) {
  if (!IsAnimatable(property)) return false;
  std::sort(keys.begin(), keys.end(),
            [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  curves_[property] = std::move(keys);
  return true;
}

// upper_bound keeps the list sorted and puts an event behind those with the same time, so equal
// times fire in the order added.
void AnimationClip::AddEvent(AnimationEvent e) {
  auto at = std::upper_bound(events_.begin(), events_.end(), e.time,
                             [](float t, const AnimationEvent& x) { return t < x.time; });
  events_.insert(at, std::move(e));
}

float AnimationClip::length() const {
  float len = 0;
  for (const auto& [p, keys] : curves_)
    if (!keys.empty()) len = std::max(len, keys.back().time);
  for (const auto& e : events_) len = std::max(len, e.time);
  return len;
}

float AnimationClip::Evaluate(const std::vector<Keyframe>& keys, float t) {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // t lies strictly between the first and last key here, so hi is a real key with another before
  // it. Keys (0, 10) and (2, 20) at 0.5 give 10 + 10 * 0.5 / 2 = 12.5.
  auto hi = std::upper_bound(keys.begin(), keys.end(), t,
                             [](float x, const Keyframe& k) { return x < k.time; });
  auto lo = hi - 1;
  const float span = hi->time - lo->time;
  return span > 0 ? lo->value + (hi->value - lo->value) * (t - lo->time) / span : hi->value;
}

// ---- component -----------------------------------------------------------------------------

Animation::~Animation() {
  if (Engine* e = Engine::Current())
    if (auto* s = e->FindSubsystem<AnimationSystem>()) s->Remove(this);
}

void Animation::AddClip(std::shared_ptr<AnimationClip> clip, std::string name) {
  if (!clip) return;
  if (!clip_) clip_ = clip;
  clips_[std::move(name)] = std::move(clip);
}

std::shared_ptr<AnimationClip> Animation::GetClip(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

bool Animation::Play() {
  if (!clip_) return false;
  playing_ = clip_;
  time_ = 0;
  fresh_ = true;
  return true;
}

bool Animation::Play(const std::string& name) {
  auto c = GetClip(name);
  if (!c) return false;
  playing_ = c;
  time_ = 0;
  fresh_ = true;
  return true;
}

void Animation::Stop() {
  playing_.reset();
}

void Animation::Start() {
  if (playAutomatically && !playing_) Play();
}
void Animation::OnEnable() {
  if (auto* s = AnimationSystem::Current()) s->Add(this);
}
void Animation::OnDisable() {
  if (Engine* e = Engine::Current())
    if (auto* s = e->FindSubsystem<AnimationSystem>()) s->Remove(this);
}

void Animation::Apply(float t) {
  for (const auto& [prop, keys] : playing_->curves())
    SetProperty(transform(), prop, AnimationClip::Evaluate(keys, t));
}

// Sends the events from `from` to `to`, both ends counted, except that `from` is left out when
// includeFrom is false because an earlier frame has already covered it.
void Animation::FireEvents(float from, float to, bool includeFrom) {
  // Copies: a receiver may stop the clip or destroy the object.
  const std::shared_ptr<AnimationClip> clip = playing_;
  const ObjectHandle self = handle();
  for (const AnimationEvent& e : clip->events()) {
    if (e.time < from || e.time > to || (!includeFrom && e.time == from)) continue;
    auto* me = Object::ResolveAs<Animation>(self);
    // The remaining events are dropped once the object is gone or no longer plays this clip.
    if (!me || me->playing_ != clip) return;
    SendToReceivers<AnimationEventReceiver>(gameObject(), [&](AnimationEventReceiver& r) {
      r.OnAnimationEvent(e.functionName, e.stringParameter);
    });
  }
}

void Animation::Advance(float dt) {
  if (!playing_) return;
  const std::shared_ptr<AnimationClip> clip = playing_;
  const ObjectHandle self = handle();
  const float len = clip->length();
  const float from = time_;
  float to = time_ + dt;
  const bool includeFrom = fresh_;
  fresh_ = false;
  if (clip->wrapMode == WrapMode::Loop && len > 0) {
    // Each wrap fires the rest of the pass, then the next pass from its start (time 0 included).
    float t0 = from;
    bool incl = includeFrom;
    // With len 1, from 0.9 and dt 0.3, to starts at 1.2: the events after 0.9 up to 1 go out, to
    // becomes 0.2, and the code below sends those from 0 to 0.2. A time exactly at len wraps in
    // the next frame.
    while (to > len) {
      FireEvents(t0, len, incl);
      if (!Object::ResolveAs<Animation>(self) || playing_ != clip) return;
      to -= len;
      t0 = 0;
      incl = true;
    }
    Apply(to);
    FireEvents(t0, to, incl);
    if (!Object::ResolveAs<Animation>(self) || playing_ != clip) return;
    time_ = to;
    return;
  }
  // The pose holds at len while time_ runs on. ClampForever thus keeps writing the last pose, and
  // since from then lies past the events, none is sent twice; Once ends the play below.
  const float end = std::min(to, len);
  Apply(end);
  FireEvents(from, end, includeFrom);
  if (!Object::ResolveAs<Animation>(self) || playing_ != clip) return;
  time_ = to;
  if (to >= len && clip->wrapMode == WrapMode::Once) playing_.reset();
}

AnimationSystem::AnimationSystem(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Tweens, [this] { Tick(); });
}
AnimationSystem::~AnimationSystem() {
  engine_->RemoveHook(hook_);
}
AnimationSystem* AnimationSystem::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<AnimationSystem>() : nullptr;
}
void AnimationSystem::Add(Animation* a) {
  if (std::find(list_.begin(), list_.end(), a) == list_.end()) list_.push_back(a);
}
void AnimationSystem::Remove(Animation* a) {
  std::erase(list_, a);
}
// Works from a snapshot of handles, since a receiver may change list_ or destroy components during
// the pass. A handle that no longer resolves is skipped.
void AnimationSystem::Tick() {
  const float dt = Time::deltaTime();
  std::vector<ObjectHandle> handles;
  for (Animation* a : list_) handles.push_back(a->handle());
  for (ObjectHandle h : handles)
    if (auto* a = Object::ResolveAs<Animation>(h)) a->Advance(dt);
}

}  // namespace engine
