// The collect animations as scripts see them: the get-or-add accessors and the one call that
// starts a run, its callback a Lua function (or nil).
#include <functional>
#include <optional>
#include <string>

#include "host/presentation/collect.h"
#include "host/presentation/presentation_lua.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/reference.h"

namespace AppFramework {
namespace {

// A template from a script: a scene object, or a prefab asset built for the call (the run
// copies its templates at once, so the built one goes again right after).
class Template {
 public:
  // A null pointer fails both casts and the last test, so a nil template passes through without an
  // error and get() returns null. The GameObject test comes first, and an object found that way is
  // only borrowed.
  explicit Template(engine::Object* o) {
    if (auto* go = dynamic_cast<engine::GameObject*>(o)) {
      object_ = go;
    } else if (auto* prefab = dynamic_cast<engine::Prefab*>(o)) {
      // The instance exists only to be copied from, so it is switched off at once and does not
      // show up as an extra object in the scene.
      object_ = engine::Instantiate(*prefab);
      if (object_) object_->SetActive(false);
      // Set even when Instantiate gave nothing, which is why the destructor tests the pointer as
      // well.
      built_ = true;
    } else if (o) {
      // Nothing has been built on this path, so it does not matter that a throwing constructor
      // skips the destructor.
      throw lua::Error("BoombToCollectCurrency: a template is a GameObject or a prefab, not a " +
                       std::string(o->TypeName()));
    }
  }
  ~Template() {
    // Only an instance built here is destroyed. A scene object handed in by the script stays as it
    // was.
    if (built_ && object_) engine::Object::DestroyImmediate(object_);
  }
  // A copy would carry the same pointer and flag, and both destructors would destroy the one
  // instance.
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;
  engine::GameObject* get() const { return object_; }

 private:
  engine::GameObject* object_ = nullptr;
  bool built_ = false;
};

// Nil or an unset function becomes an empty std::function, not a wrapper that does nothing, so
// whoever receives it can test whether there is a callback.
std::function<void()> Action(std::optional<lua::Function> fn) {
  if (!fn || !fn->IsSet()) return {};
  return [f = std::move(*fn)]() mutable {
    // The callback may run long after the script's call has returned, so whether the function is
    // still alive is asked at that moment and not when it is wrapped.
    if (f.IsAlive()) f.Call();
  };
}

}  // namespace

void RegisterCollect(lua::State& L) {
  lua::Class<RandomRangeCollect, engine::Behaviour>(L, "AppFramework", "RandomRangeCollect")
      .Doc("Currency collect animation: icons burst within a range, then fly to the target")
      .StaticFunction("getRandomRangeCollect", &RandomRangeCollect::getRandomRangeCollect)
      .Method("BoombToCollectCurrency",
              [](RandomRangeCollect* c, engine::Object* flyprefab, engine::Object* bombprefab,
                 int count, float from_x, float from_y, float from_z, float to_x, float to_y,
                 float to_z, float range, float speedToBoom, float timeToStop, float speedToCollect,
                 float deltaTime, std::optional<lua::Function> callback) {
                // Both templates live until the lambda ends, which is after the run has taken its
                // copies. If the second one throws, the first is already complete and its
                // destructor removes any instance it built.
                Template fly(flyprefab), bomb(bombprefab);
                c->BoombToCollectCurrency(fly.get(), bomb.get(), count, from_x, from_y, from_z,
                                          to_x, to_y, to_z, range, speedToBoom, timeToStop,
                                          speedToCollect, deltaTime, Action(std::move(callback)));
              });
  lua::RegisterComponentType<RandomRangeCollect>(L);

  lua::Class<RandomSpeedCollect, engine::Behaviour>(L, "AppFramework", "RandomSpeedCollect")
      .Doc("Currency collect animation: icons burst at random speeds, then fly to the target")
      .StaticFunction("getRandomSpeedCollect", &RandomSpeedCollect::getRandomSpeedCollect)
      .Method("BoombToCollectCurrency",
              [](RandomSpeedCollect* c, engine::Object* flyprefab, engine::Object* bombprefab,
                 int count, float from_x, float from_y, float from_z, float to_x, float to_y,
                 float to_z, float speedx, float speedy, float speedz, float usetime,
                 float deltaTime, std::optional<lua::Function> callback) {
                // The same lifetime rule as for RandomRangeCollect: the templates must be named
                // locals that outlast the call below.
                Template fly(flyprefab), bomb(bombprefab);
                c->BoombToCollectCurrency(fly.get(), bomb.get(), count, from_x, from_y, from_z,
                                          to_x, to_y, to_z, speedx, speedy, speedz, usetime,
                                          deltaTime, Action(std::move(callback)));
              });
  lua::RegisterComponentType<RandomSpeedCollect>(L);
}

}  // namespace AppFramework
