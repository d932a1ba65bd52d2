/*
 * Checks small visual components by building real engine objects, moving time by hand with Tick,
 * and reading the outcome from mesh vertices, current sprites and materials, written properties or
 * rendered pixels. The fixtures each own an Engine and keep raw pointers to objects created while
 * it lives. They hand over at different points: the clip player is still asleep when a test
 * starts, so the test can finish its setup before waking it, while the flash has already had one
 * tick to find its renderer. The last test builds these components from scene text, copies the
 * result and checks that the copy's references stay inside the copy.
 */
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/presentation/animation_clip_2d.h"
#include "host/presentation/collect.h"
#include "host/presentation/mirror.h"
#include "host/presentation/renderer_shadow_toggle.h"
#include "host/presentation/scene_data_types.h"
#include "host/presentation/variants.h"
#include "host/presentation/white_flash.h"
#include "platform/engine/assets/engine_types.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/graphics/material.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/render/render.h"
#include "platform/engine/render/renderer.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_image.h"

namespace {

using namespace AppFramework;
using engine::Color;
using engine::Color32;
using engine::GameObject;

// The last argument of Create is the number of pixels per world unit, so the default 4 × 4 texture
// gives a sprite one unit wide and high, centred on its pivot. Each call returns a new sprite,
// which lets the tests tell sprites apart by pointer.
std::shared_ptr<engine::Sprite> SolidSprite(Color32 c, int w = 4, int h = 4) {
  auto t = std::make_shared<engine::Texture2D>(w, h);
  std::vector<Color32> px(static_cast<size_t>(w * h), c);
  t->SetPixels32(px);
  return engine::Sprite::Create(t, engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)),
                                {0.5f, 0.5f}, 4);
}

// A UI object covering [x, x + w) × [y, y + h) in screen pixels (origin bottom-left).
GameObject* Box(const char* name, engine::Transform* parent, float x, float y, float w, float h) {
  GameObject* go = GameObject::CreateUI(name, parent);
  auto* rt = static_cast<engine::RectTransform*>(go->transform());
  // With both anchors and the pivot at the lower-left corner, sizeDelta is the plain size and
  // anchoredPosition the offset from the parent's lower-left corner. Other anchors would mix the
  // parent's size into both values.
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot({0, 0});
  rt->set_sizeDelta({w, h});
  rt->set_anchoredPosition({x, y});
  return go;
}

// ---- Mirror ------------------------------------------------------------------------------------

TEST(MirrorTest, ReflectionHangsDistanceBelowAtScaleOpaqueAtTheTopAndHalfBlendAtTheFarEdge) {
  // The logo spans y 0 to 100 in its own space. A vertex at y is mirrored to -distance - y *
  // scale, so the bottom edge 0 lands on -10 and the top edge 100 on -10 - 50 = -60.
  engine::Engine e;
  GameObject* root = Box("canvas", nullptr, 0, 0, 100, 200);
  root->AddComponent<engine::UI::Canvas>();
  GameObject* logo = Box("logo", root->transform(), 0, 0, 50, 100);
  auto* image = logo->AddComponent<engine::UI::Image>();
  image->set_color(Color(1, 0.5f, 0, 1));
  auto* mirror = logo->AddComponent<Mirror>();
  mirror->distance = 10;
  mirror->scale = 0.5f;
  // The effect's distance and scale are assigned directly on the component, so the graphic is
  // marked dirty by hand before the mesh is rebuilt with them.
  image->SetVerticesDirty();
  image->Rebuild();

  const auto& v = image->mesh().vertices();
  ASSERT_EQ(v.size(), 12u) << "the graphic's two triangles, then their mirror";
  ASSERT_EQ(image->mesh().currentIndexCount(), 12);
  float lo = 1e9f, hi = -1e9f;
  // The first six vertices are the graphic's own triangles and the next six their reflections in
  // the same order, which is why v[i - 6] is the source of v[i]. Green 0.5 becomes 128 because
  // 127.5 rounds up. The reflection changes alpha and leaves the colour channels alone.
  for (size_t i = 6; i < 12; ++i) {
    lo = std::min(lo, v[i].position.y);
    hi = std::max(hi, v[i].position.y);
    EXPECT_EQ(v[i].position.x, v[i - 6].position.x);
    const Color32 c = v[i].color;
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 0);
    if (v[i].position.y == -10) {
      EXPECT_EQ(c.a, 255) << "opaque where it meets the graphic";
    }
    if (v[i].position.y == -60) {
      EXPECT_EQ(c.a, 128) << "half blend at the far edge";
    }
  }
  EXPECT_FLOAT_EQ(hi, -10);
  EXPECT_FLOAT_EQ(lo, -60);

  // Switching the effect off has to mark the graphic dirty by itself, otherwise the old reflection
  // would stay in the mesh. The rebuilt mesh has four vertices shared by two triangles; with the
  // mirror on, the triangles are written out with three vertices each.
  mirror->set_enabled(false);
  EXPECT_TRUE(image->verticesDirty()) << "disabling the effect asks for a rebuild";
  image->Rebuild();
  EXPECT_EQ(image->mesh().vertices().size(), 4u) << "an inactive mirror leaves the mesh alone";
}

