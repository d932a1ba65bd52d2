/*
 * Paints a sprite or a plain colour into the framebuffer rectangle of a UI object. Draw sends a
 * mesh changed by effects to DrawMesh; otherwise PaintedArea turns the screen rectangle into whole
 * pixels, and the area is either filled with the colour or copied from a cached, tinted copy of
 * the sprite. That cache is rebuilt through AxisMap, one map per axis, when the sprite, texture
 * version, tint, size or type differs from the last build. CoversOpaquely uses the same
 * PaintedArea, so its answer matches the pixels a plain fill writes.
 */
#include "platform/engine/ui/ui_image.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"

namespace engine {
namespace UI {

void Image::set_sprite(std::shared_ptr<Sprite> sprite) {
  sprite_ = std::move(sprite);
  if (sprite_) sprite_->Resolve();
  SetAllDirty();
}

void Image::DeclareFields(FieldDeclaration<Image>& d) {
  d.Asset<Sprite>("sprite", "Sprite", &Image::sprite, &Image::set_sprite)
      .Value("color", &Image::color, &Image::set_color)
      .Value("raycastTarget", &Image::raycastTarget, &Image::set_raycastTarget)
      .Value("type", &Image::type, &Image::set_type)
      .Value("fillAmount", &Image::fillAmount, &Image::set_fillAmount);
}

namespace {

// Texture coordinate of each of `count` destination pixels along one axis of a sprite spanning
// [start, start + extent) in the texture; with margins, those keep their size (or shrink together
// when the destination is smaller than they are) and the middle stretches.
std::vector<float> AxisMap(int count, float start, float extent, float low, float high,
                           bool sliced) {
  std::vector<float> out(static_cast<size_t>(count));
  if (!sliced || low + high <= 0) {
    // Samples at pixel centres: 4 pixels over 8 texels from 0 read at 1, 3, 5 and 7.
    for (int i = 0; i < count; ++i) out[i] = start + extent * ((i + 0.5f) / count);
    return out;
  }
  // Margins of 8 and 12 on 10 pixels give scale 0.5, so they take 4 and 6 pixels and the middle
  // gets none; the middlePx test below then avoids dividing by zero. On 100 pixels the scale stays
  // 1 and the middle stretches over 80.
  const float scale = std::min(1.0f, count / (low + high));
  const float lowPx = low * scale, highPx = high * scale;
  const float middlePx = count - lowPx - highPx, middle = extent - low - high;
  for (int i = 0; i < count; ++i) {
    const float p = i + 0.5f;
    if (p < lowPx)
      out[i] = start + p / scale;
    else if (p >= count - highPx)
      out[i] = start + extent - (count - p) / scale;
    else
      out[i] = start + low + (middlePx > 0 ? (p - lowPx) * middle / middlePx : 0);
  }
  return out;
}

}  // namespace

void Image::set_fillAmount(float amount) {
  // NaN is caught first because std::clamp would hand it back unchanged.
  fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

bool Image::PaintedArea(const Framebuffer& target, Area* out) const {
  Rect area;
  if (!GetScreenRect(&area)) return false;
  const float left = area.x, right = area.x + area.width;
  const float bottom = area.y, top = area.y + area.height;
  Area& a = *out;
  // Edges are rounded, not the size, so two rectangles sharing an edge meet without gap or
  // overlap. Left 10.4 and width 20.3 give columns 10 to 31, a width of 21.
  a.x0 = static_cast<int>(std::lround(left));
  a.width = static_cast<int>(std::lround(right)) - a.x0;
  a.y0 = target.height() - static_cast<int>(std::lround(top));  // framebuffer rows go down
  a.height = static_cast<int>(std::lround(top) - std::lround(bottom));
  if (a.width <= 0 || a.height <= 0) return false;
  a.shown = a.width;
  // Only `shown` shrinks; the sprite is still scaled to the full width, so a partial fill crops
  // the picture instead of squeezing it. A quarter of 50 columns is 12.5, rounded to 13.
  if (type_ == Type::Filled) a.shown = static_cast<int>(std::lround(a.width * fillAmount_));
  return a.shown > 0;
}

bool Image::CoversOpaquely(const Framebuffer& target) const {
  // A plain fill is opaque by its colour alone; a picture is decided when it is scaled.
  Area a;
  if (meshModified() || sprite_ || !PaintedArea(target, &a) || ToColor32(color()).a != 255)
    return false;
  // Tests `shown`, not the width, so a partly filled image that stops short of the right edge does
  // not count as covering.
  return a.x0 <= 0 && a.y0 <= 0 && a.x0 + a.shown >= target.width() &&
         a.y0 + a.height >= target.height();
}

void Image::Draw(Framebuffer& target) {
  // Effects may have moved or recoloured vertices, which the cached rectangle below cannot
  // express.
  if (meshModified()) {
    const Texture2D* texture = sprite_ ? sprite_->texture().get() : nullptr;
    DrawMesh(target, texture, texture ? sprite_->rect() : Rect());
    return;
  }
  Area area;
  if (!PaintedArea(target, &area)) return;
  const int x0 = area.x0, y0 = area.y0, width = area.width, height = area.height,
            shown = area.shown;

  const Texture2D* texture = sprite_ ? sprite_->texture().get() : nullptr;
  if (!texture) {
    target.FillRect(x0, y0, shown, height, ToColor32(color()));
    return;
  }

  // Whatever affects the cached pixels must be part of this key. The fill amount is left out
  // because it only limits the columns copied, so a moving progress bar reuses the cache.
  if (cache_.sprite != sprite_.get() || cache_.version != texture->appliedVersion() ||
      cache_.width != width || cache_.height != height || !(cache_.tint == color()) ||
      cache_.type != type_) {
    cache_.sprite = sprite_.get();
    cache_.type = type_;
    cache_.version = texture->appliedVersion();
    cache_.tint = color();
    cache_.width = width;
    cache_.height = height;
    cache_.pixels.assign(static_cast<size_t>(width) * height, Color32{});
    const std::vector<Color32> source = texture->GetPixels32();
    const Rect r = sprite_->rect();
    const Color32 tint = ToColor32(color());
    bool opaque = true;
    const bool sliced = type_ == Type::Sliced;
    const Vector4 b = sprite_->border();
    const std::vector<float> us = AxisMap(width, r.x, r.width, b.x, b.z, sliced);
    // Rows count from the bottom here, as the texture's do; the cache's rows from the top.
    const std::vector<float> vs = AxisMap(height, r.y, r.height, b.y, b.w, sliced);
    for (int y = 0; y < height; ++y) {
      // Turns the bottom-up map into top-first rows: at height 100, cache row 0 reads vs[99].
      const float v = vs[static_cast<size_t>(height - 1 - y)];
      const int ty = std::clamp(static_cast<int>(v), 0, texture->height() - 1);
      for (int x = 0; x < width; ++x) {
        const float u = us[static_cast<size_t>(x)];
        const int tx = std::clamp(static_cast<int>(u), 0, texture->width() - 1);
        Color32 c = source[static_cast<size_t>(ty) * texture->width() + tx];
        // Per-channel multiply in integers, rounded down: 200 under a tint of 128 becomes 100, and
        // a tint of 255 changes nothing.
        c = {static_cast<uint8_t>(c.r * tint.r / 255), static_cast<uint8_t>(c.g * tint.g / 255),
             static_cast<uint8_t>(c.b * tint.b / 255), static_cast<uint8_t>(c.a * tint.a / 255)};
        // A single pixel with alpha below 255 switches the whole image to blending.
        opaque = opaque && c.a == 255;
        cache_.pixels[static_cast<size_t>(y) * width + x] = c;
      }
    }
    cache_.opaque = opaque;
  }

  // Clip to the target.
  const int cx0 = std::max(x0, 0), cx1 = std::min(x0 + shown, target.width());
  const int cy0 = std::max(y0, 0), cy1 = std::min(y0 + height, target.height());
  if (cx0 >= cx1 || cy0 >= cy1) return;
  for (int y = cy0; y < cy1; ++y) {
    // Skips the columns and rows cut off by the target's edge: with x0 at -20, cx0 is 0 and
    // copying starts at cache column 20. The row stride is the full width, even when fewer columns
    // are shown.
    const Color32* src = &cache_.pixels[static_cast<size_t>(y - y0) * width + (cx0 - x0)];
    Color32* dst = target.Row(y) + cx0;
    if (cache_.opaque) {
      std::copy(src, src + (cx1 - cx0), dst);
    } else {
      for (int x = 0; x < cx1 - cx0; ++x) dst[x] = BlendOver(dst[x], src[x]);
    }
  }
}

}  // namespace UI
}  // namespace engine
