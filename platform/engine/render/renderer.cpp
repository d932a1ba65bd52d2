/*
 * Works out which enabled renderers the cameras see and tells their objects when that changes.
 * Enabling a renderer puts it on the visibility system's list; disabling or destroying it takes it
 * off. The system's Render hook asks each listed renderer for its world box, tests that box
 * against the cameras and keeps the answer in visible_. Messages go out in a second loop, after
 * all the tests, and only for answers that changed.
 */
#include "platform/engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/base/profiler.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/camera.h"

namespace engine {

namespace {
// A rotation can make any corner the outermost one, so all eight are transformed. The huge
// starting values let the first corner set both lo and hi. Bounds takes a centre and a full size:
// lo 1 and hi 5 on an axis give centre 3 and size 4.
Bounds Place(const Transform* t, Bounds local) {
  // The box of the eight transformed corners.
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < 8; ++i) {
    const Vector3 half = local.extents;
    // The bits of i choose the signs: i = 5 (binary 101) gives +x, -y, +z.
    const Vector3 corner =
        local.center +
        Vector3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
    const Vector3 w = t->TransformPoint(corner);
    lo = Vector3::Min(lo, w);
    hi = Vector3::Max(hi, w);
  }
  return Bounds((lo + hi) * 0.5f, hi - lo);
}
// Whether the box is in the camera's view volume: the corners' viewport box overlaps the
// viewport between the clip planes. A box that reaches behind the camera counts by its corners
// in front.
bool SeenBy(const Camera& camera, const Bounds& b, int layer) {
  // Layer 5 is tested by bit 5 of the mask. The & 31 keeps the shift in range, so layer 33 would
  // use bit 1.
  if (!((camera.cullingMask() >> (layer & 31)) & 1)) return false;
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
  bool anyInFront = false;
  for (int i = 0; i < 8; ++i) {
    const Vector3 c{i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y,
                    i & 4 ? b.max().z : b.min().z};
    const Vector3 v = camera.WorldToViewportPoint(c);
    z0 = std::min(z0, v.z);
    z1 = std::max(z1, v.z);
    // A corner at or behind the camera has no usable projected position, so it stays out of the
    // x/y box; its depth has already widened z0..z1.
    if (v.z <= 0) continue;
    anyInFront = true;
    x0 = std::min(x0, v.x);
    x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
  }
  // Depth rejects a box only when all of it lies outside the clip planes: with the near plane at
  // 0.1, depths 0.05 to 2 still pass.
  if (!anyInFront || z1 < camera.nearClipPlane() || z0 > camera.farClipPlane()) return false;
  return x1 >= 0 && x0 <= 1 && y1 >= 0 && y0 <= 1;
}

}  // namespace

// The system's list holds raw pointers, so a destroyed renderer left in it would be used by the
// next Update.
Renderer::~Renderer() {
  if (Engine* e = Engine::Current())
    if (auto* v = e->FindSubsystem<VisibilitySystem>()) v->Remove(this);
}
void Renderer::OnEnable() {
  if (auto* v = VisibilitySystem::Current()) v->Add(this);
}
void Renderer::OnDisable() {
  if (Engine* e = Engine::Current())
    if (auto* v = e->FindSubsystem<VisibilitySystem>()) v->Remove(this);
  // A renderer that stops rendering is no longer seen.
  if (visible_) {
    // Cleared before the message, so a receiver that asks isVisible() already gets false, and a
    // later enable starts from unseen.
    visible_ = false;
    SendToReceivers<VisibilityReceiver>(gameObject(),
                                        [](VisibilityReceiver& r) { r.OnBecameInvisible(); });
  }
}

void SpriteRenderer::set_sprite(std::shared_ptr<Sprite> sprite) {
  sprite_ = std::move(sprite);
  if (sprite_) sprite_->Resolve();
}

void SpriteRenderer::set_sharedMaterial(std::shared_ptr<Material> m) {
  // material_ must not become null, since material() dereferences it. Clearing the flag below
  // makes the next material() call copy again instead of handing out the shared object.
  material_ = m ? std::move(m) : Material::DefaultSprite();
  ownMaterial_ = false;
}

const std::shared_ptr<Material>& SpriteRenderer::material() {
  // A cloned renderer starts with the flag false, so it makes its own copy here even when the
  // original already had one.
  if (!ownMaterial_) {
    material_ = Material::CopyOf(*material_);
    material_->set_name(material_->name() + " (Instance)");
    ownMaterial_ = true;
  }
  return material_;
}