// The logo covers y 100 to 200, and scale keeps its default here. The reflection starts 10 below
// the logo at y 90 and is 50 tall, so it ends at y 40. The samples at 95, 89, 41 and 35 therefore
// fall in the gap, just inside the near edge, just inside the far edge and below the reflection.
TEST(MirrorTest, ImagesDrawTheirMirroredMeshFading) {
  engine::Engine e;
  engine::RenderPass pass(e);
  engine::Framebuffer fb(100, 220);
  GameObject* root = Box("canvas", nullptr, 0, 0, 100, 220);
  root->AddComponent<engine::UI::Canvas>();
  GameObject* logo = Box("logo", root->transform(), 20, 100, 50, 100);
  auto* image = logo->AddComponent<engine::UI::Image>();
  image->set_sprite(SolidSprite({0, 200, 255, 255}));
  logo->AddComponent<Mirror>()->distance = 10;
  pass.Draw(fb);
  // Framebuffer rows count from the top while the layout counts from the bottom, so in a buffer
  // 220 high y 0 is row 219.
  auto at = [&](int x, int y) { return fb.GetPixel(x, 219 - y); };  // screen rows from the bottom
  EXPECT_EQ(at(40, 150), Color32(0, 200, 255, 255)) << "the graphic itself";
  EXPECT_EQ(at(40, 95), Color32(0, 0, 0, 255)) << "the gap of `distance`";
  const Color32 top = at(40, 89), bottom = at(40, 41);
  EXPECT_GT(top.b, 240) << "nearly opaque next to the graphic";
  // Pixel 41 has its centre 1.5 above the far edge of a 50 pixel fade from 1 to 0.5, so its alpha
  // is about 0.515 and blue comes out near 131 over black. The tolerance of 6 covers that.
  EXPECT_NEAR(bottom.b, 128, 6) << "half the colour at the far edge";
  EXPECT_EQ(at(40, 35), Color32(0, 0, 0, 255)) << "the reflection is half as tall";
  EXPECT_EQ(at(10, 60), Color32(0, 0, 0, 255));
}

// ---- AnimationClip2D ---------------------------------------------------------------------------

class ClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i)
      frames.push_back(SolidSprite({static_cast<uint8_t>(i * 50), 0, 0, 255}));
    origin = SolidSprite({9, 9, 9, 255});
    go = GameObject::Create("walker");
    // The object is switched off before the player is added, so the player cannot wake before its
    // renderer and clip are set. Waking is also when it records the origin sprite, so the renderer
    // needs its sprite first.
    go->SetActive(false);
    renderer = go->AddComponent<engine::SpriteRenderer>();
    renderer->set_sprite(origin);
    player = go->AddComponent<AnimationClip2DPlay>();
    player->spriteRenderer = renderer;
    clip = std::make_shared<AnimationClip2D>();
    clip->frames = frames;
    clip->frameDelayTime = 0.1f;
    player->animations = {clip};
  }

  // Members are destroyed in reverse order, so the engine, declared first, outlives the sprites
  // and the clip held below it.
  engine::Engine e;
  std::vector<std::shared_ptr<engine::Sprite>> frames;
  std::shared_ptr<engine::Sprite> origin;
  GameObject* go = nullptr;
  engine::SpriteRenderer* renderer = nullptr;
  AnimationClip2DPlay* player = nullptr;
  std::shared_ptr<AnimationClip2D> clip;
};

