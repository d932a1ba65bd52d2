// The collect animations as scripts see them: the get-or-add accessors and the one call that
// starts a run, its callback a Lua function (or nil).
#include <functional>
#include <optional>

#include "host/presentation/collect.h"
#include "host/presentation/presentation_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/reference.h"

namespace AppFramework {
namespace {

std::function<void()> Action(std::optional<lua::Function> fn) {
  if (!fn || !fn->IsSet()) return {};
  return [f = std::move(*fn)]() mutable {
    if (f.IsAlive()) f.Call();
  };
}

}  // namespace

void DeclareCollectTypes() {
  engine::SerializedTypes::Declare<RandomRangeCollect>("RandomRangeCollect");
  engine::SerializedTypes::Declare<RandomSpeedCollect>("RandomSpeedCollect");
}

void RegisterCollectTypes(lua::State& L) {
  DeclareCollectTypes();
  lua::Class<RandomRangeCollect, engine::Behaviour>(L, "AppFramework", "RandomRangeCollect")
      .StaticFunction("getRandomRangeCollect", &RandomRangeCollect::getRandomRangeCollect)
      .Method("BoombToCollectCurrency",
              [](RandomRangeCollect* c, engine::GameObject* flyprefab, engine::GameObject* bombprefab,
                 int count, float from_x, float from_y, float from_z, float to_x, float to_y,
                 float to_z, float range, float speedToBoom, float timeToStop, float speedToCollect,
                 float deltaTime, std::optional<lua::Function> callback) {
                c->BoombToCollectCurrency(flyprefab, bombprefab, count, from_x, from_y, from_z,
                                          to_x, to_y, to_z, range, speedToBoom, timeToStop,
                                          speedToCollect, deltaTime, Action(std::move(callback)));
              });
  lua::RegisterComponentType<RandomRangeCollect>(L);

  lua::Class<RandomSpeedCollect, engine::Behaviour>(L, "AppFramework", "RandomSpeedCollect")
      .StaticFunction("getRandomSpeedCollect", &RandomSpeedCollect::getRandomSpeedCollect)
      .Method("BoombToCollectCurrency",
              [](RandomSpeedCollect* c, engine::GameObject* flyprefab, engine::GameObject* bombprefab,
                 int count, float from_x, float from_y, float from_z, float to_x, float to_y,
                 float to_z, float speedx, float speedy, float speedz, float usetime,
                 float deltaTime, std::optional<lua::Function> callback) {
                c->BoombToCollectCurrency(flyprefab, bombprefab, count, from_x, from_y, from_z,
                                          to_x, to_y, to_z, speedx, speedy, speedz, usetime,
                                          deltaTime, Action(std::move(callback)));
              });
  lua::RegisterComponentType<RandomSpeedCollect>(L);
}

}  // namespace AppFramework
