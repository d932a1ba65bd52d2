/*
 * Draws small scenes through RenderPass into a framebuffer and checks single pixels, along with
 * the count of graphics drawn. UI tests build canvases and images with the helpers below on a 40 ×
 * 20 target, while camera and sprite tests use a framebuffer the size of the Screen and convert
 * world points to pixels. Scene objects are not handed to the pass: it finds them itself, so
 * creating an object or changing a component is enough to affect the next Draw. Cameras paint
 * first, then world sprites, then canvases by sorting order, and the expected colours depend on
 * that sequence.
 */
#include "platform/engine/render/render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/graphics/material.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/render/renderer.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_image.h"

namespace {

using engine::Color;
using engine::Color32;

// A UI object covering [x, x + w) × [y, y + h) in screen pixels (origin bottom-left).
engine::GameObject* Box(const char* name, engine::Transform* parent, float x, float y, float w,
                        float h) {
  engine::GameObject* go = engine::GameObject::CreateUI(name, parent);
  // The cast relies on CreateUI giving the object a RectTransform instead of a plain Transform.
  auto* rt = static_cast<engine::RectTransform*>(go->transform());
  // With both anchors at the same point, sizeDelta is the full size. With the pivot at zero too,
  // the position is the offset between the bottom-left corners of parent and child. Parents in
  // these tests sit at the origin, which is why the numbers can be read as screen pixels.
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot({0, 0});
  rt->set_sizeDelta({w, h});
  rt->set_anchoredPosition({x, y});
  return go;
}

// With no sprite set, the image is a flat rectangle of this colour. It is returned so that a test
// can go on to change its sprite, type or enabled state.
engine::UI::Image* Fill(engine::GameObject* go, Color color) {
  auto* image = go->AddComponent<engine::UI::Image>();
  image->set_color(color);
  return image;
}

// A canvas root spanning a 40 × 20 screen with its corner at the origin.
engine::GameObject* CanvasRoot(const char* name, int order) {
  engine::GameObject* root = Box(name, nullptr, 0, 0, 40, 20);
  root->AddComponent<engine::UI::Canvas>()->set_sortingOrder(order);
  return root;
}

// The pass is built from the engine, so the engine has to be declared before it: members are
// constructed in declaration order and destroyed in reverse. The framebuffer has the same size as
// the rectangle made by CanvasRoot.
class RenderPassTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::RenderPass pass{engine};
  engine::Framebuffer fb{40, 20};
  // Framebuffer rows grow downward: screen row y is framebuffer row 19 - y.
  Color32 At(int x, int y) const { return fb.GetPixel(x, 19 - y); }
};

TEST_F(RenderPassTest, CanvasesDrawInSortingOrderAndChildrenOverParents) {
  // The canvas with the higher order is created first, so drawing in creation order would put
  // green over red and fail.
  engine::GameObject* high = CanvasRoot("high", 5);
  engine::GameObject* low = CanvasRoot("low", -1);
  Fill(Box("red", high->transform(), 0, 0, 10, 10), Color::red());
  engine::GameObject* green = Box("green", low->transform(), 0, 0, 20, 20);
  Fill(green, Color::green());
  Fill(Box("blue", green->transform(), 15, 15, 5, 5), Color::blue());
  fb.clearColor = {0, 0, 0, 255};
  pass.Draw(fb);
  EXPECT_EQ(At(5, 5), Color32(255, 0, 0, 255)) << "order 5 covers order -1";
  EXPECT_EQ(At(12, 5), Color32(0, 255, 0, 255));
  EXPECT_EQ(At(17, 17), Color32(0, 0, 255, 255)) << "a child covers its parent";
  EXPECT_EQ(At(30, 5), Color32(0, 0, 0, 255));
  // The three fills; the canvas roots carry no image and add nothing to the count.
  EXPECT_EQ(pass.graphicsDrawn(), 3u);
}