// Each tick equals the frame delay of 0.1 s and so moves one frame on. The player steps its index
// before it shows a sprite: three frames give 1, then 2, and the third tick runs past the end and
// clears play. While frame 2 is first on screen, play is still true.
TEST_F(ClipTest, ThreeFramesWithoutLoopShowFrameOneThenTwoAndStopOnTwo) {
  clip->loop = false;
  go->SetActive(true);  // wakes the player: it records the renderer's sprite as its origin
  EXPECT_EQ(player->origin, origin);
  player->set_PlayAnimation(0);
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), frames[1]) << "the first frame shown is frame 1";
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), frames[2]);
  EXPECT_TRUE(player->play);
  e.Tick(0.1);
  EXPECT_FALSE(player->play) << "past the last frame a clip without loop stops";
  EXPECT_EQ(renderer->sprite(), frames[2]) << "and keeps its last frame";
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), frames[2]);
}

// Both delays count down in loop_tick_time, and no frame advances until it is used up. The first
// delay goes 0.15, 0.05, -0.05 over two ticks, so frame 1 appears on the third.
TEST_F(ClipTest, LoopGoesBackToFrameZeroAndWaitsTheLoopDelayFirstDelayHoldsTheStart) {
  clip->loop = true;
  clip->loopDelayTime = 0.25f;
  clip->firstDelayTime = 0.15f;
  go->SetActive(true);
  player->set_PlayAnimation(0);
  EXPECT_FLOAT_EQ(player->loop_tick_time, 0.15f);
  e.Tick(0.1);
  e.Tick(0.1);  // the first delay is used up in these two frames
  EXPECT_EQ(renderer->sprite(), origin);
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), frames[1]);
  e.Tick(0.1);
  e.Tick(0.1);
  // The two ticks before this show frame 2 and then wrap to frame 0, which loads the loop delay.
  // That runs 0.25, 0.15, 0.05, -0.05 over three ticks, and the fourth moves on to frame 1.
  EXPECT_EQ(renderer->sprite(), frames[0]) << "a loop starts over on frame 0";
  EXPECT_FLOAT_EQ(player->loop_tick_time, 0.25f);
  e.Tick(0.1);
  e.Tick(0.1);
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), frames[0]) << "held for the loop delay";
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), frames[1]);
}

TEST_F(ClipTest, PlayAnimationMinusOnePutsTheOriginBackAndStops) {
  go->SetActive(true);
  player->set_PlayAnimation(0);
  e.Tick(0.1);
  ASSERT_EQ(renderer->sprite(), frames[1]);
  // Index -1 acts at once, without a tick: it writes back the sprite recorded on waking and clears
  // play. The two ticks after it show that no leftover frame time changes the sprite again.
  player->set_PlayAnimation(-1);
  EXPECT_EQ(renderer->sprite(), origin);
  EXPECT_FALSE(player->play);
  e.Tick(0.1);
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), origin);
  player->set_PlayAnimation(5);  // no such clip: plays nothing, harmlessly
  // An index past the end of the list still sets play, so the flag tells that playing was asked
  // for, not that a clip is there. The renderer keeps the sprite it had.
  EXPECT_TRUE(player->play);
  e.Tick(0.1);
  EXPECT_EQ(renderer->sprite(), origin);
}

// ---- WhiteFlash --------------------------------------------------------------------------------

