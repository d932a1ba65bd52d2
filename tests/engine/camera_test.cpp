// Cameras: the space conversions of both projections at several aspects and viewports, rays,
// the main-camera and all-cameras look-ups, and ray casts against bounding boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/camera.h"
#include "tests/engine/math_expect.h"
#include "tests/engine/support_fixture.h"

namespace engine {
namespace {

// Starts from the current profile and overrides only the size, so the other launch settings stay
// as they were when a test installs the result.
LaunchProfile Screen(int w, int h) {
  LaunchProfile p = Application::Current();
  p.screenWidth = w;
  p.screenHeight = h;
  return p;
}

// The engine is a member, so each test gets a fresh one before its body creates any object. The
// camera look-ups below compare exact counts and depend on no camera being left from another test.
class CameraTest : public ::testing::Test {
 protected:
  // The default tag makes the camera eligible for Camera::main(); pass another tag to keep it out
  // of that look-up.
  Camera* MakeCamera(Vector3 position, Vector3 euler, const char* tag = "MainCamera") {
    auto* go = GameObject::Create("camera");
    go->set_tag(tag);
    go->transform()->set_position(position);
    go->transform()->set_eulerAngles(euler);
    return go->AddComponent<Camera>();
  }
  Engine engine;
};

TEST_F(CameraTest, ScreenWorldScreenRoundTripsForBothProjectionsAtSeveralAspects) {
  struct Case {
    int w, h;
    bool ortho;
    Rect rect;
  };
  const Case cases[] = {
      {1280, 720, false, {0, 0, 1, 1}},
      {720, 1280, false, {0, 0, 1, 1}},
      {800, 800, false, {0.25f, 0.5f, 0.5f, 0.5f}},
      {1280, 720, true, {0, 0, 1, 1}},
      {720, 1280, true, {0, 0, 1, 1}},
      {1024, 768, true, {0.1f, 0, 0.8f, 1}},
  };
  // One camera serves all the cases, so each also shows that a change of projection, rect or
  // screen takes effect on a camera already in use.
  Camera* cam = MakeCamera({3, -2, -10}, {10, 20, 5});
  for (const Case& c : cases) {
    testing::ProfileScope screen(Screen(c.w, c.h));
    cam->set_orthographic(c.ortho);
    cam->set_rect(c.rect);
    // The z of a screen point is its depth in front of the camera. Some points fall outside the
    // camera's rect and must be extrapolated, not clamped: at 800x800 the third rect begins at
    // pixel (200, 400) and is 400 wide and high, so (10, 20) has viewport coordinates (-0.475,
    // -0.95).
    for (Vector3 s :
         {Vector3(10, 20, 5), Vector3(c.w * 0.5f, c.h * 0.7f, 12), Vector3(c.w - 3.0f, 1, 100)}) {
      Vector3 world = cam->ScreenToWorldPoint(s);
      // This tolerance is in pixels and is the loosest, because the trip through world space and
      // back gathers float error, most at depth 100.
      ExpectNear(cam->WorldToScreenPoint(world), s, 2e-2f);
      Vector3 vp = cam->ScreenToViewportPoint(s);
      ExpectNear(cam->ViewportToScreenPoint(vp), s, 1e-3f);
      ExpectNear(cam->ViewportToWorldPoint(vp), world, 1e-3f);
      ExpectNear(cam->WorldToViewportPoint(world), vp, 1e-4f);
    }
  }
}

TEST_F(CameraTest, PerspectiveAndOrthographicPlacePointsWhereTheLensSays) {
  testing::ProfileScope screen(Screen(1000, 500));
  Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0});
  EXPECT_FLOAT_EQ(cam->aspect(), 2);
  // The screen centre at depth 10 is the world origin; the top edge is tan(30°) * 10 up.
  ExpectNear(cam->ScreenToWorldPoint({500, 250, 10}), {0, 0, 0});
  ExpectNear(cam->ViewportToWorldPoint({0.5f, 1, 10}), {0, 10 * std::tan(0.5236f), 0}, 1e-3f);
  ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {500, 250, 10});
  cam->set_orthographic(true);
  // The size is half the view's height. With aspect 2 the half width is 10, so the top right
  // corner at depth 10 is (10, 5, 0). A point at z = 3 is 13 in front of the camera at z = -10.
  cam->set_orthographicSize(5);
  ExpectNear(cam->ViewportToWorldPoint({1, 1, 10}), {10, 5, 0});
  ExpectNear(cam->WorldToViewportPoint({-10, -5, 3}), {0, 0, 13});
  cam->set_aspect(1);  // set: no longer follows the screen
  // The height stays and the width follows the aspect: the half width falls from 10 to 5.
  ExpectNear(cam->ViewportToWorldPoint({1, 1, 10}), {5, 5, 0});
  cam->ResetAspect();
  EXPECT_FLOAT_EQ(cam->aspect(), 2);
}

