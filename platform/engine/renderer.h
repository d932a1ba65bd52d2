// World renderers and their visibility. A renderer covers world bounds; after each frame's late
// update the visibility pass tests every enabled renderer against every enabled camera, and a
// renderer that starts or stops being seen by any of them sends OnBecameVisible /
// OnBecameInvisible (VisibilityReceiver) to its object. A renderer starts unseen.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/camera.h"
#include "platform/engine/color.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/math.h"

namespace engine {

class Renderer : public Behaviour {
 public:
  ~Renderer() override;
  // World-space bounds.
  virtual Bounds bounds() const = 0;
  bool isVisible() const { return visible_; }
  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int o) { sortingOrder_ = o; }

 protected:
  Renderer() = default;
  Renderer(const Renderer& o) : Behaviour(o), sortingOrder_(o.sortingOrder_) {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class VisibilitySystem;
  bool visible_ = false;
  int sortingOrder_ = 0;
};

// A sprite of `size` world units (scaled by the transform), centred on its object.
class SpriteRenderer final : public Renderer {
 public:
  std::string_view TypeName() const override { return "SpriteRenderer"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  Bounds bounds() const override;
  Vector2 size() const { return size_; }
  void set_size(Vector2 s) { size_ = s; }
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }

 private:
  Vector2 size_{1, 1};
  Color color_ = Color::white();
};

// A mesh stands in as its local bounds, placed by the transform.
class MeshRenderer final : public Renderer {
 public:
  std::string_view TypeName() const override { return "MeshRenderer"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  Bounds bounds() const override;
  Bounds localBounds() const { return localBounds_; }
  void set_localBounds(Bounds b) { localBounds_ = b; }

 private:
  Bounds localBounds_{Vector3{0, 0, 0}, Vector3{1, 1, 1}};
};

class VisibilitySystem final : public EngineSubsystem {
 public:
  explicit VisibilitySystem(Engine& engine);
  ~VisibilitySystem() override;
  static VisibilitySystem* Current();
  void Add(Renderer* r);
  void Remove(Renderer* r);
  // Tests every renderer now (the Render phase calls it).
  void Update();
  // Every enabled renderer, in the order they were enabled.
  const std::vector<Renderer*>& renderers() const { return renderers_; }

 private:
  Engine* engine_;
  int hook_ = 0;
  std::vector<Renderer*> renderers_;
};

}  // namespace engine