class FlashTest : public ::testing::Test {
 protected:
  // The flash sits on the parent and the renderer on a child, so the flash has to search below its
  // own object. The renderer gets its own copy of the default material: a restore that fell back
  // to the shared default would then fail the comparison with own.
  void SetUp() override {
    engine::Shader::Register(flatShader);
    go = GameObject::Create("enemy");
    GameObject* body = GameObject::Create("body", go->transform());
    renderer = body->AddComponent<engine::SpriteRenderer>();
    renderer->set_sprite(SolidSprite({200, 20, 20, 255}));
    own = engine::Material::CopyOf(*engine::Material::DefaultSprite());
    renderer->set_sharedMaterial(own);
    flash = go->AddComponent<WhiteFlash>();
    e.Tick(0.01);  // Start finds the renderer below
  }

  // Declared before the engine, so it is constructed first and destroyed after it. SetUp registers
  // it before a flash is asked for, and the flash material is expected to use this very shader
  // object.
  std::shared_ptr<engine::Shader> flatShader = std::make_shared<engine::Shader>(
      "Sprites/Sprite-StaticColor", engine::ShaderKind::StaticColor);
  engine::Engine e;
  GameObject* go = nullptr;
  engine::SpriteRenderer* renderer = nullptr;
  std::shared_ptr<engine::Material> own;
  WhiteFlash* flash = nullptr;
};

// A flash lasts 0.05 s. The second call comes at 0.03 s and the check at 0.06 s: had the second
// call restarted the timer, the renderer would still be white until 0.08 s. The tick to 0.09 s
// shows that the ignored call left nothing behind to run later.
TEST_F(FlashTest, TwoFlashesWithinTheFlashTimeGiveOne) {
  ASSERT_EQ(flash->m_sprite.get(), renderer);
  flash->DoWhiteFlash();
  const auto& white = WhiteFlashMaterial::GetShareMaterial();
  EXPECT_EQ(renderer->sharedMaterial(), white);
  EXPECT_EQ(white->shader(), flatShader) << "the flash material is built on the flat-colour shader";
  EXPECT_TRUE(flash->iswhite);
  e.Tick(0.03);
  flash->DoWhiteFlash();  // ignored: one is running
  e.Tick(0.03);
  EXPECT_EQ(renderer->sharedMaterial(), own) << "0.05 s after the first call, not the second";
  EXPECT_FALSE(flash->iswhite);
  e.Tick(0.03);
  EXPECT_EQ(renderer->sharedMaterial(), own);
  flash->DoWhiteFlash();
  EXPECT_EQ(renderer->sharedMaterial(), white) << "a later flash runs";
}

// Disabling has to put the material back itself, since the timed restore cannot be relied on once
// the component is off. It must also clear iswhite, or DoWhiteFlash would take the old flash as
// still running and ignore the next call.
TEST_F(FlashTest, DisablingAFlashingObjectRestoresItsMaterialAtOnceAndAllowsTheNextFlash) {
  flash->DoWhiteFlash();
  flash->set_enabled(false);
  EXPECT_EQ(renderer->sharedMaterial(), own);
  flash->set_enabled(true);
  EXPECT_FALSE(flash->iswhite);
  flash->DoWhiteFlash();
  EXPECT_EQ(renderer->sharedMaterial(), WhiteFlashMaterial::GetShareMaterial());
  e.Tick(0.06);
  EXPECT_EQ(renderer->sharedMaterial(), own);
}

