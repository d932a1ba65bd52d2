// World renderers and their visibility. A renderer covers world bounds; after each frame's late
// update the visibility pass tests every enabled renderer against every enabled camera, and a
// renderer that starts or stops being seen by any of them sends OnBecameVisible /
// OnBecameInvisible (VisibilityReceiver) to its object. A renderer starts unseen.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/graphics/material.h"
#include "platform/engine/graphics/sprite.h"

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

// A sprite drawn in the world: the sprite's rectangle of its texture, `pixelsPerUnit` texture
// pixels to a world unit, placed so the sprite's pivot sits on the object's origin, scaled and
// turned by the transform. flipX / flipY mirror it about the pivot. It is drawn with its
// material's shader, tinted by `color`. Without a sprite it is a plain rectangle of `size` world
// units in its colour, centred on the object.
class SpriteRenderer final : public Renderer {
 public:
  SpriteRenderer() = default;
  // A copy shares the material; an own material of the original stays the original's.
  SpriteRenderer(const SpriteRenderer& o)
      : Renderer(o),
        sprite_(o.sprite_),
        size_(o.size_),
        color_(o.color_),
        flipX_(o.flipX_),
        flipY_(o.flipY_),
        material_(o.material_) {}
  std::string_view TypeName() const override { return "SpriteRenderer"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  Bounds bounds() const override;
  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> sprite);
  Vector2 size() const { return size_; }
  void set_size(Vector2 s) { size_ = s; }
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  bool flipX() const { return flipX_; }
  void set_flipX(bool f) { flipX_ = f; }
  bool flipY() const { return flipY_; }
  void set_flipY(bool f) { flipY_ = f; }
  // The material in use, shared with other renderers until `material()` is asked for.
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  // Null puts the default sprite material back.
  void set_sharedMaterial(std::shared_ptr<Material> m);
  // This renderer's own material: on first use a copy of the shared one replaces it.
  const std::shared_ptr<Material>& material();
  void set_material(std::shared_ptr<Material> m) { set_sharedMaterial(std::move(m)); }

  // The four corners in local space (bottom-left, top-left, top-right, bottom-right) and the
  // texture pixels they show.
  void LocalQuad(Vector3 corners[4], Vector2 texels[4]) const;

  static void DeclareFields(FieldDeclaration<SpriteRenderer>& d);

 private:
  std::shared_ptr<Sprite> sprite_;
  Vector2 size_{1, 1};
  Color color_ = Color::white();
  bool flipX_ = false, flipY_ = false;
  std::shared_ptr<Material> material_ = Material::DefaultSprite();
  // Whether material_ is this renderer's own copy.
  bool ownMaterial_ = false;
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
