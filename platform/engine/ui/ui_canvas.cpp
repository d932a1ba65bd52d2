/*
 * Tracks the enabled canvases and answers which canvas an object draws in and which one decides
 * its order. OnEnable and OnDisable maintain one shared list that Enabled exposes to callers,
 * while the parent queries climb the transform tree anew on each call, so reparenting or disabling
 * a canvas needs no cache update.
 */
#include "platform/engine/ui/ui_canvas.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/ui/ui_canvas_scaler.h"
#include "platform/engine/ui/ui_graphic.h"

namespace engine {
namespace UI {

namespace {
std::vector<Canvas*>& EnabledList() {
  static std::vector<Canvas*> list;
  return list;
}
}  // namespace

Canvas::~Canvas() {
  // The list holds raw pointers, so a canvas must leave it before its memory goes; removing one
  // already gone does nothing.
  OnDisable();
}

const std::vector<Canvas*>& Canvas::Enabled() {
  return EnabledList();
}

void Canvas::OnEnable() {
  auto& list = EnabledList();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::OnDisable() {
  auto& list = EnabledList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Canvas* Canvas::Of(const GameObject* object) {
  for (Transform* t = object ? object->transform() : nullptr; t; t = t->parent()) {
    if (auto* canvas = t->gameObject()->GetComponent<Canvas>();
        canvas && canvas->isActiveAndEnabled())
      return canvas;
  }
  return nullptr;
}

void Canvas::WarnRootsNotFittedToScreen() {
  if (!Log::DevelopmentWarnings()) return;
  static auto* warned = new std::set<uint64_t>();  // slot and generation
  for (Canvas* c : EnabledList()) {
    if (c->renderMode_ == RenderMode::WorldSpace || c->transform()->parent()) continue;
    if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled())
      continue;
    Rect r;
    if (!ScreenRectOf(c->gameObject(), &r)) continue;
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (std::fabs(r.x) < 0.5f && std::fabs(r.y) < 0.5f && std::fabs(r.width - w) < 0.5f &&
        std::fabs(r.height - h) < 0.5f)
      continue;
    const ObjectHandle handle = c->handle();
    // Slot 3 with generation 2 gives 3 x 2^32 + 2; the same slot with another generation is
    // another key and can warn again.
    if (!warned->insert(uint64_t{handle.slot} << 32 | handle.generation).second) continue;
    auto n = [](float v) { return std::to_string(std::lround(v)); };
    Log::Warning("UI: the root Canvas '" + c->gameObject()->name() + "' covers " + n(r.width) +
                 " x " + n(r.height) + " at (" + n(r.x) + ", " + n(r.y) + ") of the " + n(w) +
                 " x " + n(h) + " screen; a CanvasScaler on it fits it to the screen");
  }
}

Canvas* Canvas::parentCanvas() const {
  // Starts one level up, as Of also accepts a canvas on the object it is given.
  Transform* above = transform() ? transform()->parent() : nullptr;
  return above ? Of(above->gameObject()) : nullptr;
}

bool Canvas::drawsOnItsOwn() const {
  return overrideSorting_ || !parentCanvas();
}

// The climb ends at the latest at the outermost enabled canvas, which has no parent canvas. Under
// a root at order 5, a nested canvas set to 9 sorts at 5, or at 9 once it overrides.
const Canvas* Canvas::sortingCanvas() const {
  const Canvas* c = this;
  while (!c->drawsOnItsOwn()) c = c->parentCanvas();
  return c;
}

int Canvas::sortingOrder() const {
  const Canvas* c = sortingCanvas();
  return c->sortingOrder_;
}

}  // namespace UI
}  // namespace engine