TEST_F(FlashTest, TheFlashDrawsTheSpritesShapeInWhite) {
  engine::RenderPass pass(e);
  GameObject* cam = GameObject::Create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform()->set_position({0, 0, -10});
  auto* camera = cam->AddComponent<engine::Camera>();
  camera->set_backgroundColor(Color::black());
  camera->set_orthographic(true);
  camera->set_orthographicSize(1);  // 2 units of screen height
  // Transparent on the left half: the flash keeps the shape.
  auto t = std::make_shared<engine::Texture2D>(2, 1);
  t->SetPixel(0, 0, Color(0, 0, 0, 0));
  t->SetPixel(1, 0, Color(0.8f, 0.1f, 0.1f, 1));
  // At one pixel per unit the 2 × 1 texture covers x -1 to 1 around the origin, so the world
  // points -0.5 and 0.5 are the centres of the transparent and the red texel.
  renderer->set_sprite(engine::Sprite::Create(t, engine::Rect(0, 0, 2, 1), {0.5f, 0.5f}, 1));
  const int w = engine::Screen::width(), h = engine::Screen::height();
  engine::Framebuffer fb(w, h);
  // An orthographic size of 1 shows two units over the screen height, so one unit is h / 2 pixels.
  // World y points up and framebuffer rows run down, hence the minus sign for y below.
  const float unit = h / 2.0f;
  auto at = [&](float x, float y) {  // world point
    return fb.GetPixel(static_cast<int>(w / 2.0f + x * unit),
                       static_cast<int>(h / 2.0f - y * unit));
  };
  pass.Draw(fb);
  // The red texel 0.8, 0.1, 0.1 becomes 204, 26, 26, as 25.5 rounds up. This draw before the flash
  // proves that the camera and sample points hit the sprite, so the white found afterwards comes
  // from the flash.
  EXPECT_EQ(at(0.5f, 0), Color32(204, 26, 26, 255));
  EXPECT_EQ(at(-0.5f, 0), Color32(0, 0, 0, 255));
  flash->DoWhiteFlash();
  pass.Draw(fb);
  EXPECT_EQ(at(0.5f, 0), Color32(255, 255, 255, 255));
  EXPECT_EQ(at(-0.5f, 0), Color32(0, 0, 0, 255)) << "only the sprite's shape turns white";
}

// ---- Variants ----------------------------------------------------------------------------------

class VariantsTest : public ::testing::Test {
 protected:
  // Variants finds a property by its name and declared type, so the types are declared before
  // items are run against the image and the mirror.
  void SetUp() override {
    DeclareVisualEffectTypes();
    engine::DeclareEngineTypes();
    root = Box("root", nullptr, 0, 0, 100, 100);
    image = root->AddComponent<engine::UI::Image>();
    mirror = root->AddComponent<Mirror>();
  }
  // Builds an item that refers to its target by handle and does not own it. The value fields keep
  // their defaults: the caller fills the one that matches the property's type.
  std::shared_ptr<VarientItem> Item(engine::Object* target, const char* name) {
    auto item = std::make_shared<VarientItem>();
    item->target = target->handle();
    item->name = name;
    return item;
  }

  engine::Engine e;
  engine::ScopedLogCapture log;
  GameObject* root = nullptr;
  engine::UI::Image* image = nullptr;
  Mirror* mirror = nullptr;
};

// Runs one set whose items cover colour, float, bool, string and object properties, along with a
// property that does not exist, an object of the wrong type and an item without a target.
TEST_F(VariantsTest, ItemsWriteByPropertyTypeAndMissingOrUnfittingOnesAreSkipped) {
  auto* v = root->AddComponent<Variants>();
  v->name = "gold";
  auto color = Item(image, "color");
  color->value_Color = Color(1, 0.8f, 0, 1);
  auto missing = Item(image, "glow");
  auto fill = Item(image, "fillAmount");
  fill->value_float = 0.25f;
  fill->value_double = 0.75;  // a float property takes value_float
  auto wrong = Item(image, "sprite");
  wrong->value_ObjectAsset = std::make_shared<engine::Texture2D>(1, 1);  // not a Sprite
  auto raycast = Item(image, "raycastTarget");
  raycast->value_bool = false;
  auto distance = Item(mirror, "distance");
  distance->value_float = 12;
  auto renamed = Item(root, "name");
  renamed->value_String = "golden";
  auto untargeted = std::make_shared<VarientItem>();
  untargeted->name = "color";
  // The items that must be skipped stand between good ones, so the later writes to raycastTarget,
  // distance and name show that a skipped item does not end the run.
  v->vars = {color, missing, fill, wrong, untargeted, raycast, distance, renamed};
  auto sprite = SolidSprite({1, 2, 3, 255});
  // The image is given a sprite before the run, so writing the texture, or clearing the property
  // because the texture does not fit, would show up in the comparison below.
  image->set_sprite(sprite);

  v->excute();
  EXPECT_EQ(image->color(), Color(1, 0.8f, 0, 1));
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
  EXPECT_FALSE(image->raycastTarget());
  EXPECT_FLOAT_EQ(mirror->distance, 12);
  EXPECT_EQ(root->name(), "golden");
  EXPECT_EQ(image->sprite(), sprite) << "an unfitting object is not written";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Image.glow: no such property"));
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Warning, "Image.sprite: the stored value does not fit"));

  // A fitting object is written; reset clears text and object.
  wrong->value_ObjectAsset = SolidSprite({4, 5, 6, 255});
  v->vars = {wrong};
  v->excute();
  EXPECT_EQ(image->sprite(), wrong->value_ObjectAsset);
  wrong->value_String = "x";
  wrong->reset();
  EXPECT_EQ(wrong->value_ObjectAsset, nullptr);
  EXPECT_TRUE(wrong->value_String.empty());
}

