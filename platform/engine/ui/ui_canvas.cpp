#include "platform/engine/ui/ui_canvas.h"

#include <algorithm>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"

namespace engine {
namespace UI {

namespace {
std::vector<Canvas*>& EnabledList() {
  static std::vector<Canvas*> list;
  return list;
}
}  // namespace

Canvas::~Canvas() { OnDisable(); }

const std::vector<Canvas*>& Canvas::Enabled() { return EnabledList(); }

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

Canvas* Canvas::parentCanvas() const {
  Transform* above = transform() ? transform()->parent() : nullptr;
  return above ? Of(above->gameObject()) : nullptr;
}

bool Canvas::drawsOnItsOwn() const { return overrideSorting_ || !parentCanvas(); }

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
