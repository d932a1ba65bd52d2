#include "platform/engine/render.h"

#include <algorithm>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui_canvas.h"
#include "platform/engine/ui_graphic.h"

namespace engine {

RenderPass::RenderPass(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Render, [this] { Draw(Screen::framebuffer()); });
}

RenderPass::~RenderPass() {
  if (Engine::Current() == engine_) engine_->RemoveHook(hook_);
}

void RenderPass::Draw(Framebuffer& target) {
  target.Clear();
  drawn_ = 0;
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
  std::sort(canvases.begin(), canvases.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
  });
  for (const Entry& e : canvases) DrawTree(e.canvas->gameObject(), target, true);
}

void RenderPass::DrawTree(const GameObject* object, Framebuffer& target, bool root) {
  if (!object || !object->activeInHierarchy()) return;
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