TEST_F(RenderPassTest, OverridingNestedCanvasDrawsAtItsOwnOrder) {
  engine::GameObject* top = CanvasRoot("top", 10);
  engine::GameObject* other = CanvasRoot("other", 20);
  Fill(Box("other", other->transform(), 0, 0, 10, 10), Color::green());
  engine::GameObject* nested = Box("nested", top->transform(), 0, 0, 10, 10);
  auto* canvas = nested->AddComponent<engine::UI::Canvas>();
  // The image sits on the same object as the nested canvas, so it follows that canvas when the
  // order changes.
  Fill(nested, Color::red());
  pass.Draw(fb);
  EXPECT_EQ(At(5, 5), Color32(0, 255, 0, 255)) << "without override it draws at order 10";
  // Until overriding is switched on, the nested canvas reports the order of the canvas above it.
  EXPECT_EQ(canvas->sortingOrder(), 10);
  canvas->set_overrideSorting(true);
  canvas->set_sortingOrder(30);
  pass.Draw(fb);
  EXPECT_EQ(At(5, 5), Color32(255, 0, 0, 255));
  // The nested image and the green one. Were the nested canvas also drawn as part of its parent,
  // the count would be 3.
  EXPECT_EQ(pass.graphicsDrawn(), 2u) << "drawn once, at its own order";
}

TEST_F(RenderPassTest, HiddenDisabledAndCanvaslessGraphicsAreNotDrawn) {
  fb.clearColor = {0, 0, 0, 255};
  // Four red boxes, ten pixels wide and side by side, are each kept off the screen for a different
  // reason: an inactive object, a disabled image, no canvas above it, and a disabled canvas. The
  // samples at x 5, 15, 25 and 35 hit one box each, so a failure tells which rule broke.
  engine::GameObject* root = CanvasRoot("root", 0);
  engine::GameObject* hidden = Box("hidden", root->transform(), 0, 0, 10, 10);
  Fill(hidden, Color::red());
  hidden->SetActive(false);
  Fill(Box("disabled", root->transform(), 10, 0, 10, 10), Color::red())->set_enabled(false);
  Fill(Box("loose", nullptr, 20, 0, 10, 10), Color::red());
  engine::GameObject* off = CanvasRoot("off", 1);
  Fill(Box("child", off->transform(), 30, 0, 10, 10), Color::red());
  off->GetComponent<engine::UI::Canvas>()->set_enabled(false);
  pass.Draw(fb);
  for (int x : {5, 15, 25, 35}) EXPECT_EQ(At(x, 5), Color32(0, 0, 0, 255)) << x;
  EXPECT_EQ(pass.graphicsDrawn(), 0u);
}

TEST_F(RenderPassTest, FilledImageDrawsItsSpriteOverTheShownFraction) {
  fb.clearColor = {0, 0, 0, 255};
  engine::GameObject* root = CanvasRoot("root", 0);
  auto* image = Fill(Box("bar", root->transform(), 0, 0, 40, 10), Color::white());
  auto texture = std::make_shared<engine::Texture2D>(2, 1);
  texture->SetPixel(0, 0, Color::red());
  texture->SetPixel(1, 0, Color::blue());
  image->set_sprite(engine::Sprite::Create(texture, engine::Rect(0, 0, 2, 1), {0, 0}));
  image->set_type(engine::UI::Image::Type::Filled);
  // Three quarters of 40 pixels shows x 0 to 29. The sample at 5 lands on the red texel, 25 on the
  // blue one, and 35 is beyond the filled part.
  image->set_fillAmount(0.75f);
  pass.Draw(fb);
  EXPECT_EQ(At(5, 5), Color32(255, 0, 0, 255));
  EXPECT_EQ(At(25, 5), Color32(0, 0, 255, 255));
  EXPECT_EQ(At(35, 5), Color32(0, 0, 0, 255)) << "past the fill";
  EXPECT_EQ(At(5, 15), Color32(0, 0, 0, 255));
  // Values above 1 are clamped when set, so reading back gives 1 and not 7.
  image->set_fillAmount(7.0f);
  EXPECT_EQ(image->fillAmount(), 1.0f);
}