// The declared type picks which stored value is read, and the result is widened: "int" reads
// value_int as int64_t, while "float" reads value_float as a double. 1.5 has an exact float form,
// so the equality holds after widening. An empty result means the item has no value for that type.
TEST_F(VariantsTest, ValueByPropertyTypeFollowsTheDeclaredType) {
  VarientItem item;
  item.value_int = 7;
  item.value_float = 1.5f;
  item.value_double = 2.5;
  engine::FieldInfo f;
  f.kind = engine::FieldKind::Int;
  f.valueType = "int";
  EXPECT_EQ(std::get<int64_t>(*item.getValueByPropertyType(f)), 7);
  f.valueType = "enum";
  EXPECT_FALSE(item.getValueByPropertyType(f)) << "an enum is no 32-bit integer";
  f.kind = engine::FieldKind::Float;
  f.valueType = "double";
  EXPECT_EQ(std::get<double>(*item.getValueByPropertyType(f)), 2.5);
  f.valueType = "float";
  EXPECT_EQ(std::get<double>(*item.getValueByPropertyType(f)), 1.5);
  // valueType still says "float" here, so the empty result shows that the kind is checked too.
  f.kind = engine::FieldKind::StringList;
  EXPECT_FALSE(item.getValueByPropertyType(f));
}

// Each set renames the object it sits on, so the names tell which sets have run. Without the third
// argument, sets on inactive objects run as well; passing false leaves them out. The "Night" set
// shares an object with "night" and would write "wrong-case" if names were compared without regard
// to case.
TEST_F(VariantsTest, ControlRunsTheSetsOfThatNameBelowTheObjectInvisibleOnesWhenAsked) {
  GameObject* shown = GameObject::Create("shown", root->transform());
  GameObject* hidden = GameObject::Create("hidden", root->transform());
  hidden->SetActive(false);
  auto add = [&](GameObject* go, const char* setName, const char* newName) {
    auto* v = go->AddComponent<Variants>();
    v->name = setName;
    v->vars = {Item(go, "name")};
    v->vars[0]->value_String = newName;
  };
  add(shown, "night", "shown-night");
  add(hidden, "night", "hidden-night");
  add(shown, "Night", "wrong-case");
  VariantsControl::excute(root, "night", false);
  EXPECT_EQ(shown->name(), "shown-night");
  EXPECT_EQ(hidden->name(), "hidden");
  VariantsControl::excute(root, "night");
  EXPECT_EQ(hidden->name(), "hidden-night");
  // A null root is accepted; the call just has to return.
  VariantsControl::excute(nullptr, "night");
}

// ---- scene data --------------------------------------------------------------------------------

