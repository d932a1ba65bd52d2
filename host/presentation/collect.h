// Currency collect animations: a number of icons burst out of a source point and fly to a target
// (a coin counter), each leaving an impact effect there; when all have arrived the callback runs
// and, one second later, the run's objects are removed.
//
// RandomRangeCollect scatters the icons to random points around the source, holds them, then
// flies them to the target in straight lines, in the order they finished scattering.
// RandomSpeedCollect launches each icon with a random velocity and steers it with the constant
// acceleration that lands it on the target exactly `usetime` seconds after its start.
//
// A run lives in routines on the component, under its own parent object "parentOfCurrency"
// (a child of the component's object), so several runs may overlap. Staggers between icons are
// real time (they go on while the time scale is 0); the motion is scaled time. Speeds or a
// usetime of 0 or less make the icons arrive at once. Destroying the component stops its runs
// without calling their callbacks.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/routine.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

namespace collect_detail {
struct Run;
}

class RandomRangeCollect final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RandomRangeCollect"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  // The component on `go`, added first when missing; null for no object.
  static RandomRangeCollect* getRandomRangeCollect(engine::GameObject* go);

  void BoombToCollectCurrency(engine::GameObject* flyprefab, engine::GameObject* bombprefab,
                              int count, float from_x, float from_y, float from_z, float to_x,
                              float to_y, float to_z, float range, float speedToBoom,
                              float timeToStop, float speedToCollect, float deltaTime,
                              std::function<void()> callback);

  static void DeclareFields(engine::FieldDeclaration<RandomRangeCollect>&) {}

 private:
  engine::Routine RunRoutine(std::shared_ptr<collect_detail::Run> run, float range,
                             float speedToBoom, float timeToStop, float speedToCollect);
};

class RandomSpeedCollect final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RandomSpeedCollect"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  static RandomSpeedCollect* getRandomSpeedCollect(engine::GameObject* go);

  void BoombToCollectCurrency(engine::GameObject* flyprefab, engine::GameObject* bombprefab,
                              int count, float from_x, float from_y, float from_z, float to_x,
                              float to_y, float to_z, float speedx, float speedy, float speedz,
                              float usetime, float deltaTime, std::function<void()> callback);

  static void DeclareFields(engine::FieldDeclaration<RandomSpeedCollect>&) {}

 private:
  engine::Routine RunRoutine(std::shared_ptr<collect_detail::Run> run, engine::Vector3 speed,
                             float usetime);
};

}  // namespace AppFramework
