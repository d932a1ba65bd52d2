#include "platform/engine/base/random.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine {
namespace {

std::mt19937& Generator() {
  static std::mt19937 g{std::random_device{}()};
  return g;
}

// 24 bits: every float in [0, 1) on the lattice is exact.
float Unit() {
  return static_cast<float>(Generator()() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

void Random::InitState(int seed) {
  Generator().seed(static_cast<uint32_t>(seed));
}

float Random::value() {
  // The closed range, so 1 can come up as scripts expect.
  return static_cast<float>(Generator()() >> 8) * (1.0f / 16777215.0f);
}

float Random::Range(float min, float max) {
  return min + (max - min) * value();
}

int Random::Range(int min, int max) {
  if (min == max) return min;
  const int64_t lo = std::min<int64_t>(min, max), span = std::abs(int64_t{max} - min);
  const int64_t pick = std::uniform_int_distribution<int64_t>(0, span - 1)(Generator());
  // [min, max) when min < max; (max, min] otherwise.
  return static_cast<int>(min < max ? lo + pick : lo + 1 + pick);
}

Vector2 Random::insideUnitCircle() {
  // The square root keeps the density even over the disc.
  const float r = std::sqrt(Unit());
  const float a = Unit() * 6.28318530718f;
  return {r * std::cos(a), r * std::sin(a)};
}

Vector3 Random::onUnitSphere() {
  const float z = Unit() * 2.0f - 1.0f;
  const float a = Unit() * 6.28318530718f;
  const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {s * std::cos(a), s * std::sin(a), z};
}

Vector3 Random::insideUnitSphere() {
  const Vector3 d = onUnitSphere();
  const float r = std::cbrt(Unit());
  return {d.x * r, d.y * r, d.z * r};
}

}  // namespace engine
