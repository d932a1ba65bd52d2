// Value types of the engine: vectors, quaternions, rectangles.
//
// Small plain structs (the script layer turns them into tables with fields x, y, z, w) backed by
// GLM for the arithmetic. Semantics follow the engine's conventions: Y up, Z forward, Euler angles
// in degrees applied Z first, then X, then Y; vector equality within 1e-5, quaternion equality by
// dot product.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

struct Vector2 {
  float x = 0, y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  static constexpr Vector2 up() { return {0, 1}; }
  static constexpr Vector2 right() { return {1, 0}; }

  float magnitude() const;
  float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const;

  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b);
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);  // t clamped to 0..1
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t);
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

  Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  Vector2 operator-() const { return {-x, -y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
  Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  friend Vector2 operator*(float s, Vector2 v) { return v * s; }
  // Approximate: squared distance below 1e-10.
  bool operator==(Vector2 o) const { return (*this - o).sqrMagnitude() < 9.99999944e-11f; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: implicit like the engine's

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }

  float magnitude() const;
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const;  // zero for vectors shorter than 1e-5
  explicit operator Vector2() const { return {x, y}; }

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b);
  static float Distance(Vector3 a, Vector3 b);
  static float Angle(Vector3 from, Vector3 to);        // degrees, 0..180
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);  // t clamped to 0..1
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t);
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 Normalize(Vector3 v) { return v.normalized(); }
  static Vector3 Project(Vector3 v, Vector3 onNormal);
  static Vector3 Min(Vector3 a, Vector3 b);
  static Vector3 Max(Vector3 a, Vector3 b);

  Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  friend Vector3 operator*(float s, Vector3 v) { return v * s; }
  // Approximate: squared distance below 1e-10.
  bool operator==(Vector3 o) const { return (*this - o).sqrMagnitude() < 9.99999944e-11f; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr Vector4(Vector3 v, float w_ = 0) : x(v.x), y(v.y), z(v.z), w(w_) {}  // NOLINT

  static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
  static constexpr Vector4 one() { return {1, 1, 1, 1}; }

  float magnitude() const;
  float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  Vector4 normalized() const;
  explicit operator Vector3() const { return {x, y, z}; }

  static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Distance(Vector4 a, Vector4 b) { return (a - b).magnitude(); }
  static Vector4 Lerp(Vector4 a, Vector4 b, float t);  // t clamped to 0..1

  Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  Vector4 operator-() const { return {-x, -y, -z, -w}; }
  Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
  friend Vector4 operator*(float s, Vector4 v) { return v * s; }
  bool operator==(Vector4 o) const { return (*this - o).sqrMagnitude() < 9.99999944e-11f; }
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  // Rotation by Euler angles in degrees: about Z, then X, then Y (q = qY * qX * qZ).
  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Rotation whose Z axis points along forward and whose Y axis is as close to up as possible.
  // A zero forward gives identity.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  static Quaternion Inverse(Quaternion q);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);  // t clamped to 0..1
  static Quaternion Normalize(Quaternion q);
  static float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static float Angle(Quaternion a, Quaternion b);  // degrees, 0..180

  // Euler angles in degrees, each in 0..360, such that Euler(eulerAngles()) is this rotation.
  Vector3 eulerAngles() const;
  Quaternion normalized() const { return Normalize(*this); }

  Quaternion operator*(Quaternion o) const;
  Vector3 operator*(Vector3 v) const;
  // Same rotation: |dot| > 1 - 1e-6 (q and -q are the same rotation).
  bool operator==(Quaternion o) const;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr Rect(Vector2 position, Vector2 size)
      : x(position.x), y(position.y), width(size.x), height(size.y) {}
  static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }

  float xMin() const { return width < 0 ? x + width : x; }
  float yMin() const { return height < 0 ? y + height : y; }
  float xMax() const { return width < 0 ? x : x + width; }
  float yMax() const { return height < 0 ? y : y + height; }
  Vector2 position() const { return {x, y}; }
  Vector2 size() const { return {width, height}; }
  Vector2 min() const { return {xMin(), yMin()}; }
  Vector2 max() const { return {xMax(), yMax()}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }

  // Half-open: the minimum edges are inside, the maximum edges are not.
  bool Contains(Vector2 p) const {
    return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
  }
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

namespace Mathf {
inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to 0..1
bool Approximately(float a, float b);
}  // namespace Mathf

// GLM bridges for code that works in matrices (transforms, cameras, rendering).
inline glm::vec2 ToGlm(Vector2 v) {
  return {v.x, v.y};
}
inline glm::vec3 ToGlm(Vector3 v) {
  return {v.x, v.y, v.z};
}
inline glm::vec4 ToGlm(Vector4 v) {
  return {v.x, v.y, v.z, v.w};
}
inline glm::quat ToGlm(Quaternion q) {
  return glm::quat(q.w, q.x, q.y, q.z);
}
inline Vector2 FromGlm(glm::vec2 v) {
  return {v.x, v.y};
}
inline Vector3 FromGlm(glm::vec3 v) {
  return {v.x, v.y, v.z};
}
inline Vector4 FromGlm(glm::vec4 v) {
  return {v.x, v.y, v.z, v.w};
}
inline Quaternion FromGlm(glm::quat q) {
  return {q.x, q.y, q.z, q.w};
}

// Translation * rotation * scale.
glm::mat4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);

}  // namespace engine
