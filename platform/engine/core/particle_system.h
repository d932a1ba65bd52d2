// A particle system: emits particles at a rate over time while playing, each living its start
// lifetime, simulated at the Tweens phase. Stop ends emission; particles already emitted live
// out their lifetime. Only counts and ages are simulated: nothing is drawn.
#pragma once

#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

// Holds one particle effect, with its settings in two public modules and its running state kept
// private, and the engine subsystem that steps the effects. Enabled systems sit in the set, which
// calls Simulate on each once per Tweens phase. Settings are read afresh in each step, so edits
// take effect while playing. Since a particle is just an age, the particle count is the length of
// one vector.
class ParticleSystem final : public Behaviour {
 public:
  struct MainModule {
    // Length of one cycle in seconds. A looping system wraps its time here and goes on emitting; a
    // one-shot stops playing.
    float duration = 5;
    bool loop = true;
    // Compared with the ages in each step, so changing it also affects particles already alive.
    float startLifetime = 5;  // constant
    // Limits Emit, both direct calls and the rate; lowering it removes no living particles.
    int maxParticles = 1000;
    bool playOnAwake = true;
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10;
  };

  ~ParticleSystem() override;
  std::string_view TypeName() const override { return "ParticleSystem"; }
  // Exposes both modules as one flat set of named values, each with a getter and a setter, which
  // is why the emission switch is called emissionEnabled.
  static void DeclareFields(FieldDeclaration<ParticleSystem>& d) {
    d.Value(
         "duration", [](const ParticleSystem& p) { return p.main.duration; },
         [](ParticleSystem& p, float v) { p.main.duration = v; })
        .Value(
            "loop", [](const ParticleSystem& p) { return p.main.loop; },
            [](ParticleSystem& p, bool v) { p.main.loop = v; })
        .Value(
            "startLifetime", [](const ParticleSystem& p) { return p.main.startLifetime; },
            [](ParticleSystem& p, float v) { p.main.startLifetime = v; })
        .Value(
            "maxParticles", [](const ParticleSystem& p) { return p.main.maxParticles; },
            [](ParticleSystem& p, int v) { p.main.maxParticles = v; })
        .Value(
            "playOnAwake", [](const ParticleSystem& p) { return p.main.playOnAwake; },
            [](ParticleSystem& p, bool v) { p.main.playOnAwake = v; })
        .Value(
            "emissionEnabled", [](const ParticleSystem& p) { return p.emission.enabled; },
            [](ParticleSystem& p, bool v) { p.emission.enabled = v; })
        .Value(
            "rateOverTime", [](const ParticleSystem& p) { return p.emission.rateOverTime; },
            [](ParticleSystem& p, float v) { p.emission.rateOverTime = v; });
  }
  // Copies the settings alone: the clone starts with no particles, not playing and at time zero.
  std::unique_ptr<Component> Clone() const override;

  MainModule main;
  EmissionModule emission;

  void Play();
  void Stop();
  void Clear() { ages_.clear(); }
  // Emits count particles now.
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  // Stays false after Stop until the last particle has expired or Clear is called.
  bool isStopped() const { return !playing_ && ages_.empty(); }
  int particleCount() const { return static_cast<int>(ages_.size()); }
  float time() const { return time_; }
  void Simulate(float dt);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<float> ages_;
  bool playing_ = false;
  // Set by the first Play and never reset, so Start can tell that the system was already played.
  bool started_ = false;
  float time_ = 0;
  // Fraction of a particle owed from earlier steps, below 1 between steps.
  float emitDebt_ = 0;
};

class ParticleSystemSet final : public EngineSubsystem {
 public:
  explicit ParticleSystemSet(Engine& engine);
  ~ParticleSystemSet() override;
  static ParticleSystemSet* Current();
  void Add(ParticleSystem* p);
  void Remove(ParticleSystem* p);

 private:
  Engine* engine_;
  int hook_ = 0;
  // Not owned; Add ignores duplicates, so a system is stepped once per pass.
  std::vector<ParticleSystem*> list_;
};

}  // namespace engine