TEST_F(RenderPassTest, SlicedImageKeepsItsBordersAndStretchesItsMiddle) {
  fb.clearColor = {0, 0, 0, 255};
  engine::GameObject* root = CanvasRoot("root", 0);
  auto* image = Fill(Box("panel", root->transform(), 0, 0, 40, 20), Color::white());
  // A 4 x 4 picture: a one-texel red frame around a green middle.
  auto texture = std::make_shared<engine::Texture2D>(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      texture->SetPixel(x, y, x == 0 || y == 0 || x == 3 || y == 3 ? Color::red() : Color::green());
  // The last argument gives a border of one texel on every side. Those texels stay one pixel wide
  // on screen, and the 2 × 2 middle stretches over the remaining 38 × 18 pixels.
  image->set_sprite(engine::Sprite::Create(texture, engine::Rect(0, 0, 4, 4), {0.5f, 0.5f}, 100.0f,
                                           engine::Vector4(1, 1, 1, 1)));
  image->set_type(engine::UI::Image::Type::Sliced);
  pass.Draw(fb);
  const Color32 red(255, 0, 0, 255), green(0, 255, 0, 255);
  for (int x : {0, 39}) EXPECT_EQ(At(x, 10), red) << x;  // side margins: one pixel
  for (int y : {0, 19}) EXPECT_EQ(At(20, y), red) << y;  // top and bottom margins
  for (int x : {1, 20, 38}) EXPECT_EQ(At(x, 10), green) << x;
  EXPECT_EQ(At(1, 1), green);
  // Simple images scale the whole picture instead: the frame grows with the rectangle.
  image->set_type(engine::UI::Image::Type::Simple);
  // Each texel now covers 10 × 5 pixels, so x 5 falls in the red left column, where the sliced
  // image was already green.
  pass.Draw(fb);
  EXPECT_EQ(At(5, 10), red);
}

TEST_F(RenderPassTest, DirtyGraphicsRebuildOnceBeforeDrawingAndTellTheirCallbacks) {
  engine::GameObject* root = CanvasRoot("root", 0);
  auto* image = Fill(Box("img", root->transform(), 0, 0, 10, 10), Color::red());
  // Counting starts after Fill has set the first colour, so that change is not included.
  int dirty = 0;
  const int id = image->RegisterDirtyVerticesCallback([&] { ++dirty; });
  image->set_color(Color::green());
  EXPECT_EQ(dirty, 1);
  EXPECT_TRUE(image->verticesDirty());
  pass.Draw(fb);
  EXPECT_FALSE(image->verticesDirty());
  // The draw has just cleared the dirty flag, so a real change would call back again; the count
  // stays at 1 because setting an equal colour is ignored.
  image->set_color(Color::green());
  EXPECT_EQ(dirty, 1) << "the same colour is no change";
  image->UnregisterDirtyVerticesCallback(id);
  image->set_color(Color::blue());
  EXPECT_EQ(dirty, 1);
}

// An opaque fill over the whole screen hides what is drawn before it: that is skipped, though
// still rebuilt; a translucent or partial one hides nothing.
TEST_F(RenderPassTest, WhatAFullScreenOpaqueFillHidesIsRebuiltButNotDrawn) {
  engine::GameObject* low = CanvasRoot("low", 0);
  auto* under = Fill(Box("under", low->transform(), 0, 0, 10, 10), Color::red());
  engine::GameObject* high = CanvasRoot("high", 1);
  auto* cover = Fill(Box("cover", high->transform(), 0, 0, 40, 20), Color::blue());
  Fill(Box("top", high->transform(), 30, 10, 5, 5), Color::green());
  // This leaves the hidden image dirty before the draw, so the flag checked afterwards shows
  // whether the rebuild reached it.
  under->set_color(Color::white());
  pass.Draw(fb);
  EXPECT_EQ(pass.graphicsDrawn(), 2u) << "the cover and what is over it";
  EXPECT_FALSE(under->verticesDirty()) << "rebuilt all the same";
  EXPECT_EQ(At(5, 5), Color32(0, 0, 255, 255));
  EXPECT_EQ(At(32, 12), Color32(0, 255, 0, 255));

  struct Case {
    Color color;
    float width;
  };
  // One cover spans the screen but is half transparent, the other is opaque but one pixel too
  // narrow. Either way the image underneath has to be drawn, which gives 3 graphics.
  for (const Case& c : {Case{Color(0, 0, 1, 0.5f), 40}, Case{Color::blue(), 39}}) {
    cover->set_color(c.color);
    static_cast<engine::RectTransform*>(cover->transform())->set_sizeDelta({c.width, 20});
    pass.Draw(fb);
    EXPECT_EQ(pass.graphicsDrawn(), 3u) << "nothing hidden at width " << c.width;
  }
  EXPECT_EQ(At(5, 5), Color32(0, 0, 255, 255));
  // This test sets no clear colour, so the expected black comes from the framebuffer's default.
  EXPECT_EQ(At(39, 5), Color32(0, 0, 0, 255)) << "the clear colour past the cover's edge";
}

TEST_F(RenderPassTest, RunsOnceAFrameIntoTheScreen) {
  engine::GameObject* root = CanvasRoot("root", 0);
  Fill(Box("img", root->transform(), 0, 0, 10, 10), Color::red());
  // Draw is not called here: constructing the pass with the engine was enough to have it run
  // during a tick. The result goes to the engine's screen and not to fb, so the count is checked
  // instead of a pixel.
  engine.Tick(0.016);
  EXPECT_EQ(pass.graphicsDrawn(), 1u);
}

// Cameras paint their rectangles, lowest depth first, as their clear flags say; the screen
// keeps its own clear colour where none paints.
TEST_F(RenderPassTest, CamerasClearTheirRectanglesWithTheirBackgroundColour) {
  const int w = engine::Screen::width(), h = engine::Screen::height();
  engine::Framebuffer screen(w, h);
  screen.clearColor = {1, 2, 3, 255};
  pass.Draw(screen);
  EXPECT_EQ(screen.GetPixel(0, 0), Color32(1, 2, 3, 255)) << "no camera: the screen's colour";

  auto make = [](const char* name, float depth, engine::CameraClearFlags flags, Color colour,
                 engine::Rect rect) {
    auto* camera = engine::GameObject::Create(name)->AddComponent<engine::Camera>();
    camera->set_depth(depth);
    camera->set_clearFlags(flags);
    camera->set_backgroundColor(colour);
    camera->set_rect(rect);
    return camera;
  };
  make("world", 0, engine::CameraClearFlags::SolidColor, Color(1, 0, 0, 0), {0, 0, 1, 1});
  // The right half, painted over the first; a depth-only camera over the left half paints nothing.
  make("minimap", 2, engine::CameraClearFlags::Skybox, Color::green(), {0.5f, 0, 0.5f, 1});
  // This camera comes after "world" in depth order, so if it painted, the left half would turn
  // blue. The red sample at a quarter of the width proves that it does not.
  make("overlay", 1, engine::CameraClearFlags::Depth, Color::blue(), {0, 0, 0.5f, 1});
  pass.Draw(screen);
  EXPECT_EQ(screen.GetPixel(w / 4, h / 2), Color32(255, 0, 0, 255))
      << "alpha 0 still paints opaque";
  EXPECT_EQ(screen.GetPixel(3 * w / 4, h / 2), Color32(0, 255, 0, 255));
  EXPECT_EQ(screen.GetPixel(w - 1, 0), Color32(0, 255, 0, 255));

  // A lowest camera that paints only part of the screen leaves the rest in the screen's colour.
  for (engine::Camera* c : engine::Camera::allCameras())
    if (c->depth() == 0) c->set_rect({0, 0.5f, 1, 0.5f});  // the top half
  // Camera rectangles measure y upward while framebuffer rows grow downward, so the top half is
  // the rows from 0 to the middle. Row 0 is therefore red, and row h - 1 keeps the screen's
  // colour.
  pass.Draw(screen);
  EXPECT_EQ(screen.GetPixel(w / 4, 0), Color32(255, 0, 0, 255));
  EXPECT_EQ(screen.GetPixel(w / 4, h - 1), Color32(1, 2, 3, 255));
}

// World sprites are drawn where the main camera sees them, under the canvases.
TEST_F(RenderPassTest, SpriteRenderersDrawThroughTheMainCameraUnderTheCanvases) {
  engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
  // World sprites are drawn through the camera with this tag. It stands at z -10 so that the ball
  // at z 0 is in front of it.
  cameraObject->set_tag("MainCamera");
  cameraObject->transform()->set_position({0, 0, -10});
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->set_backgroundColor(Color::black());
  camera->set_orthographic(true);
  camera->set_orthographicSize(5);
  engine::GameObject* ball = engine::GameObject::Create("ball");
  ball->transform()->set_position({2, 1, 0});
  auto* sprite = ball->AddComponent<engine::SpriteRenderer>();
  // Without a sprite, the size gives a flat square centred on the object: x 1 to 3 and y 0 to 2.
  // So (2.9, 1.9) is just inside, and 3.2 is just past the right edge.
  sprite->set_size({2, 2});
  sprite->set_color(Color::red());

  const int w = engine::Screen::width(), h = engine::Screen::height();
  engine::Framebuffer screen(w, h);
  screen.clearColor = {0, 0, 0, 255};
  pass.Draw(screen);
  const float unit = h / 10.0f;      // an orthographic size of 5 shows 10 units of height
  // World y points up and rows go down, hence the minus sign. The world origin maps to the middle
  // of the framebuffer.
  auto at = [&](float x, float y) {  // world point on the z = 0 plane
    return screen.GetPixel(static_cast<int>(w / 2.0f + x * unit),
                           static_cast<int>(h / 2.0f - y * unit));
  };
  EXPECT_EQ(at(2, 1), Color32(255, 0, 0, 255));
  EXPECT_EQ(at(2.9f, 1.9f), Color32(255, 0, 0, 255));
  EXPECT_EQ(at(3.2f, 1), Color32(0, 0, 0, 255));
  EXPECT_EQ(at(0, 0), Color32(0, 0, 0, 255));

  engine::GameObject* root =
      Box("overlay", nullptr, 0, 0, static_cast<float>(w), static_cast<float>(h));
  root->AddComponent<engine::UI::Canvas>();
  Fill(root, Color::blue());
  pass.Draw(screen);
  EXPECT_EQ(at(2, 1), Color32(0, 0, 255, 255)) << "canvases cover the world";
}

// Scene objects are drawn through the camera tagged MainCamera: a development run says once why a
// scene whose camera lacks the tag shows no sprites; a device stays quiet.
TEST_F(RenderPassTest, SpritesWithoutAMainCameraAreNamedOnceInDevelopment) {
  engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
  engine::GameObject::Create("ball")->AddComponent<engine::SpriteRenderer>();
  engine::Framebuffer screen(40, 20);
  // The quiet round comes first on purpose: draws made with warnings off must not use up the
  // one-time message, or the second round would find none. Drawing twice per round shows that the
  // message is not repeated, and a new capture per round keeps the counts apart.
  for (bool development : {false, true}) {
    engine::ScopedLogCapture log;
    engine::Log::SetDevelopmentWarnings(development);
    pass.Draw(screen);
    pass.Draw(screen);
    EXPECT_EQ(log.sink().Entries().size(), development ? 1u : 0u);
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning,
                           "no enabled camera is tagged \"MainCamera\", so sprite renderers such "
                           "as 'ball' are not drawn"),
              development);
  }
  // The switch is static and outlives this test, so it is put back for the tests that follow.
  engine::Log::SetDevelopmentWarnings(false);
}

