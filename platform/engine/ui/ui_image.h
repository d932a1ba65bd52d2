// A UI image (engine::UI::Image, beside the decoded engine::Image of image_codec.h): a sprite (or a
// plain colour where there is none) on a UI object, optionally filled only part-way, as progress
// bars are. The render pass draws it with its canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/ui/ui_graphic.h"

namespace engine {
namespace UI {

class Image : public Graphic {
 public:
  // Sliced: the sprite's border margins keep their size (shrunk together when the rectangle is
  // smaller than they are), its edges stretch along them and its centre both ways.
  enum class Type { Simple = 0, Sliced = 1, Filled = 3 };
  static constexpr EnumNames kTypeNames{
      "ImageType", {{"Simple", Type::Simple}, {"Sliced", Type::Sliced}, {"Filled", Type::Filled}}};
  friend constexpr const EnumNames& EnumNamesOf(Type) { return kTypeNames; }

  std::string_view TypeName() const override { return "Image"; }

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  // A late-bound sprite asks for its atlas here, the first time it is shown.
  void set_sprite(std::shared_ptr<Sprite> sprite);
  // color() multiplies the sprite's pixels; it is the whole fill when there is no sprite.
  Type type() const { return type_; }
  void set_type(Type type) { type_ = type; }
  // Filled images show this fraction of their width, from the left. Clamped to 0..1.
  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float amount);

  // Paints the image's rectangle (its RectTransform's world corners, read as screen pixels with
  // the origin at the bottom-left). Objects without a RectTransform have no rectangle and draw
  // nothing.
  void Draw(Framebuffer& target) override;
  bool CoversOpaquely(const Framebuffer& target) const override;

  static void DeclareFields(FieldDeclaration<Image>& d);

 private:
  std::shared_ptr<Sprite> sprite_;
  Type type_ = Type::Simple;
  float fillAmount_ = 1.0f;

  // The part of the target the image paints, in framebuffer pixels (rows down): its rectangle
  // from (x0, y0), of which the first `shown` columns are painted. False when nothing is.
  struct Area {
    int x0 = 0, y0 = 0, width = 0, height = 0, shown = 0;
  };
  bool PaintedArea(const Framebuffer& target, Area* out) const;

  // The sprite scaled to the last drawn size, so a full-screen picture costs a row copy per
  // frame instead of a resample.
  struct Scaled {
    const Sprite* sprite = nullptr;
    Type type = Type::Simple;
    uint64_t version = 0;
    Color tint;
    int width = 0, height = 0;
    bool opaque = false;
    std::vector<Color32> pixels;  // top row first
  };
  Scaled cache_;
};

}  // namespace UI
}  // namespace engine
