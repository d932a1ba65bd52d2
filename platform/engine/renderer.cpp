/*
 * Tracks which enabled renderers lie in an enabled view rectangle and reports changes to their
 * objects. Renderers join the system's list on enable and leave it on disable or destruction. Each
 * Render phase compares their world boxes with the views, updates visible_, and only then notifies
 * receivers.
 */
#include "platform/engine/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/transform.h"
#include "platform/engine/view_rect.h"

namespace engine {

namespace {
// Transforms all eight corners because a rotated box can have its extreme at any of them. The
// result is axis-aligned, so it may be larger than the turned shape itself.
Bounds Place(const Transform* t, Bounds local) {
  // The box of the eight transformed corners.
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < 8; ++i) {
    const Vector3 half = local.extents;
    const Vector3 corner = local.center + Vector3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                                                  i & 4 ? half.z : -half.z};
    const Vector3 w = t->TransformPoint(corner);
    lo = Vector3::Min(lo, w);
    hi = Vector3::Max(hi, w);
  }
  return Bounds((lo + hi) * 0.5f, hi - lo);
}
}  // namespace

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
    // Set before sending, so receivers already read the renderer as unseen.
    visible_ = false;
    SendToReceivers<VisibilityReceiver>(gameObject(), [](VisibilityReceiver& r) { r.OnBecameInvisible(); });
  }
}

Bounds SpriteRenderer::bounds() const { return Place(transform(), Bounds({0, 0, 0}, {size_.x, size_.y, 0})); }
Bounds MeshRenderer::bounds() const { return Place(transform(), localBounds_); }

VisibilitySystem::VisibilitySystem(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Render, [this] { Update(); });
}
VisibilitySystem::~VisibilitySystem() { engine_->RemoveHook(hook_); }
VisibilitySystem* VisibilitySystem::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<VisibilitySystem>() : nullptr;
}
void VisibilitySystem::Add(Renderer* r) {
  // A second entry would make Update test the same renderer twice a frame.
  if (std::find(renderers_.begin(), renderers_.end(), r) == renderers_.end()) renderers_.push_back(r);
}
void VisibilitySystem::Remove(Renderer* r) { std::erase(renderers_, r); }

void VisibilitySystem::Update() {
  std::vector<ObjectHandle> changed;
  for (Renderer* r : renderers_) {
    const Bounds b = r->bounds();
    bool seen = false;
    for (ViewRect* v : ViewRect::Enabled()) {
      const Rect view = v->worldRect();
      // Only a box lying wholly at smaller z than the view is ruled out; one that straddles the
      // view's z still counts.
      const bool inFront = b.max().z >= v->transform()->position().z;
      // Touching edges count as seen: a box from x 5 to 7 meets a view ending at 5.
      if (inFront && b.max().x >= view.xMin() && b.min().x <= view.xMax() && b.max().y >= view.yMin() &&
          b.min().y <= view.yMax()) {
        seen = true;
        break;
      }
    }
    if (seen == r->visible_) continue;
    r->visible_ = seen;
    changed.push_back(r->handle());
  }
  // Receivers may destroy renderers; the list above is done before any of them runs.
  for (ObjectHandle h : changed) {
    // Null when an earlier receiver destroyed this renderer.
    auto* r = Object::ResolveAs<Renderer>(h);
    if (!r) continue;
    const bool seen = r->visible_;
    SendToReceivers<VisibilityReceiver>(r->gameObject(), [seen](VisibilityReceiver& v) {
      if (seen) v.OnBecameVisible();
      else v.OnBecameInvisible();
    });
  }
}

}  // namespace engine
