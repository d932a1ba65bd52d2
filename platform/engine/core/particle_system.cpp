/*
 * Steps particle effects that are kept as a list of ages. OnEnable adds a system to the engine's
 * set, whose Tweens hook calls Simulate with the frame's delta time; OnDisable and the destructor
 * take it out again, so the set's raw pointers don't outlive their systems. Play and Stop switch
 * emission, while Simulate ages and expires particles in either state.
 */
#include "platform/engine/core/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/time.h"

namespace engine {

ParticleSystem::~ParticleSystem() {
  if (Engine* e = Engine::Current())
    if (auto* s = e->FindSubsystem<ParticleSystemSet>()) s->Remove(this);
}

std::unique_ptr<Component> ParticleSystem::Clone() const {
  auto copy = std::make_unique<ParticleSystem>();
  copy->main = main;
  copy->emission = emission;
  return copy;
}

void ParticleSystem::Play() {
  // Calling Play on a system that is already playing keeps its time; after Stop it restarts from
  // zero.
  if (!playing_) time_ = 0;
  playing_ = true;
  started_ = true;
}

void ParticleSystem::Stop() {
  playing_ = false;
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count && static_cast<int>(ages_.size()) < main.maxParticles; ++i)
    ages_.push_back(0);
}

void ParticleSystem::Start() {
  // started_ survives Stop, so a system played and stopped before Start isn't played again here.
  if (main.playOnAwake && !started_) Play();
}
void ParticleSystem::OnEnable() {
  if (auto* s = ParticleSystemSet::Current()) s->Add(this);
}
void ParticleSystem::OnDisable() {
  if (Engine* e = Engine::Current())
    if (auto* s = e->FindSubsystem<ParticleSystemSet>()) s->Remove(this);
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  for (float& a : ages_) a += dt;
  // Expiry comes before emission, which frees room under maxParticles and lets new particles begin
  // this step at age 0.
  std::erase_if(ages_, [this](float a) { return a >= main.startLifetime; });
  if (!playing_) return;
  float span = dt;
  // A one-shot emits just for what is left of its duration: with duration 5, time 4.75 and dt 0.5,
  // span is 0.25.
  if (!main.loop) span = std::max(0.0f, std::min(dt, main.duration - time_));
  time_ += dt;
  if (main.loop && main.duration > 0) time_ = std::fmod(time_, main.duration);
  if (emission.enabled && emission.rateOverTime > 0) {
    // The fraction is carried over: at rate 10, steps of 0.25 add 2.5, so the first emits 2 and
    // the second, at 3.0, emits 3. Particles refused by the cap are still deducted.
    emitDebt_ += emission.rateOverTime * span;
    const int n = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(n);
    Emit(n);
  }
  if (!main.loop && time_ >= main.duration) playing_ = false;
}

ParticleSystemSet::ParticleSystemSet(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Tweens, [this] {
    const float dt = Time::deltaTime();
    // Iterates a copy, so changes to list_ during the pass can't invalidate the loop.
    const auto list = list_;
    for (ParticleSystem* p : list) p->Simulate(dt);
  });
}
ParticleSystemSet::~ParticleSystemSet() {
  engine_->RemoveHook(hook_);
}
ParticleSystemSet* ParticleSystemSet::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<ParticleSystemSet>() : nullptr;
}
void ParticleSystemSet::Add(ParticleSystem* p) {
  if (std::find(list_.begin(), list_.end(), p) == list_.end()) list_.push_back(p);
}
void ParticleSystemSet::Remove(ParticleSystem* p) {
  std::erase(list_, p);
}

}  // namespace engine