// For a 64 x 32 pixel rect at 32 pixels per unit with pivot (0.25, 0), the quad is 2 x 1 units, x
// from -0.5 to 1.5 and y from 0 to 1. With flipX, x0 becomes 0.5 and x1 -1.5, while the texels
// keep their order, which mirrors the picture.
void SpriteRenderer::LocalQuad(Vector3 corners[4], Vector2 texels[4]) const {
  float left, bottom, width, height;
  Rect r;
  if (sprite_) {
    r = sprite_->rect();
    const float ppu = sprite_->pixelsPerUnit();
    width = r.width / ppu;
    height = r.height / ppu;
    left = -sprite_->normalizedPivot().x * width;
    bottom = -sprite_->normalizedPivot().y * height;
  } else {
    width = size_.x;
    height = size_.y;
    left = -width / 2;
    bottom = -height / 2;
  }
  float x0 = left, x1 = left + width, y0 = bottom, y1 = bottom + height;
  // Mirroring about the pivot moves the corners; the texels stay with their corners' old places.
  if (flipX_) {
    x0 = -x0;
    x1 = -x1;
  }
  if (flipY_) {
    y0 = -y0;
    y1 = -y1;
  }
  corners[0] = {x0, y0, 0};
  corners[1] = {x0, y1, 0};
  corners[2] = {x1, y1, 0};
  corners[3] = {x1, y0, 0};
  texels[0] = {r.x, r.y};
  texels[1] = {r.x, r.y + r.height};
  texels[2] = {r.x + r.width, r.y + r.height};
  texels[3] = {r.x + r.width, r.y};
}

Bounds SpriteRenderer::bounds() const {
  Vector3 c[4];
  Vector2 t[4];
  LocalQuad(c, t);
  // After a flip, corner 0 can hold the larger x or y; sorting the opposite corners keeps the size
  // from going negative.
  const Vector3 lo = Vector3::Min(c[0], c[2]), hi = Vector3::Max(c[0], c[2]);
  return Place(transform(), Bounds((lo + hi) * 0.5f, hi - lo));
}

void SpriteRenderer::DeclareFields(FieldDeclaration<SpriteRenderer>& d) {
  d.Asset<Sprite>("sprite", "Sprite", &SpriteRenderer::sprite, &SpriteRenderer::set_sprite)
      .Value("color", &SpriteRenderer::color, &SpriteRenderer::set_color)
      .Value("flipX", &SpriteRenderer::flipX, &SpriteRenderer::set_flipX)
      .Value("flipY", &SpriteRenderer::flipY, &SpriteRenderer::set_flipY)
      .Value("size", &SpriteRenderer::size, &SpriteRenderer::set_size)
      .Value("sortingOrder", &SpriteRenderer::sortingOrder, &SpriteRenderer::set_sortingOrder)
      .Asset<Material>("sharedMaterial", "Material", &SpriteRenderer::sharedMaterial,
                       &SpriteRenderer::set_sharedMaterial);
}
Bounds MeshRenderer::bounds() const {
  return Place(transform(), localBounds_);
}

VisibilitySystem::VisibilitySystem(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Render, [this] { Update(); });
}
VisibilitySystem::~VisibilitySystem() {
  engine_->RemoveHook(hook_);
}
VisibilitySystem* VisibilitySystem::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<VisibilitySystem>() : nullptr;
}
void VisibilitySystem::Add(Renderer* r) {
  if (std::find(renderers_.begin(), renderers_.end(), r) == renderers_.end())
    renderers_.push_back(r);
}
void VisibilitySystem::Remove(Renderer* r) {
  std::erase(renderers_, r);
}

void VisibilitySystem::Update() {
  APPHOST_PROFILE_SCOPE("Visibility");
  const std::vector<Camera*> cameras = Camera::allCameras();
  std::vector<ObjectHandle> changed;
  for (Renderer* r : renderers_) {
    const Bounds b = r->bounds();
    bool seen = false;
    for (Camera* camera : cameras) {
      // One camera is enough, so passing from one camera's view into another's between two updates
      // sends nothing.
      if (SeenBy(*camera, b, r->gameObject()->layer())) {
        seen = true;
        break;
      }
    }
    if (seen == r->visible_) continue;
    r->visible_ = seen;
    // Handles are kept instead of pointers so that the second loop can detect a renderer destroyed
    // by an earlier receiver and skip it.
    changed.push_back(r->handle());
  }
  // Receivers may destroy renderers; the list above is done before any of them runs.
  for (ObjectHandle h : changed) {
    auto* r = Object::ResolveAs<Renderer>(h);
    if (!r) continue;
    const bool seen = r->visible_;
    SendToReceivers<VisibilityReceiver>(r->gameObject(), [seen](VisibilityReceiver& v) {
      if (seen)
        v.OnBecameVisible();
      else
        v.OnBecameInvisible();
    });
  }
}

}  // namespace engine
