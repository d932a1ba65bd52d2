// CameraExt from scripts: ray casts through screen points (hits, misses, distance limit) and
// the conversions taking three numbers.
#include <gtest/gtest.h>

#include "tests/extends/extends_fixture.h"

namespace apphost_test {
namespace {

class CameraExtTest : public ExtendsTest {
 protected:
  void SetUp() override {
    ExtendsTest::SetUp();
    Run(R"(
      camGo = GameObject.New("Main Camera"); camGo.tag = "MainCamera"
      camGo.transform.position = Vector3.New(0, 0, -10)
      cam = camGo:AddComponent(Camera)
      target = GameObject.New("target"); target.transform.position = Vector3.New(0, 0, 5)
      box = target:AddComponent(BoundingBox); box.size = Vector3.New(2, 2, 2)
    )");
  }
};

TEST_F(CameraExtTest, RayCastFindsTheObjectUnderTheScreenPointAndNothingElsewhere) {
  EXPECT_TRUE(Bool("rawequal(Camera.main, cam) or Camera.main == cam"));
  Run("w, h = Screen.width, Screen.height");
  EXPECT_EQ(Str("cam:rayCast(Vector3.New(w / 2, h / 2, 0)).name"), "target");
  EXPECT_TRUE(Bool("cam:rayCast(Vector3.New(5, 5, 0)) == nil"));              // empty corner
  EXPECT_TRUE(Bool("cam:rayCast(Vector3.New(w / 2, h / 2, 0), 10) == nil"));  // too far
  EXPECT_EQ(Str("cam:rayCast(Vector3.New(w / 2, h / 2, 0), 20).name"), "target");
  EXPECT_EQ(Str("Extends.CameraExt.rayCast(cam, Vector3.New(w / 2, h / 2, 0)).name"), "target");
}

// Colliders are what the ray sees first; a BoundingBox counts by its place along the ray.
TEST_F(CameraExtTest, RayCastSeesThreeDimensionalCollidersNearestFirst) {
  Run(R"(
    w, h = Screen.width, Screen.height
    wall = GameObject.New("wall"); wall.transform.position = Vector3.New(0, 0, 0)
    wall:AddComponent(BoxCollider)
    far = GameObject.New("far"); far.transform.position = Vector3.New(0, 0, 20)
    far:AddComponent(BoxCollider)
    ignored = GameObject.New("ignored"); ignored.transform.position = Vector3.New(0, 0, -5)
    ignored.layer = 2; ignored:AddComponent(BoxCollider)
    mid = Vector3.New(w / 2, h / 2, 0)
  )");
  EXPECT_EQ(Str("cam:rayCast(mid).name"), "wall");  // collider in front of the box
  Run("ray = cam:ScreenPointToRay(mid); ok, physicsHit = Physics.Raycast(ray.origin, "
      "ray.direction, 100, -5)");
  EXPECT_EQ(Str("physicsHit.transform.name"), "wall");  // the engine agrees
  EXPECT_TRUE(Bool("cam:rayCast(mid, 9) == nil"));      // the collider starts at 9.5
  Run("wall:SetActive(false)");
  EXPECT_EQ(Str("cam:rayCast(mid).name"), "target");  // the box in front of the far collider
  Run("target:SetActive(false)");
  EXPECT_EQ(Str("cam:rayCast(mid).name"), "far");  // a collider alone
  EXPECT_TRUE(Bool("cam:rayCast(Vector3.New(5, 5, 0)) == nil"));
}

TEST_F(CameraExtTest, NumberConversionsMatchTheVectorOnes) {
  Run(R"(
    s = cam:WorldToScreenPointLua(1, 2, 3)
    s2 = cam:WorldToScreenPoint(Vector3.New(1, 2, 3))
    back = cam:ScreenToWorldPointLua(s.x, s.y, s.z)
    v = cam:WorldToViewportPointLua(1, 2, 3)
    vs = cam:ViewportToScreenPointLua(v.x, v.y, v.z)
    vw = cam:ViewportToWorldPointLua(v.x, v.y, v.z)
    sv = cam:ScreenToViewportPointLua(s.x, s.y, s.z)
    ray = cam:ScreenPointToRayLua(s.x, s.y, 0)
    vray = cam:ViewportPointToRayLua(0.5, 0.5, 0)
  )");
  EXPECT_NEAR(Num("s.x - s2.x"), 0, 1e-4);
  EXPECT_NEAR(Num("s.z"), 13, 1e-4);
  EXPECT_NEAR(Num("back.x"), 1, 1e-3);
  EXPECT_NEAR(Num("back.y"), 2, 1e-3);
  EXPECT_NEAR(Num("vs.x - s.x"), 0, 1e-3);
  EXPECT_NEAR(Num("vw.y"), 2, 1e-3);
  EXPECT_NEAR(Num("sv.x - v.x"), 0, 1e-5);
  EXPECT_NEAR(Num("ray:GetPoint(100).y / ray:GetPoint(100).x"), 2, 1e-3);
  EXPECT_NEAR(Num("vray.direction.z"), 1, 1e-5);
}

}  // namespace
}  // namespace apphost_test
