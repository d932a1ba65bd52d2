#include "host/presentation/collect.h"

#include <algorithm>
#include <vector>

#include "platform/engine/base/random.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"

namespace AppFramework {
namespace collect_detail {

using engine::GameObject;
using engine::ObjectHandle;
using engine::Vector3;

// What one run's routines share. Objects are held by handle: a script may destroy any of them
// while the run goes on.
struct Run {
  ObjectHandle parent;
  ObjectHandle icon;    // the inactive icon template
  ObjectHandle impact;  // the inactive impact template
  int count = 0;
  Vector3 from, to;
  float deltaTime = 0;
  std::function<void()> callback;
  std::vector<ObjectHandle> finished;  // icons done with the current phase, in finishing order
  // The run parent's world-to-local transform (3 × 4, by columns), prepared at the start of each
  // frame's step of the icons.
  engine::Transform* matrixOf = nullptr;
  float toLocal[12] = {};
};

// Every handle here was taken from a scene object, so a live one is still that object.
GameObject* Resolve(ObjectHandle h) {
  return static_cast<GameObject*>(engine::Object::Resolve(h));
}

// Works out the run parent's world-to-local transform for this frame's placements.
void PrepareMatrix(Run& run) {
  GameObject* parent = Resolve(run.parent);
  run.matrixOf = parent ? parent->transform() : nullptr;
  if (!run.matrixOf) return;
  const glm::mat4 m = run.matrixOf->worldToLocalMatrix();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) run.toLocal[c * 3 + r] = m[c][r];
}

// Puts an icon of the run at a world position, through the prepared transform.
inline void Place(const Run& run, engine::Transform* t, Vector3 world) {
  if (!run.matrixOf || t->parent() != run.matrixOf) {
    t->set_position(world);  // a script took it out of the run
    return;
  }
  const float* m = run.toLocal;
  t->set_localPosition({m[0] * world.x + m[3] * world.y + m[6] * world.z + m[9],
                        m[1] * world.x + m[4] * world.y + m[7] * world.z + m[10],
                        m[2] * world.x + m[5] * world.y + m[8] * world.z + m[11]});
}

// An inactive copy of a template under the run parent.
ObjectHandle TemplateCopy(GameObject* original, GameObject* parent) {
  if (!original || !parent) return {};
  GameObject* copy = engine::Instantiate(original, parent->transform(), false);
  if (!copy) return {};
  copy->SetActive(false);
  return copy->handle();
}

std::shared_ptr<Run> Begin(engine::Behaviour& owner, GameObject* flyprefab, GameObject* bombprefab,
                           int count, Vector3 from, Vector3 to, float deltaTime,
                           std::function<void()> callback) {
  auto run = std::make_shared<Run>();
  GameObject* parent = GameObject::Create("parentOfCurrency");
  parent->transform()->SetParent(owner.transform(), false);
  parent->transform()->set_position(from);
  run->parent = parent->handle();
  run->icon = TemplateCopy(flyprefab, parent);
  run->impact = TemplateCopy(bombprefab, parent);
  run->count = std::max(count, 0);
  run->from = from;
  run->to = to;
  run->deltaTime = deltaTime;
  run->callback = std::move(callback);
  return run;
}

// An active copy of a template under the run parent, placed at `at`; null when the template or
// the parent is gone.
GameObject* Spawn(const Run& run, ObjectHandle templ, Vector3 at) {
  GameObject* original = Resolve(templ);
  GameObject* parent = Resolve(run.parent);
  if (!original || !parent) return nullptr;
  GameObject* copy = engine::Instantiate(original, parent->transform(), false);
  copy->SetActive(true);
  copy->transform()->set_position(at);
  return copy;
}

void Arrive(Run& run, GameObject* icon) {
  if (icon) {
    Spawn(run, run.impact, icon->transform()->position());
    icon->SetActive(false);
    run.finished.push_back(icon->handle());
  } else {
    run.finished.push_back({});
  }
}

// Checked once per frame; done at once when nothing is outstanding.
engine::Routine AllFinished(std::shared_ptr<Run> run) {
  while (static_cast<int>(run->finished.size()) < run->count) co_await engine::NextFrame{};
}

engine::Routine Finish(std::shared_ptr<Run> run) {
  engine::Object::Destroy(Resolve(run->impact));
  if (run->callback) run->callback();
  co_await engine::WaitForSeconds{1.0f};
  engine::Object::Destroy(Resolve(run->parent));
}

// One phase of a run moves all its icons from one routine, each icon as if it had a routine of
// its own: it starts once its stagger of real time is over (the first at once), takes its first
// step in that frame, and then, once per frame, either finishes (its time is up) or takes the
// next step. Icons are stepped in the order they were given, as their own routines would be.
enum class Phase { Scatter, Fly, Launch };

struct Icon {
  // Its transform, used while the transform's own handle is live (adding a RectTransform
  // replaces an object's transform). What each frame reads comes first.
  ObjectHandle transformHandle;
  engine::Transform* transform = nullptr;
  float timer = 0, duration = 0;
  bool started = false, done = false;
  Vector3 start, v, a, end;
  ObjectHandle handle;  // Scatter and Launch spawn it when it starts; Fly is given it
  double startAt = 0;   // real time; 0: at once
};

struct PhaseSpec {
  Phase phase;
  float range = 0, speed = 0;  // Scatter: range and speed; Fly: speed
  Vector3 launchSpeed;         // Launch
  float usetime = 0;
};

// Finishing: a scattered icon joins the list; an icon that flew or was launched lands.
void Complete(Run& run, const PhaseSpec& spec, Icon& icon) {
  icon.done = true;
  if (spec.phase == Phase::Scatter) {
    run.finished.push_back(Resolve(icon.handle) ? icon.handle : ObjectHandle{});
  } else {
    Arrive(run, Resolve(icon.handle));
  }
}

// One step of scaled time; an icon whose object is gone finishes.
template <Phase P>
[[gnu::always_inline]] inline void Step(Run& run, const PhaseSpec& spec, Icon& icon, float dt) {
  if (!engine::Object::Resolve(icon.transformHandle)) [[unlikely]] {
    GameObject* go = Resolve(icon.handle);
    if (!go) {
      Complete(run, spec, icon);
      return;
    }
    icon.transform = go->transform();
    icon.transformHandle = icon.transform->handle();
  }
  if constexpr (P == Phase::Scatter) {
    icon.timer += dt;
    Place(run, icon.transform,
          Vector3::Lerp(icon.start, icon.end, std::min(icon.timer / icon.duration, 1.0f)));
  } else if constexpr (P == Phase::Fly) {
    icon.timer = std::min(icon.timer + dt, icon.duration);
    Place(run, icon.transform, Vector3::Lerp(icon.start, icon.end, icon.timer / icon.duration));
  } else {
    icon.timer = std::min(icon.timer + dt, icon.duration);
    const float t = icon.timer;
    // At t == T this is the target itself (up to rounding): snap so the landing is exact.
    Place(run, icon.transform,
          t >= icon.duration ? icon.end : icon.start + icon.v * t + icon.a * (t * t * 0.5f));
  }
}

// Starts an icon: false when it finished at once (no time to move, or nothing to move).
bool Begin(Run& run, const PhaseSpec& spec, Icon& icon) {
  icon.started = true;
  GameObject* go = nullptr;
  if (spec.phase == Phase::Fly) {
    go = Resolve(icon.handle);
  } else {
    go = Spawn(run, run.icon, run.from);
    icon.handle = go ? go->handle() : ObjectHandle{};
  }
  if (!go) {
    Complete(run, spec, icon);
    return false;
  }
  icon.transform = go->transform();
  icon.transformHandle = icon.transform->handle();
  switch (spec.phase) {
    case Phase::Scatter: {
      const engine::Vector2 r = engine::Random::insideUnitCircle();
      icon.start = run.from;
      icon.end = Vector3{r.x, r.y, 0} * spec.range + run.from;
      // No speed to move at: the icon is there at once.
      icon.duration = spec.speed > 0 ? Vector3::Distance(icon.start, icon.end) / spec.speed : 0;
      break;
    }
    case Phase::Fly:
      icon.start = go->transform()->position();
      icon.end = run.to;
      icon.duration = spec.speed > 0 ? Vector3::Distance(icon.start, icon.end) / spec.speed : 0;
      break;
    case Phase::Launch: {
      const Vector3 r = engine::Random::insideUnitSphere();
      const float T = spec.usetime;
      icon.start = run.from;
      icon.end = run.to;
      icon.v = {spec.launchSpeed.x * r.x, spec.launchSpeed.y * r.y, spec.launchSpeed.z * r.z};
      icon.duration = T;
      if (T > 0) icon.a = (run.to - run.from - icon.v * T) * (2.0f / (T * T));
      break;
    }
  }
  if (icon.duration <= 0) {
    Place(run, icon.transform, icon.end);
    Complete(run, spec, icon);
    return false;
  }
  return true;
}

// One frame of a phase over the icons from `first` on.
template <Phase P>
void Pass(Run& run, const PhaseSpec& spec, std::vector<Icon>& icons, size_t first, double now,
          float dt, bool firstPass) {
  for (size_t i = first; i < icons.size(); ++i) {
    Icon& icon = icons[i];
    if (icon.done) continue;
    if (!icon.started) [[unlikely]] {
      // A staggered start is a wait, so it is over in a later frame at the soonest.
      const bool due = icon.startAt == 0 || (!firstPass && now >= icon.startAt);
      if (due && Begin(run, spec, icon)) Step<P>(run, spec, icon, dt);
      continue;
    }
    if (icon.timer >= icon.duration) [[unlikely]]
      Complete(run, spec, icon);
    else
      Step<P>(run, spec, icon, dt);
  }
}

engine::Routine Drive(std::shared_ptr<Run> run, PhaseSpec spec, std::vector<Icon> icons) {
  const double t0 = engine::Time::realtimeSinceStartup();
  for (size_t i = 0; i < icons.size(); ++i)
    icons[i].startAt =
        run->deltaTime > 0 && i > 0 ? t0 + static_cast<double>(run->deltaTime) * i : 0;
  size_t firstLive = 0;  // icons before it are done
  for (bool firstPass = true;; firstPass = false) {
    const double now = engine::Time::realtimeSinceStartup();
    const float dt = engine::Time::deltaTime();
    PrepareMatrix(*run);
    switch (spec.phase) {
      case Phase::Scatter:
        Pass<Phase::Scatter>(*run, spec, icons, firstLive, now, dt, firstPass);
        break;
      case Phase::Fly:
        Pass<Phase::Fly>(*run, spec, icons, firstLive, now, dt, firstPass);
        break;
      case Phase::Launch:
        Pass<Phase::Launch>(*run, spec, icons, firstLive, now, dt, firstPass);
        break;
    }
    while (firstLive < icons.size() && icons[firstLive].done) ++firstLive;
    if (firstLive == icons.size()) co_return;
    co_await engine::NextFrame{};
  }
}

}  // namespace collect_detail

