/*
 * Paints a frame into the framebuffer from a hook on the engine's Render phase: sprites first,
 * then canvases over them. Sprites come from the visibility system and are filled as flat
 * rectangles in their own colour, placed by the main camera. Canvases that draw on their own are
 * sorted, and each one's object tree is walked parent first, so children land over their parents.
 * drawn_ restarts with each frame and counts the sprites and graphics painted.
 */
#include "platform/engine/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/camera.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/renderer.h"
#include "platform/engine/screen.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/ui_canvas.h"
#include "platform/engine/ui_graphic.h"

namespace engine {

RenderPass::RenderPass(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Render, [this] { Draw(Screen::framebuffer()); });
}

RenderPass::~RenderPass() {
  // Only the pointer is compared, so an engine that is no longer the current one is not
  // dereferenced here.
  if (Engine::Current() == engine_) engine_->RemoveHook(hook_);
}

void RenderPass::Draw(Framebuffer& target) {
  target.Clear();
  drawn_ = 0;
  DrawWorld(target);
  struct Entry {
    int order;
    size_t sequence;
    const UI::Canvas* canvas;
  };
  std::vector<Entry> canvases;
  const auto& enabled = UI::Canvas::Enabled();
  for (size_t i = 0; i < enabled.size(); ++i) {
    if (enabled[i]->drawsOnItsOwn()) canvases.push_back({enabled[i]->sortingOrder(), i, enabled[i]});
  }
  // std::sort may reorder equal elements, so the index in the enabled list breaks ties and keeps
  // canvases of equal order from swapping between frames.
  std::sort(canvases.begin(), canvases.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
  });
  for (const Entry& e : canvases) DrawTree(e.canvas->gameObject(), target, true);
}

void RenderPass::DrawWorld(Framebuffer& target) {
  const VisibilitySystem* visibility = engine_->FindSubsystem<VisibilitySystem>();
  const Camera* camera = Camera::main();
  if (!visibility || !camera) return;
  std::vector<const SpriteRenderer*> sprites;
  for (const Renderer* r : visibility->renderers()) {
    if (auto* sprite = dynamic_cast<const SpriteRenderer*>(r); sprite && sprite->isActiveAndEnabled())
      sprites.push_back(sprite);
  }
  std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
    return a->sortingOrder() < b->sortingOrder();
  });
  for (const SpriteRenderer* sprite : sprites) {
    const Bounds b = sprite->bounds();
    const Vector3 lo = camera->WorldToScreenPoint(b.min());
    const Vector3 hi = camera->WorldToScreenPoint(b.max());
    if (lo.z < 0 && hi.z < 0) continue;  // behind the camera
    // Screen points have their origin at the bottom-left; framebuffer rows go down.
    const int x0 = static_cast<int>(std::lround(std::min(lo.x, hi.x)));
    const int x1 = static_cast<int>(std::lround(std::max(lo.x, hi.x)));
    // The flip exchanges the ends: at a height of 600, screen y 400 to 500 becomes rows 100 to
    // 200.
    const int y0 = target.height() - static_cast<int>(std::lround(std::max(lo.y, hi.y)));
    const int y1 = target.height() - static_cast<int>(std::lround(std::min(lo.y, hi.y)));
    if (x1 <= x0 || y1 <= y0) continue;
    target.FillRect(x0, y0, x1 - x0, y1 - y0, ToColor32(sprite->color()));
    ++drawn_;
  }
}

void RenderPass::DrawTree(const GameObject* object, Framebuffer& target, bool root) {
  if (!object || !object->activeInHierarchy()) return;
  // Draw passes root = true for the canvas it starts from; without that, a canvas overriding its
  // sorting would return here and not be drawn at all.
  if (!root) {
    // A nested canvas drawing at its own order is drawn from the top-level list instead.
    if (auto* canvas = object->GetComponent<UI::Canvas>();
        canvas && canvas->isActiveAndEnabled() && canvas->overrideSorting())
      return;
  }
  for (const auto& c : object->components()) {
    auto* graphic = dynamic_cast<UI::Graphic*>(c.get());
    if (!graphic || c->IsDestroyed() || !graphic->isActiveAndEnabled()) continue;
    graphic->Rebuild();
    graphic->Draw(target);
    ++drawn_;
  }
  Transform* t = object->transform();
  for (int i = 0; i < t->childCount(); ++i) {
    if (Transform* child = t->GetChild(i)) DrawTree(child->gameObject(), target, false);
  }
}

}  // namespace engine
