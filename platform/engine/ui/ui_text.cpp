/*
 * Turns a string and its font settings into glyph quads and paints them pixel by pixel from the
 * font's atlas. Setters ignore equal values and otherwise mark the vertices dirty; a rebuild fills
 * the mesh through OnPopulateMesh, then OnRebuildMesh copies it together with the rectangle it was
 * made for, and Draw paints from that copy. The preferred sizes take a separate path, with their
 * own generator and one cached result each, so asking for them leaves the mesh alone.
 */
#include "platform/engine/ui/ui_text.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/text/utf8.h"

namespace engine {
namespace UI {

Text::Text() {
  set_color(Color::black());
  fontData_.font = Font::Default();
}

// Copies the text and font settings but not the mesh, generators or cached sizes, so a clone
// builds its own. The font object itself is shared.
Text::Text(const Text& other)
    : Graphic(other), ILayoutElement(other), text_(other.text_), fontData_(other.fontData_) {}

void Text::set_text(std::string text) {
  // Repaired before the comparison, so what is stored and compared is the cleaned text.
  if (!text::IsValidUtf8(text)) text = text::SanitizeUtf8(text);
  if (text == text_) return;
  text_ = std::move(text);
  SetVerticesDirty();
}

void Text::set_font(std::shared_ptr<Font> font) {
  if (font == fontData_.font) return;
  fontData_.font = std::move(font);
  SetVerticesDirty();
}

void Text::set_fontSize(int size) {
  // Clamped before comparing: asking for 5000 when the size is already 1000 changes nothing and
  // causes no rebuild.
  const int clamped = std::clamp(size, 1, 1000);
  if (clamped == fontData_.fontSize) return;
  fontData_.fontSize = clamped;
  SetVerticesDirty();
}

void Text::set_fontStyle(FontStyle style) {
  if (style == fontData_.fontStyle) return;
  fontData_.fontStyle = style;
  SetVerticesDirty();
}

void Text::set_alignment(TextAnchor alignment) {
  if (alignment == fontData_.alignment) return;
  fontData_.alignment = alignment;
  SetVerticesDirty();
}

void Text::set_lineSpacing(float spacing) {
  if (spacing == fontData_.lineSpacing) return;
  fontData_.lineSpacing = spacing;
  SetVerticesDirty();
}

void Text::set_supportRichText(bool value) {
  if (value == fontData_.richText) return;
  fontData_.richText = value;
  SetVerticesDirty();
}

void Text::set_horizontalOverflow(HorizontalWrapMode mode) {
  if (mode == fontData_.horizontalOverflow) return;
  fontData_.horizontalOverflow = mode;
  SetVerticesDirty();
}

void Text::set_verticalOverflow(VerticalWrapMode mode) {
  if (mode == fontData_.verticalOverflow) return;
  fontData_.verticalOverflow = mode;
  SetVerticesDirty();
}

float Text::pixelsPerUnit() const {
  // Canvases draw one canvas unit per screen pixel.
  return 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings s;
  s.font = fontData_.font;
  // A font's version travels with the settings, so they can differ even when the font pointer is
  // the same.
  s.fontVersion = fontData_.font ? fontData_.font->version() : 0;
  s.fontSize = fontData_.fontSize;
  s.fontStyle = fontData_.fontStyle;
  s.lineSpacing = fontData_.lineSpacing;
  s.richText = fontData_.richText;
  s.textAnchor = fontData_.alignment;
  s.horizontalOverflow = fontData_.horizontalOverflow;
  s.verticalOverflow = fontData_.verticalOverflow;
  s.generationExtents = extents;
  auto* rt = gameObject() ? dynamic_cast<RectTransform*>(gameObject()->transform()) : nullptr;
  s.pivot = rt ? rt->pivot() : Vector2(0.5f, 0.5f);
  s.scaleFactor = pixelsPerUnit();
  s.color = color();
  return s;
}

Rect Text::rectangle() const {
  auto* rt = gameObject() ? dynamic_cast<RectTransform*>(gameObject()->transform()) : nullptr;
  return rt ? rt->rect() : Rect();
}

// Rounds in world space, where one unit is one pixel, then converts back to local space. An
// unscaled, unrotated object at x = 10.3 turns local x 0 into -0.3, which lands on pixel 10.
Vector2 Text::PixelAdjustPoint(Vector2 point) const {
  Transform* t = gameObject() ? gameObject()->transform() : nullptr;
  if (!t) return point;
  const Vector3 world = t->TransformPoint(Vector3(point.x, point.y, 0));
  const Vector3 snapped(std::round(world.x), std::round(world.y), world.z);
  const Vector3 back = t->InverseTransformPoint(snapped);
  return {back.x, back.y};
}

float Text::preferredWidth() {
  const TextGenerationSettings s = GetGenerationSettings(Vector2());
  Preferred& p = preferredWidth_;
  // Text and settings are compared on each call, so the setters need not clear this cache.
  if (!p.valid || p.text != text_ || !(p.settings == s)) {
    p.value = layoutGenerator_.GetPreferredWidth(text_, s) / pixelsPerUnit();
    p.text = text_;
    p.settings = s;
    p.valid = true;
  }
  return p.value;
}

float Text::preferredHeight() {
  // The current width is part of the settings, so a resized rectangle gets its height measured
  // again; the width must therefore be final before this is asked.
  const TextGenerationSettings s = GetGenerationSettings(Vector2(rectangle().width, 0));
  Preferred& p = preferredHeight_;
  if (!p.valid || p.text != text_ || !(p.settings == s)) {
    p.value = layoutGenerator_.GetPreferredHeight(text_, s) / pixelsPerUnit();
    p.text = text_;
    p.settings = s;
    p.valid = true;
  }
  return p.value;
}

// Graphic::Rebuild has just filled mesh() through OnPopulateMesh.
void Text::OnRebuildMesh() {
  mesh_ = Graphic::mesh().vertices();
  meshRect_ = rectangle();
  hasMesh_ = true;
}

void Text::OnPopulateMesh(VertexHelper& toFill) {
  toFill.Clear();
  if (!fontData_.font) return;
  const Rect r = rectangle();
  const TextGenerationSettings settings = GetGenerationSettings(r.size());
  generator_.PopulateCached(text_, settings);

  const Vector2 pivot = TextAnchorPivot(fontData_.alignment);
  // The point the text is aligned to, in local units: pivot (0, 1) on a 100 by 20 rectangle
  // starting at (-50, -10) gives (-50, 10). All vertices move by this one point's rounding offset,
  // which keeps the glyph spacing intact.
  const Vector2 ref(r.x + r.width * pivot.x, r.y + r.height * pivot.y);
  const Vector2 offset = PixelAdjustPoint(ref) - ref;
  const float unitsPerPixel = 1 / pixelsPerUnit();
  const std::vector<UIVertex>& verts = generator_.verts();
  // The size test also stops the unsigned subtraction from wrapping when there are fewer than four
  // vertices; 12 vertices leave 8, or two quads.
  const size_t count = verts.size() >= 4 ? verts.size() - 4 : 0;  // the end-of-text quad stays out
  const bool shift = offset.x != 0 || offset.y != 0;
  toFill.Reserve(count / 4);
  UIVertex quad[4];
  for (size_t i = 0; i < count; ++i) {
    const size_t k = i & 3;
    quad[k] = verts[i];
    quad[k].position = quad[k].position * unitsPerPixel;
    if (shift) {
      quad[k].position.x += offset.x;
      quad[k].position.y += offset.y;
    }
    if (k == 3) toFill.AddUIVertexQuad(quad);
  }
}

void Text::Draw(Framebuffer& target) {
  const Rect r = rectangle();
  if (hasMesh_ && (r.x != meshRect_.x || r.y != meshRect_.y || r.width != meshRect_.width ||
                   r.height != meshRect_.height)) {
    // The rectangle moved under the mesh (a layout or a script resized it): lay out again.
    SetVerticesDirty();
    // Runs at once rather than waiting for the next pass, so mesh_ and meshRect_ are renewed
    // before they are read below.
    Rebuild();
  }
  Font* font = fontData_.font.get();
  Transform* t = gameObject() ? gameObject()->transform() : nullptr;
  if (!font || !t || mesh_.empty()) return;
  const int fbW = target.width(), fbH = target.height();
  // Corners 0 and 2 are opposite each other and are enough to span the quad's upright screen
  // rectangle.
  for (size_t q = 0; q + 3 < mesh_.size(); q += 4) {
    const UIVertex& tl = mesh_[q];
    const UIVertex& br = mesh_[q + 2];
    const float uw = br.uv0.x - tl.uv0.x, vh = br.uv0.y - tl.uv0.y;
    if (uw <= 0 || vh <= 0 || tl.color.a == 0) continue;
    const Vector3 a = t->TransformPoint(tl.position);
    const Vector3 b = t->TransformPoint(br.position);
    // Screen rows go down from the top.
    const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x)));
    const int x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    // With a target 600 high, a glyph whose top is at y = 580 starts at row 20.
    const int y0 = fbH - static_cast<int>(std::lround(std::max(a.y, b.y)));
    const int y1 = fbH - static_cast<int>(std::lround(std::min(a.y, b.y)));
    // Skips quads that round to no pixels, which also keeps the divisions below from dividing by
    // zero.
    if (x1 <= x0 || y1 <= y0) continue;
    // Atlas texels per screen pixel, sampled at pixel centres: 20 texels over 10 pixels step by 2,
    // from offset 1 to offset 19.
    const float su = uw / (x1 - x0), sv = vh / (y1 - y0);
    const Color32 c = tl.color;
    // Clipping limits only the loop; sampling still counts from y0 and x0, so a glyph cut by the
    // edge shows its correct part.
    for (int y = std::max(y0, 0); y < std::min(y1, fbH); ++y) {
      const int ay = static_cast<int>(tl.uv0.y + (y - y0 + 0.5f) * sv);
      Color32* row = target.Row(y);
      for (int x = std::max(x0, 0); x < std::min(x1, fbW); ++x) {
        const uint8_t coverage =
            font->AtlasAt(static_cast<int>(tl.uv0.x + (x - x0 + 0.5f) * su), ay);
        if (!coverage) continue;
        // Coverage scales the alpha only: alpha 128 at coverage 128 becomes 64.
        const Color32 src{c.r, c.g, c.b, static_cast<uint8_t>(c.a * coverage / 255)};
        row[x] = BlendOver(row[x], src);
      }
    }
  }
}

}  // namespace UI
}  // namespace engine
