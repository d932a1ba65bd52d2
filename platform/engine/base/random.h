// The engine's random numbers: one process-wide generator that scripts and components share.
// InitState(seed) makes every following draw reproducible, which tests rely on; until it is
// called the generator starts from a seed taken from the system.
#pragma once

#include <cstdint>

#include "platform/engine/base/math.h"

namespace engine {

class Random {
 public:
  static void InitState(int seed);
  // In [0, 1].
  static float value();
  // In [min, max] (either order).
  static float Range(float min, float max);
  // In [min, max) for min < max, (max, min] for min > max; min when they are equal.
  static int Range(int min, int max);
  // Uniform over the disc / ball of radius 1.
  static Vector2 insideUnitCircle();
  static Vector3 insideUnitSphere();
  // Uniform over the sphere's surface.
  static Vector3 onUnitSphere();
};

}  // namespace engine