namespace scene_data {

// A ref can name a component, as 10 and 20 do, or an object, as 2 does. The second variant item
// refers to object 2 before it appears in the text, so references have to be resolved after the
// objects are known.
const char* kPrefab = R"({"objects": [{
  "id": 1, "name": "Badge",
  "rectTransform": {"sizeDelta": [80, 40]},
  "components": [
    {"type": "Image", "id": 10, "fields": {"color": [1, 1, 1, 1]}},
    {"type": "Mirror", "fields": {"distance": 3, "scale": 0.25}},
    {"type": "Variants", "fields": {"name": "gold", "vars": [
      {"name": "color", "target": {"ref": 10}, "value_Color": [1, 0.8, 0, 1]},
      {"name": "name", "target": {"ref": 2}, "value_String": "GoldLabel"}
    ]}},
    {"type": "RendererShadowToggle", "fields": {"castShadows": true}}
  ],
  "children": [{"id": 2, "name": "Label", "components": [
    {"type": "SpriteRenderer", "id": 20, "fields": {"flipX": true, "sortingOrder": 3}},
    {"type": "AnimationClip2DPlay", "fields": {"spriteRenderer": {"ref": 20}, "nowPlayAnimation": -1}},
    {"type": "WhiteFlash"},
    {"type": "RandomSpeedCollect"},
    {"type": "RandomRangeCollect"}
  ]}]
}]})";

TEST(EffectsSceneDataTest, ComponentsComeFromSceneDataAndVariantTargetsFollowACopy) {
  engine::Engine e;
  DeclareCollectTypes();
  DeclareVisualEffectTypes();
  std::string error;
  const std::string text = kPrefab;
  // The span only views the bytes of text, which is why the string is kept in a named variable and
  // not made inside the call.
  auto data =
      engine::ReadSceneData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                            "badge.prefab", &error);
  ASSERT_TRUE(data) << error;
  auto roots = engine::BuildSceneData(*data);
  ASSERT_EQ(roots.size(), 1u);
  GameObject* badge = roots[0];
  GameObject* label = badge->transform()->GetChild(0)->gameObject();
  auto* mirror = badge->GetComponent<Mirror>();
  ASSERT_NE(mirror, nullptr);
  EXPECT_FLOAT_EQ(mirror->distance, 3);
  EXPECT_FLOAT_EQ(mirror->scale, 0.25f);
  EXPECT_TRUE(badge->GetComponent<RendererShadowToggle>()->castShadows);
  auto* renderer = label->GetComponent<engine::SpriteRenderer>();
  EXPECT_TRUE(renderer->flipX());
  EXPECT_EQ(renderer->sortingOrder(), 3);
  auto* player = label->GetComponent<AnimationClip2DPlay>();
  EXPECT_EQ(player->spriteRenderer.get(), renderer);
  EXPECT_FALSE(player->play) << "woken with PlayAnimation = -1";
  EXPECT_NE(label->GetComponent<WhiteFlash>(), nullptr);
  EXPECT_NE(label->GetComponent<RandomSpeedCollect>(), nullptr);

  // Copying has to turn references inside the badge into references inside the copy. If the copied
  // items still pointed at the first badge, running "gold" on the copy would recolour and rename
  // the original, which the checks on badge and label would catch.
  GameObject* copy = engine::Instantiate(badge);
  GameObject* copyLabel = copy->transform()->GetChild(0)->gameObject();
  VariantsControl::excute(copy, "gold");
  EXPECT_EQ(copy->GetComponent<engine::UI::Image>()->color(), Color(1, 0.8f, 0, 1));
  EXPECT_EQ(copyLabel->name(), "GoldLabel");
  EXPECT_EQ(badge->GetComponent<engine::UI::Image>()->color(), Color::white())
      << "the copy's items point into the copy";
  EXPECT_EQ(label->name(), "Label");

  // Both spellings are 12 characters long, and the field occurs once in the text, in the second
  // item, so the error path must read vars[1]. An unknown field makes the whole read fail rather
  // than being dropped.
  const std::string bad =
      std::string(kPrefab).replace(std::string(kPrefab).find("value_String"), 12, "value_Strong");
  EXPECT_FALSE(engine::ReadSceneData(
      std::span(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()), "bad.prefab", &error));
  EXPECT_NE(
      error.find("Variants.vars[1].value_Strong: unknown field (did you mean \"value_String\"?)"),
      std::string::npos)
      << error;
}

}  // namespace scene_data

}  // namespace
