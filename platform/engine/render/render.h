// The render pass: once per frame, at the Render phase, it clears the screen's framebuffer,
// draws the world's sprite renderers as the main camera sees them (ascending sorting order, ties
// in the order they were enabled; each its sprite's texture through its material), then
// draws the canvases in ascending sorting order (ties in the order they were enabled), each
// canvas's graphics in hierarchy order (parents before children, siblings in order), so later
// ones cover earlier ones. A nested canvas that overrides the sorting is drawn at its own order
// instead of inside its parent. Dirty graphics are rebuilt, in that order, before any is drawn;
// what lies under a graphic that covers the whole screen opaquely is not drawn.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine/graphics/framebuffer.h"

namespace engine {

class Camera;
class Engine;
class GameObject;
class SpriteRenderer;
namespace UI {
class Graphic;
}

class RenderPass {
 public:
  explicit RenderPass(Engine& engine);
  ~RenderPass();
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;

  // Draws one frame into the target; the frame hook calls it with the screen's framebuffer.
  void Draw(Framebuffer& target);
  // Graphics drawn by the last Draw, for tests and diagnostics.
  size_t graphicsDrawn() const { return drawn_; }
  // Drawn over everything else at the end of each frame while it is shown (null: none).
  void SetOverlay(const class ProfilerOverlay* overlay) { overlay_ = overlay; }

 private:
  // The graphics under object in drawing order, each rebuilt on the way.
  void CollectTree(const GameObject* object, bool root, std::vector<UI::Graphic*>& out);
  void ClearThroughCameras(Framebuffer& target);
  void DrawWorld(Framebuffer& target);
  void DrawSprite(const Camera& camera, const SpriteRenderer& renderer, Framebuffer& target);

  Engine* engine_;
  int hook_ = 0;
  size_t drawn_ = 0;
  const class ProfilerOverlay* overlay_ = nullptr;
  std::vector<UI::Graphic*> graphics_;  // this frame's, in drawing order
  bool warnedNoMainCamera_ = false;     // development runs say once why sprites do not show
};

}  // namespace engine
