// Animation clips and the component that plays them. A clip is a small asset: curves that key
// one property of the object each ("localPosition.x", "localScale.y", "localEulerAngles.z", ...),
// linear between keys, and events at times that name a method and carry a string. The
// Animation component advances its clip at the Tweens phase, applies the curves and, for every
// event whose time the frame passed, calls the AnimationEventReceivers of its object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
};

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  std::string stringParameter;
};

enum class WrapMode { Once = 1, Loop = 2, ClampForever = 8 };

class AnimationClip {
 public:
  std::string name;
  WrapMode wrapMode = WrapMode::Once;

  // Properties that curves may key.
  static bool IsAnimatable(const std::string& property);
  // False (and nothing set) for a property no curve can key.
  bool SetCurve(const std::string& property, std::vector<Keyframe> keys);
  void AddEvent(AnimationEvent e);
  // The longest curve or the latest event.
  float length() const;
  const std::vector<AnimationEvent>& events() const { return events_; }
  const std::map<std::string, std::vector<Keyframe>>& curves() const { return curves_; }
  static float Evaluate(const std::vector<Keyframe>& keys, float time);

 private:
  std::map<std::string, std::vector<Keyframe>> curves_;
  std::vector<AnimationEvent> events_;
};

class Animation final : public Behaviour {
 public:
  ~Animation() override;
  std::string_view TypeName() const override { return "Animation"; }
  static void DeclareFields(FieldDeclaration<Animation>& d) {
    d.Member("playAutomatically", &Animation::playAutomatically);
  }

  void AddClip(std::shared_ptr<AnimationClip> clip, std::string name);
  std::shared_ptr<AnimationClip> GetClip(const std::string& name) const;
  std::shared_ptr<AnimationClip> clip() const { return clip_; }
  void set_clip(std::shared_ptr<AnimationClip> c) { clip_ = std::move(c); }
  bool playAutomatically = true;

  // Plays the default clip, or the named one from the start. False when there is none.
  bool Play();
  bool Play(const std::string& name);
  void Stop();
  bool isPlaying() const { return playing_ != nullptr; }
  float time() const { return time_; }
  // Advances the playing clip (the Tweens phase calls it with the frame's delta time).
  void Advance(float dt);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Apply(float t);
  void FireEvents(float from, float to, bool includeFrom);
  std::map<std::string, std::shared_ptr<AnimationClip>> clips_;
  std::shared_ptr<AnimationClip> clip_;
  std::shared_ptr<AnimationClip> playing_;
  float time_ = 0;
  bool fresh_ = false;  // the first frame of a play fires the events at time 0
};

class AnimationSystem final : public EngineSubsystem {
 public:
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;
  static AnimationSystem* Current();
  void Add(Animation* a);
  void Remove(Animation* a);

 private:
  void Tick();
  Engine* engine_;
  int hook_ = 0;
  std::vector<Animation*> list_;
};

}  // namespace engine
