#include "host/presentation/collect.h"

#include <algorithm>
#include <vector>

#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/random.h"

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
};

GameObject* Resolve(ObjectHandle h) { return engine::Object::ResolveAs<GameObject>(h); }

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

// The first icon of a staggered run starts at once, as with no stagger.
engine::Routine Stagger(const Run& run, int index) {
  if (run.deltaTime > 0 && index > 0)
    co_await engine::WaitForSecondsRealtime{run.deltaTime * index};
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

// Scatter one icon from the source to a random point within `range` of it.
engine::Routine Scatter(std::shared_ptr<Run> run, int index, float range, float speed) {
  co_await Stagger(*run, index);
  GameObject* icon = Spawn(*run, run->icon, run->from);
  if (!icon) {
    run->finished.push_back({});
    co_return;
  }
  const ObjectHandle handle = icon->handle();
  const engine::Vector2 r = engine::Random::insideUnitCircle();
  const Vector3 point = Vector3{r.x, r.y, 0} * range + run->from;
  const float distance = Vector3::Distance(run->from, point);
  // No speed to move at: the icon is there at once.
  const float duration = speed > 0 ? distance / speed : 0;
  float timer = 0;
  while (duration > 0) {
    timer += engine::Time::deltaTime();
    GameObject* go = Resolve(handle);
    if (!go) break;
    go->transform()->set_position(Vector3::Lerp(run->from, point, std::min(timer / duration, 1.0f)));
    co_await engine::NextFrame{};
    if (timer >= duration) break;
  }
  if (duration <= 0)
    if (GameObject* go = Resolve(handle)) go->transform()->set_position(point);
  run->finished.push_back(handle);
}

engine::Routine Fly(std::shared_ptr<Run> run, ObjectHandle handle, int index, float speed) {
  co_await Stagger(*run, index);
  GameObject* go = Resolve(handle);
  if (!go) {
    run->finished.push_back({});
    co_return;
  }
  const Vector3 start = go->transform()->position();
  const float distance = Vector3::Distance(start, run->to);
  const float duration = speed > 0 ? distance / speed : 0;
  float timer = 0;
  if (duration <= 0) go->transform()->set_position(run->to);
  while (duration > 0) {
    timer = std::min(timer + engine::Time::deltaTime(), duration);
    go = Resolve(handle);
    if (!go) break;
    go->transform()->set_position(Vector3::Lerp(start, run->to, timer / duration));
    co_await engine::NextFrame{};
    if (timer >= duration) break;
  }
  Arrive(*run, Resolve(handle));
}

// Launch one icon with a random velocity and the acceleration that lands it at `T`.
engine::Routine Launch(std::shared_ptr<Run> run, int index, Vector3 speed, float T) {
  co_await Stagger(*run, index);
  GameObject* icon = Spawn(*run, run->icon, run->from);
  if (!icon) {
    run->finished.push_back({});
    co_return;
  }
  const ObjectHandle handle = icon->handle();
  const Vector3 p0 = run->from;
  const Vector3 r = engine::Random::insideUnitSphere();
  const Vector3 v{speed.x * r.x, speed.y * r.y, speed.z * r.z};
  if (T > 0) {
    const Vector3 a = (run->to - p0 - v * T) * (2.0f / (T * T));
    float t = 0;
    for (;;) {
      t = std::min(t + engine::Time::deltaTime(), T);
      GameObject* go = Resolve(handle);
      if (!go) break;
      // At t == T this is the target itself (up to rounding): snap so the landing is exact.
      go->transform()->set_position(t >= T ? run->to : p0 + v * t + a * (t * t * 0.5f));
      co_await engine::NextFrame{};
      if (t >= T) break;
    }
  } else if (GameObject* go = Resolve(handle)) {
    go->transform()->set_position(run->to);
  }
  Arrive(*run, Resolve(handle));
}

}  // namespace collect_detail

using collect_detail::Run;

RandomRangeCollect* RandomRangeCollect::getRandomRangeCollect(engine::GameObject* go) {
  if (!go) return nullptr;
  if (auto* c = go->GetComponent<RandomRangeCollect>()) return c;
  return go->AddComponent<RandomRangeCollect>();
}

void RandomRangeCollect::BoombToCollectCurrency(engine::GameObject* flyprefab,
                                                engine::GameObject* bombprefab, int count,
                                                float from_x, float from_y, float from_z,
                                                float to_x, float to_y, float to_z, float range,
                                                float speedToBoom, float timeToStop,
                                                float speedToCollect, float deltaTime,
                                                std::function<void()> callback) {
  auto run = collect_detail::Begin(*this, flyprefab, bombprefab, count, {from_x, from_y, from_z},
                                   {to_x, to_y, to_z}, deltaTime, std::move(callback));
  StartCoroutine(RunRoutine(std::move(run), range, speedToBoom, timeToStop, speedToCollect));
}

engine::Routine RandomRangeCollect::RunRoutine(std::shared_ptr<Run> run, float range,
                                               float speedToBoom, float timeToStop,
                                               float speedToCollect) {
  for (int i = 0; i < run->count; ++i)
    StartCoroutine(collect_detail::Scatter(run, i, range, speedToBoom));
  co_await collect_detail::AllFinished(run);
  engine::Object::Destroy(collect_detail::Resolve(run->icon));
  co_await engine::WaitForSeconds{timeToStop};
  // The flight follows the order in which the icons finished scattering.
  const std::vector<engine::ObjectHandle> scattered = std::move(run->finished);
  run->finished.clear();
  for (size_t i = 0; i < scattered.size(); ++i)
    StartCoroutine(collect_detail::Fly(run, scattered[i], static_cast<int>(i), speedToCollect));
  co_await collect_detail::AllFinished(run);
  co_await collect_detail::Finish(run);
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
  for (int i = 0; i < run->count; ++i)
    StartCoroutine(collect_detail::Launch(run, i, speed, usetime));
  co_await collect_detail::AllFinished(run);
  engine::Object::Destroy(collect_detail::Resolve(run->icon));
  co_await collect_detail::Finish(run);
}

}  // namespace AppFramework
