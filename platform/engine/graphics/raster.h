// Triangle drawing for the software renderer: flat, textured (tinted) or in the texture's shape
// only, with colours interpolated between the corners and straight-alpha blending over what is
// there. Pixels are covered when their centre is inside the triangle; edges shared by two
// triangles are drawn once (the top-left rule), so a quad of two triangles blends evenly.
#pragma once

#include "platform/engine/base/color.h"
#include "platform/engine/graphics/framebuffer.h"
#include "platform/engine/graphics/texture2d.h"

namespace engine {

struct RasterVertex {
  float x = 0, y = 0;  // framebuffer pixels, y down
  float u = 0, v = 0;  // texture pixels, origin at the texture's bottom-left
  Color color = Color::white();
};

enum class RasterMode {
  Flat,          // the corners' colours
  Textured,      // texture × colour
  TextureShape,  // the colour's rgb, alpha = texture alpha × colour alpha
};

void DrawTriangle(Framebuffer& target, const RasterVertex& a, const RasterVertex& b,
                  const RasterVertex& c, const Texture2D* texture, RasterMode mode);

}  // namespace engine