using collect_detail::Run;

RandomRangeCollect* RandomRangeCollect::getRandomRangeCollect(engine::GameObject* go) {
  if (!go) return nullptr;
  if (auto* c = go->GetComponent<RandomRangeCollect>()) return c;
  return go->AddComponent<RandomRangeCollect>();
}

void RandomRangeCollect::BoombToCollectCurrency(
    engine::GameObject* flyprefab, engine::GameObject* bombprefab, int count, float from_x,
    float from_y, float from_z, float to_x, float to_y, float to_z, float range, float speedToBoom,
    float timeToStop, float speedToCollect, float deltaTime, std::function<void()> callback) {
  auto run = collect_detail::Begin(*this, flyprefab, bombprefab, count, {from_x, from_y, from_z},
                                   {to_x, to_y, to_z}, deltaTime, std::move(callback));
  StartCoroutine(RunRoutine(std::move(run), range, speedToBoom, timeToStop, speedToCollect));
}

engine::Routine RandomRangeCollect::RunRoutine(std::shared_ptr<Run> run, float range,
                                               float speedToBoom, float timeToStop,
                                               float speedToCollect) {
  using namespace collect_detail;
  co_await Drive(run, PhaseSpec{Phase::Scatter, range, speedToBoom, {}, 0},
                 std::vector<Icon>(static_cast<size_t>(run->count)));
  co_await AllFinished(run);
  engine::Object::Destroy(Resolve(run->icon));
  co_await engine::WaitForSeconds{timeToStop};
  // The flight follows the order in which the icons finished scattering.
  std::vector<Icon> flights;
  for (engine::ObjectHandle h : run->finished) {
    flights.emplace_back();
    flights.back().handle = h;
  }
  run->finished.clear();
  co_await Drive(run, PhaseSpec{Phase::Fly, 0, speedToCollect, {}, 0}, std::move(flights));
  co_await AllFinished(run);
  co_await Finish(run);
}