TEST_F(CameraTest, RaysStartOnTheNearPlane) {
  testing::ProfileScope screen(Screen(800, 600));
  Camera* cam = MakeCamera({0, 1, -5}, {0, 0, 0});
  Ray centre = cam->ScreenPointToRay({400, 300, 0});
  ExpectNear(centre.origin, {0, 1, -5 + 0.3f});
  ExpectNear(centre.direction, {0, 0, 1});
  Ray corner = cam->ViewportPointToRay({1, 1, 0});
  // A perspective ray's direction does not depend on depth, so any point on the same viewport
  // corner gives it once the camera position is subtracted.
  Vector3 far = cam->ViewportToWorldPoint({1, 1, 50});
  ExpectNear(corner.direction, (far - Vector3(0, 1, -5)).normalized(), 1e-4f);
  cam->set_orthographic(true);
  // Orthographic rays are parallel, so the viewport position moves the origin instead of the
  // direction. The bottom right corner lies 5 * 800 / 600 to the right and 5 below the camera's y
  // of 1, on the near plane at -5 + 0.3.
  Ray ortho = cam->ViewportPointToRay({1, 0, 0});
  ExpectNear(ortho.direction, {0, 0, 1});
  ExpectNear(ortho.origin, {5 * 800.0f / 600, 1 - 5, -4.7f});
}

TEST_F(CameraTest, MainIsTheFirstTaggedEnabledCameraAndAllAreInDepthOrder) {
  Camera* other = MakeCamera({}, {}, "Untagged");
  other->set_depth(5);
  Camera* main = MakeCamera({}, {});
  // The lower depth puts this camera first in the list although it was created second.
  main->set_depth(-1);
  EXPECT_EQ(Camera::main(), main);
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{main, other}));
  // Main does not fall back to the enabled but untagged camera, and a disabled camera leaves the
  // count too.
  main->set_enabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_EQ(Camera::allCamerasCount(), 1);
  Object::DestroyImmediate(other->gameObject());
  EXPECT_EQ(Camera::allCamerasCount(), 0);
}

TEST_F(CameraTest, RayCastsHitTheNearestBoxAndMissEmptySpace) {
  auto box = [](const char* name, Vector3 at, int layer = 0) {
    auto* go = GameObject::Create(name);
    go->transform()->set_position(at);
    go->set_layer(layer);
    // A size of 2 reaches 1 to each side of the centre, so the box at z = 5 is entered at z = 4,
    // the distance expected below.
    go->AddComponent<BoundingBox>()->set_size({2, 2, 2});
    return go;
  };
  GameObject* nearBox = box("near", {0, 0, 5});
  GameObject* farBox = box("far", {0, 0, 10});
  box("ignored", {0, 0, 2}, 2);  // the "Ignore Raycast" layer
  RaycastHit hit;
  ASSERT_TRUE(Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
  EXPECT_EQ(hit.gameObject, nearBox);
  EXPECT_FLOAT_EQ(hit.distance, 4);
  ExpectNear(hit.point, {0, 0, 4});
  EXPECT_FALSE(Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, 3.5f));  // too short
  EXPECT_FALSE(Raycast(Ray({0, 5, 0}, {0, 0, 1}), &hit));        // passes above
  EXPECT_FALSE(Raycast(Ray({0, 0, 0}, {0, 0, -1}), &hit));       // behind
  nearBox->SetActive(false);
  ASSERT_TRUE(Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
  EXPECT_EQ(hit.gameObject, farBox);
}

TEST_F(CameraTest, BoundingBoxesFollowTheirTransform) {
  auto* go = GameObject::Create("turned");
  go->transform()->set_position({10, 0, 0});
  go->transform()->set_localScale({2, 1, 1});
  go->transform()->set_eulerAngles({0, 90, 0});
  auto* b = go->AddComponent<BoundingBox>();
  b->set_size({1, 1, 4});
  // The scale applies before the rotation: {1, 1, 4} becomes {2, 1, 4}, and the quarter turn about
  // y swaps x and z to give {4, 1, 2}.
  Bounds w = b->bounds();
  ExpectNear(w.center, {10, 0, 0});
  ExpectNear(w.size(), {4, 1, 2});
}

}  // namespace
}  // namespace engine