// A sprite shows its rect of the texture: pixels-per-unit sets its world size, the pivot sits on
// the object's origin, flipX mirrors about the pivot, and alpha blends over what is below.
TEST_F(RenderPassTest, SpriteRenderersSampleTheirSpritesRectAtPivotAndScale) {
  engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
  cameraObject->set_tag("MainCamera");
  cameraObject->transform()->set_position({0, 0, -10});
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->set_backgroundColor(Color::black());
  camera->set_orthographic(true);
  camera->set_orthographicSize(5);
  // A 6 × 2 texture; the sprite takes the 4 × 2 block at x 2..5: red, green | blue, half white.
  auto texture = std::make_shared<engine::Texture2D>(6, 2);
  for (int y = 0; y < 2; ++y) {
    texture->SetPixel(2, y, Color::red());
    texture->SetPixel(3, y, Color::green());
    texture->SetPixel(4, y, Color::blue());
    texture->SetPixel(5, y, Color(1, 1, 1, 0.5f));
  }
  // 2 texture pixels to a world unit: 2 × 1 units, pivot at its left edge's middle.
  auto sprite = engine::Sprite::Create(texture, engine::Rect(2, 0, 4, 2), {0, 0.5f}, 2);
  engine::GameObject* go = engine::GameObject::Create("flag");
  // The sprite now covers x 1 to 3 and y 0.5 to 1.5, with half a unit per texel: red from 1, green
  // from 1.5, blue from 2 and the half-transparent white from 2.5. The samples below take one
  // point from each band, then points just outside the shape.
  go->transform()->set_position({1, 1, 0});
  auto* renderer = go->AddComponent<engine::SpriteRenderer>();
  renderer->set_sprite(sprite);

  const int w = engine::Screen::width(), h = engine::Screen::height();
  engine::Framebuffer screen(w, h);
  screen.clearColor = {0, 0, 0, 255};
  const float unit = h / 10.0f;
  auto at = [&](float x, float y) {
    return screen.GetPixel(static_cast<int>(w / 2.0f + x * unit),
                           static_cast<int>(h / 2.0f - y * unit));
  };
  pass.Draw(screen);
  EXPECT_EQ(at(1.2f, 1.2f), Color32(255, 0, 0, 255));
  EXPECT_EQ(at(1.7f, 0.7f), Color32(0, 255, 0, 255));
  EXPECT_EQ(at(2.2f, 1), Color32(0, 0, 255, 255));
  EXPECT_EQ(at(2.8f, 1), Color32(128, 128, 128, 255)) << "half-transparent white over black";
  EXPECT_EQ(at(3.2f, 1), Color32(0, 0, 0, 255));
  EXPECT_EQ(at(0.8f, 1), Color32(0, 0, 0, 255)) << "the pivot is the sprite's left edge";
  EXPECT_EQ(at(1.5f, 1.6f), Color32(0, 0, 0, 255));
  const engine::Bounds b = renderer->bounds();
  EXPECT_FLOAT_EQ(b.min().x, 1);
  EXPECT_FLOAT_EQ(b.max().x, 3);
  EXPECT_FLOAT_EQ(b.min().y, 0.5f);

  // Mirroring about the pivot at x 1 moves the sprite to x -1 to 1, with red now next to the pivot
  // and white farthest away. The tint halves red, so white at half alpha over black becomes (64,
  // 128, 128).
  renderer->set_flipX(true);
  renderer->set_color(Color(1, 1, 1, 1) * Color(0.5f, 1, 1, 1));
  pass.Draw(screen);
  EXPECT_EQ(at(0.8f, 1), Color32(128, 0, 0, 255)) << "mirrored about the pivot, tinted";
  EXPECT_EQ(at(-0.2f, 1), Color32(0, 0, 255, 255));
  EXPECT_EQ(at(-0.8f, 1), Color32(64, 128, 128, 255));
  EXPECT_EQ(at(1.2f, 1), Color32(0, 0, 0, 255));

  // The flat-colour shader fills the sprite's shape with the material's colour.
  auto shader = std::make_shared<engine::Shader>("Test/Flat", engine::ShaderKind::StaticColor);
  // The shader has to be registered before Find can return it by name below.
  engine::Shader::Register(shader);
  // Undoing the flip and the tint puts the sprite back at x 1 to 3, so the earlier sample points
  // are valid again and the material's colour shows unchanged.
  renderer->set_flipX(false);
  renderer->set_color(Color::white());
  renderer->material()->set_shader(engine::Shader::Find("Test/Flat"));
  // Both material() calls must reach the same copy, since the new shader and the new colour are
  // both needed for the yellow expected below. The shared default material stays as it was.
  renderer->material()->set_color(Color(1, 1, 0, 1));
  EXPECT_NE(renderer->sharedMaterial(), engine::Material::DefaultSprite()) << "an own copy";
  pass.Draw(screen);
  // This point lies on a red texel. Yellow here means the shader took its colour from the
  // material, while the texture still supplies the alpha.
  EXPECT_EQ(at(1.2f, 1), Color32(255, 255, 0, 255));
  EXPECT_EQ(at(2.8f, 1), Color32(128, 128, 0, 255)) << "the shape keeps the texture's alpha";
}

}  // namespace