RandomSpeedCollect* RandomSpeedCollect::getRandomSpeedCollect(engine::GameObject* go) {
  if (!go) return nullptr;
  if (auto* c = go->GetComponent<RandomSpeedCollect>()) return c;
  return go->AddComponent<RandomSpeedCollect>();
}

void RandomSpeedCollect::BoombToCollectCurrency(engine::GameObject* flyprefab,
                                                engine::GameObject* bombprefab, int count,
                                                float from_x, float from_y, float from_z,
                                                float to_x, float to_y, float to_z, float speedx,
                                                float speedy, float speedz, float usetime,
                                                float deltaTime, std::function<void()> callback) {
  auto run = collect_detail::Begin(*this, flyprefab, bombprefab, count, {from_x, from_y, from_z},
                                   {to_x, to_y, to_z}, deltaTime, std::move(callback));
  StartCoroutine(RunRoutine(std::move(run), {speedx, speedy, speedz}, usetime));
}

engine::Routine RandomSpeedCollect::RunRoutine(std::shared_ptr<Run> run, engine::Vector3 speed,
                                               float usetime) {
  using namespace collect_detail;
  co_await Drive(run, PhaseSpec{Phase::Launch, 0, 0, speed, usetime},
                 std::vector<Icon>(static_cast<size_t>(run->count)));
  co_await AllFinished(run);
  engine::Object::Destroy(Resolve(run->icon));
  co_await Finish(run);
}

}  // namespace AppFramework
