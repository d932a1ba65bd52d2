// Approximate comparison of engine vectors in tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/engine/base/math.h"

namespace engine {

inline void ExpectNear(Vector3 actual, Vector3 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

}  // namespace engine
