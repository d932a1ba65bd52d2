// Vectors, quaternions and rectangles with the engine's conventions.
#include <gtest/gtest.h>

#include "platform/engine/base/math.h"
#include "tests/engine/math_expect.h"

namespace {

using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;

using engine::ExpectNear;

TEST(Quaternion, EulerRotatesZThenXThenY) {
  struct Case {
    Vector3 euler, input, expected;
  };
  // Each row can be followed by hand: for {90, 0, 90}, Z turns right into up, then X turns up into
  // forward. For {90, 90, 0}, X turns up into forward, then Y turns forward into right.
  const Case cases[] = {
      {{0, 90, 0}, Vector3::forward(), Vector3::right()},
      {{90, 0, 0}, Vector3::forward(), Vector3::down()},
      {{0, 0, 90}, Vector3::right(), Vector3::up()},
      // The order shows with two axes: Z first turns right into up, then Y leaves it.
      {{0, 90, 90}, Vector3::right(), Vector3::up()},
      {{90, 0, 90}, Vector3::right(), Vector3::forward()},
      {{90, 90, 0}, Vector3::up(), Vector3::right()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(Quaternion::Euler(c.euler) * c.input, c.expected);
  }
  // The rightmost factor acts first, so this product turns by 30 about Z, then 10 about X, then 20
  // about Y.
  EXPECT_TRUE(Quaternion::Euler(10, 20, 30) == Quaternion::AngleAxis(20, Vector3::up()) *
                                                   Quaternion::AngleAxis(10, Vector3::right()) *
                                                   Quaternion::AngleAxis(30, Vector3::forward()));
}

TEST(Quaternion, EulerAnglesRoundTripInto0To360) {
  struct Case {
    Vector3 in, expected;
  };
  // Angles come back wrapped into one turn: -30 as 330, 370 as 10, -90 as 270.
  const Case cases[] = {
      {{10, 20, 30}, {10, 20, 30}},    {{-30, 45, 200}, {330, 45, 200}},
      {{80, 370, -10}, {80, 10, 350}}, {{0, 0, 0}, {0, 0, 0}},
      {{0, -90, 0}, {0, 270, 0}},      {{45, 180, 90}, {45, 180, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    // Looser than the default tolerance, because these are degrees of up to 360 and not parts of a
    // unit vector.
    ExpectNear(e, c.expected, 2e-3f);
  }
  // At +-90 degrees of X only the sum matters; the rotation must survive the trip.
  for (Vector3 in : {Vector3(90, 30, 10), Vector3(-90, 0, 45), Vector3(270, 10, 0)}) {
    Vector3 e = Quaternion::Euler(in).eulerAngles();
    for (float a : {e.x, e.y, e.z}) {
      EXPECT_GE(a, 0.0f);
      // The range is half open: a full turn has to come back as 0, not 360.
      EXPECT_LT(a, 360.0f);
    }
    // Compares the rotations and not the angles, which may differ from those put in.
    EXPECT_LT(Quaternion::Angle(Quaternion::Euler(e), Quaternion::Euler(in)), 0.05f);
  }
}

TEST(Quaternion, LookRotation) {
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::forward()) == Quaternion::identity());
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::right()) == Quaternion::Euler(0, 90, 0));
  // A zero direction has no heading, so the result is no rotation instead of NaN.
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero()) == Quaternion::identity());
  for (Vector3 dir : {Vector3(1, 2, 3), Vector3(-4, 0.5f, -1), Vector3(0, -1, 0.01f)}) {
    SCOPED_TRACE(testing::Message() << dir.x << "," << dir.y << "," << dir.z);
    Quaternion q = Quaternion::LookRotation(dir, Vector3::up());
    // The directions are not unit length, so the turned forward is compared with the normalized
    // one.
    ExpectNear(q * Vector3::forward(), dir.normalized());
    // The new up stays in the plane of up and forward, on up's side.
    Vector3 up = q * Vector3::up();
    // Cross(up, dir) is the normal of the plane through both, so a zero dot product puts the new
    // up in that plane. An upside-down result would pass this too; the check on up.y rules it out.
    EXPECT_NEAR(Vector3::Dot(up, Vector3::Cross(Vector3::up(), dir).normalized()), 0, 1e-4);
    EXPECT_GT(up.y, 0);
  }
  // Looking straight along up still looks there.
  ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
}

TEST(Quaternion, FromToInverseAngle) {
  // The vectors differ in length, and only direction counts. The third pair is opposite, where
  // many half turns are right, so the test looks at where the vector lands and not at the
  // quaternion.
  const std::pair<Vector3, Vector3> pairs[] = {{{1, 0, 0}, {0, 1, 0}},
                                               {{1, 2, 3}, {-2, 0, 1}},
                                               {{0, 0, 1}, {0, 0, -2}},
                                               {{1, 0, 0}, {1, 0, 0}}};
  for (auto [from, to] : pairs) {
    ExpectNear(Quaternion::FromToRotation(from, to) * from.normalized(), to.normalized());
  }
  Quaternion q = Quaternion::Euler(30, 60, 90);
  EXPECT_TRUE(Quaternion::Inverse(q) * q == Quaternion::identity());
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90, 1e-3);
  Quaternion negated{-q.x, -q.y, -q.z, -q.w};
  EXPECT_TRUE(q == negated) << "q and -q are the same rotation";
  // One degree is enough to make two rotations unequal, which bounds the tolerance of ==.
  EXPECT_FALSE(q == Quaternion::Euler(30, 60, 91));
}

TEST(Vector, ApproximateEqualityAndHelpers) {
  // The tolerance of == lies between these two: a difference of about 0.000005 is equal, 0.0001 is
  // not.
  EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000005f));
  EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1, 2, 3.0001f));
  EXPECT_TRUE(Vector2(1, 1) == Vector2(1.000001f, 1));
  EXPECT_FLOAT_EQ(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5);
  ExpectNear(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  // The factor is clamped to 1, so 2 gives the end point and not 20.
  ExpectNear(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 2), {10, 0, 0});
  ExpectNear(Vector3(3, 0, 4).normalized(), {0.6f, 0, 0.8f});
  // A vector this short becomes zero instead of being blown up to unit length.
  ExpectNear(Vector3(1e-7f, 0, 0).normalized(), Vector3::zero());
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::up(), Vector3::right()), 90);
}

TEST(Rect, EdgesAndContains) {
  // Position, then size: the far corner is 10 + 30 = 40 and 20 + 40 = 60.
  Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.min(), Vector2(10, 20));
  EXPECT_EQ(r.max(), Vector2(40, 60));
  EXPECT_EQ(r.center(), Vector2(25, 40));
  EXPECT_TRUE(r.Contains({10, 20}));
  EXPECT_FALSE(r.Contains({40, 30})) << "max edge is outside";
  EXPECT_FALSE(r.Contains({9.99f, 30}));
  Rect flipped(40, 60, -30, -40);  // negative size still spans the same area
  EXPECT_EQ(flipped.min(), Vector2(10, 20));
  EXPECT_TRUE(flipped.Contains({20, 30}));
  // Covers 39 to 44 by 59 to 64, so it shares a corner one unit wide with r. The next one starts
  // at x = 40, where r ends, and touching edges do not overlap.
  EXPECT_TRUE(r.Overlaps(Rect(39, 59, 5, 5)));
  EXPECT_FALSE(r.Overlaps(Rect(40, 20, 5, 5)));
}

}  // namespace
