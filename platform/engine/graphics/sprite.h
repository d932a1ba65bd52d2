// Sprites and sprite atlases.
//
// A Sprite is a rectangle of a texture with a pivot, a pixels-per-unit scale and a border (for
// sliced drawing). A SpriteAtlas groups sprites under a tag. A sprite that belongs to an atlas
// which is not packed into the build (late-bound) has no texture until the atlas arrives: the
// first time such a sprite is resolved, the engine raises the atlas-requested event with the tag
// and a delivery callback. Delivering an atlas binds every waiting sprite of that tag to the
// atlas's sprite of the same name; delivering nothing leaves them blank. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/object.h"
#include "platform/engine/graphics/texture2d.h"

namespace engine {

class SpriteAtlas;

class Sprite : public Object, public std::enable_shared_from_this<Sprite> {
 public:
  // rect in texture pixels (origin bottom-left); pivot as a fraction of rect; border is
  // (left, bottom, right, top) in pixels.
  Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
         float pixelsPerUnit = 100.0f, Vector4 border = {});
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect,
                                        Vector2 pivot, float pixelsPerUnit = 100.0f,
                                        Vector4 border = {});
  // A sprite of a late-bound atlas: blank until the atlas with `atlasTag` is delivered.
  static std::shared_ptr<Sprite> LateBound(std::string name, std::string atlasTag);

  std::string_view TypeName() const override { return "Sprite"; }

  // Resolves a late-bound sprite first (see Resolve).
  const std::shared_ptr<Texture2D>& texture();
  // Without resolving: what the sprite holds now.
  const std::shared_ptr<Texture2D>& boundTexture() const { return texture_; }
  Rect rect() const { return rect_; }
  // A sprite over a whole texture whose image was replaced by one of another size.
  void set_rect(Rect rect) { rect_ = rect; }
  Vector2 normalizedPivot() const { return pivot_; }
  // In pixels from the rect's bottom-left corner, as scripts read it.
  Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  Vector4 border() const { return border_; }
  // In world units.
  Vector3 boundsSize() const;

  // The late-bound atlas tag, empty for an ordinary sprite.
  const std::string& atlasTag() const { return atlasTag_; }
  bool isLateBound() const { return !atlasTag_.empty(); }
  // True once a late-bound sprite got its atlas's pixels.
  bool isBound() const { return texture_ != nullptr; }

  // For a late-bound sprite that has not asked yet: raises the atlas-requested event (once per
  // sprite). Returns whether the sprite has a texture afterwards.
  bool Resolve();

 private:
  friend class SpriteAtlasManager;
  void BindTo(const Sprite& source);

  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_ = 100.0f;
  Vector4 border_;
  std::string atlasTag_;
  bool requested_ = false;
};

class SpriteAtlas : public Object {
 public:
  SpriteAtlas(std::string tag, std::vector<std::shared_ptr<Sprite>> sprites);
  std::string_view TypeName() const override { return "SpriteAtlas"; }

  const std::string& tag() const { return tag_; }
  int spriteCount() const { return static_cast<int>(sprites_.size()); }
  // By sprite name; an atlas packs each name once. Null when absent.
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
  const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }
  bool CanBindTo(const Sprite& sprite) const;

 private:
  std::string tag_;
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

// The atlas-requested event.
class SpriteAtlasManager {
 public:
  using Delivery = std::function<void(std::shared_ptr<SpriteAtlas>)>;
  using Handler = std::function<void(const std::string& tag, const Delivery& deliver)>;

  // Subscribers are called in subscription order; ids are never reused.
  static int AddAtlasRequested(Handler handler);
  static bool RemoveAtlasRequested(int id);
  static size_t subscriberCount();

  // Binds every waiting sprite of atlas->tag() (also useful when a game loads an atlas itself).
  static void RegisterAtlas(const std::shared_ptr<SpriteAtlas>& atlas);

 private:
  friend class Sprite;
  static void Request(const std::shared_ptr<Sprite>& sprite);
};

}  // namespace engine
