#include "platform/engine/render/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/graphics/raster.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/render/profiler_overlay.h"
#include "platform/engine/render/renderer.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_graphic.h"

namespace engine {

RenderPass::RenderPass(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::Render, [this] { Draw(Screen::framebuffer()); });
}

RenderPass::~RenderPass() {
  if (Engine::Current() == engine_) engine_->RemoveHook(hook_);
}

// Each enabled camera, lowest depth first, paints its rectangle as its clear flags say; with no
// camera, or where none paints, the screen keeps the framebuffer's clear colour.
void RenderPass::ClearThroughCameras(Framebuffer& target) {
  const std::vector<Camera*> cameras = Camera::allCameras();
  auto paints = [](const Camera* c) {
    return c->clearFlags() == CameraClearFlags::Skybox ||
           c->clearFlags() == CameraClearFlags::SolidColor;
  };
  auto colourOf = [](const Camera* c) {
    Color32 colour = ToColor32(c->backgroundColor());
    colour.a = 255;  // the screen itself is opaque
    return colour;
  };
  size_t i = 0;
  // A camera over the whole screen clears it at the cost of one (lazy) clear.
  if (!cameras.empty() && paints(cameras[0]) && cameras[0]->rect() == Rect(0, 0, 1, 1)) {
    target.Clear(colourOf(cameras[0]));
    i = 1;
  } else {
    target.Clear();
  }
  for (; i < cameras.size(); ++i) {
    if (!paints(cameras[i])) continue;
    const Rect r = cameras[i]->pixelRect();
    const int x0 = static_cast<int>(std::lround(r.xMin())),
              x1 = static_cast<int>(std::lround(r.xMax()));
    const int y0 = static_cast<int>(std::lround(r.yMin())),
              y1 = static_cast<int>(std::lround(r.yMax()));
    // Screen rectangles rise from the bottom; framebuffer rows go down.
    target.FillRect(x0, target.height() - y1, x1 - x0, y1 - y0, colourOf(cameras[i]));
  }
}

void RenderPass::Draw(Framebuffer& target) {
  APPHOST_PROFILE_SCOPE("RenderPass.Draw");
  UI::Graphic::WarnGraphicsWithoutCanvas();
  UI::Canvas::WarnRootsNotFittedToScreen();
  ClearThroughCameras(target);
  drawn_ = 0;
  struct Entry {
    int order;
    size_t sequence;
    const UI::Canvas* canvas;
  };
  std::vector<Entry> canvases;
  const auto& enabled = UI::Canvas::Enabled();
  for (size_t i = 0; i < enabled.size(); ++i) {
    if (enabled[i]->drawsOnItsOwn())
      canvases.push_back({enabled[i]->sortingOrder(), i, enabled[i]});
  }
  std::sort(canvases.begin(), canvases.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
  });
  // Every graphic is rebuilt, in drawing order, whether or not it shows: scripts read the
  // meshes and layouts a rebuild makes.
  std::vector<UI::Graphic*>& graphics = graphics_;  // kept between frames: no allocation each
  graphics.clear();
  for (const Entry& e : canvases) CollectTree(e.canvas->gameObject(), true, graphics);
  // What lies under the last graphic to cover the screen opaquely (a loading screen, say) is
  // never seen: the drawing starts there.
  size_t first = graphics.size();
  while (first > 0 && !graphics[first - 1]->CoversOpaquely(target)) --first;
  if (first == 0)
    DrawWorld(target);
  else
    --first;
  for (size_t i = first; i < graphics.size(); ++i) {
    graphics[i]->Draw(target);
    ++drawn_;
  }
  if (overlay_) overlay_->Draw(target);
}

void RenderPass::DrawWorld(Framebuffer& target) {
  const VisibilitySystem* visibility = engine_->FindSubsystem<VisibilitySystem>();
  const Camera* camera = Camera::main();
  if (visibility && !camera && Log::DevelopmentWarnings() && !warnedNoMainCamera_) {
    for (const Renderer* r : visibility->renderers()) {
      if (!dynamic_cast<const SpriteRenderer*>(r) || !r->isActiveAndEnabled()) continue;
      // Scene objects are drawn through the camera tagged "MainCamera"; one without the tag
      // draws its background only.
      warnedNoMainCamera_ = true;
      Log::Warning(
          "Render: no enabled camera is tagged \"MainCamera\", so sprite renderers "
          "such as '" +
          r->gameObject()->name() + "' are not drawn; tag the scene's camera MainCamera");
      break;
    }
  }
  if (!visibility || !camera) return;
  std::vector<const SpriteRenderer*> sprites;
  const int mask = camera->cullingMask();
  for (const Renderer* r : visibility->renderers()) {
    if (auto* sprite = dynamic_cast<const SpriteRenderer*>(r);
        sprite && sprite->isActiveAndEnabled() &&
        (mask & (1 << (sprite->gameObject()->layer() & 31))))
      sprites.push_back(sprite);
  }
  std::stable_sort(sprites.begin(), sprites.end(),
                   [](const SpriteRenderer* a, const SpriteRenderer* b) {
                     return a->sortingOrder() < b->sortingOrder();
                   });
  for (const SpriteRenderer* sprite : sprites) {
    DrawSprite(*camera, *sprite, target);
    ++drawn_;
  }
}

void RenderPass::DrawSprite(const Camera& camera, const SpriteRenderer& renderer,
                            Framebuffer& target) {
  Vector3 corners[4];
  Vector2 texels[4];
  renderer.LocalQuad(corners, texels);
  const std::shared_ptr<Sprite>& sprite = renderer.sprite();
  const Texture2D* texture = sprite ? sprite->boundTexture().get() : nullptr;
  if (sprite && !texture) return;  // a late-bound sprite still waiting for its atlas
  const Material& material = *renderer.sharedMaterial();
  const Color tint = renderer.color();
  const Color m = material.color();
  RasterMode mode = RasterMode::Flat;
  Color color = tint * m;
  if (texture) {
    if (material.shader()->kind() == ShaderKind::StaticColor) {
      mode = RasterMode::TextureShape;
      color = Color(m.r, m.g, m.b, m.a * tint.a);
    } else {
      mode = RasterMode::Textured;
    }
  }
  RasterVertex v[4];
  for (int i = 0; i < 4; ++i) {
    const Vector3 s = camera.WorldToScreenPoint(renderer.transform()->TransformPoint(corners[i]));
    if (s.z < 0) return;  // behind the camera
    // Screen points have their origin at the bottom-left; framebuffer rows go down.
    v[i] = {s.x, target.height() - s.y, texels[i].x, texels[i].y, color};
  }
  DrawTriangle(target, v[0], v[1], v[2], texture, mode);
  DrawTriangle(target, v[2], v[3], v[0], texture, mode);
}

void RenderPass::CollectTree(const GameObject* object, bool root, std::vector<UI::Graphic*>& out) {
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
    out.push_back(graphic);
  }
  Transform* t = object->transform();
  for (int i = 0; i < t->childCount(); ++i) {
    if (Transform* child = t->GetChild(i)) CollectTree(child->gameObject(), false, out);
  }
}

}  // namespace engine
