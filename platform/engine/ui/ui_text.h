// A UI text label. Its mesh is laid out by the text generator when the text, its settings or its
// rectangle change (OnPopulateMesh, which subclasses may replace), and drawn by blending the
// font's glyph rasters in the vertex colours. New texts use the built-in font.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/ui_vertex.h"
#include "platform/engine/text/font.h"
#include "platform/engine/text/text_generator.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/ui/ui_layout.h"

namespace engine {
namespace UI {

// The font settings of a text.
struct FontData {
  std::shared_ptr<Font> font;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;
  bool richText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
};

class Text : public Graphic, public ILayoutElement {
 public:
  Text();
  std::string_view TypeName() const override { return "Text"; }
  std::unique_ptr<Component> Clone() const override {
    return std::unique_ptr<Component>(new Text(*this));
  }

  // Invalid UTF-8 is stored with U+FFFD in place of each bad byte.
  const std::string& text() const { return text_; }
  virtual void set_text(std::string text);
  const FontData& fontData() const { return fontData_; }
  const std::shared_ptr<Font>& font() const { return fontData_.font; }
  void set_font(std::shared_ptr<Font> font);
  int fontSize() const { return fontData_.fontSize; }
  void set_fontSize(int size);  // clamped to 1..1000
  FontStyle fontStyle() const { return fontData_.fontStyle; }
  void set_fontStyle(FontStyle style);
  TextAnchor alignment() const { return fontData_.alignment; }
  void set_alignment(TextAnchor alignment);
  float lineSpacing() const { return fontData_.lineSpacing; }
  void set_lineSpacing(float spacing);
  bool supportRichText() const { return fontData_.richText; }
  void set_supportRichText(bool value);
  HorizontalWrapMode horizontalOverflow() const { return fontData_.horizontalOverflow; }
  void set_horizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode verticalOverflow() const { return fontData_.verticalOverflow; }
  void set_verticalOverflow(VerticalWrapMode mode);

  // Pixels per canvas unit of the canvas the text draws in.
  float pixelsPerUnit() const;
  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  static Vector2 GetTextAnchorPivot(TextAnchor anchor) { return TextAnchorPivot(anchor); }
  TextGenerator& cachedTextGenerator() { return generator_; }
  TextGenerator& cachedTextGeneratorForLayout() { return layoutGenerator_; }
  // The local rectangle (relative to the pivot); empty without a RectTransform.
  Rect rectangle() const;
  // A local point moved so that it falls on a screen pixel.
  Vector2 PixelAdjustPoint(Vector2 point) const;

  // Layout: natural width without wrapping, height wrapped at the current width.
  float minWidth() override { return 0; }
  float preferredWidth() override;
  float flexibleWidth() override { return -1; }
  float minHeight() override { return 0; }
  float preferredHeight() override;
  float flexibleHeight() override { return -1; }
  int layoutPriority() override { return 0; }

  // The mesh of the last rebuild, quads in canvas units relative to the pivot.
  const std::vector<UIVertex>& mesh() const { return mesh_; }
  void Draw(Framebuffer& target) override;

 protected:
  Text(const Text& other);
  void OnRebuildMesh() override;
  void OnPopulateMesh(VertexHelper& toFill) override;

 public:
  static void DeclareFields(FieldDeclaration<Text>& d) {
    d.Value("text", &Text::text, &Text::set_text)
        .Value("color", &Text::color, &Text::set_color)
        .Asset<Font>("font", "Font", &Text::font, &Text::set_font)
        .Value("fontSize", &Text::fontSize, &Text::set_fontSize)
        .Value("fontStyle", &Text::fontStyle, &Text::set_fontStyle)
        .Value("alignment", &Text::alignment, &Text::set_alignment)
        .Value("lineSpacing", &Text::lineSpacing, &Text::set_lineSpacing)
        .Value("supportRichText", &Text::supportRichText, &Text::set_supportRichText)
        .Value("horizontalOverflow", &Text::horizontalOverflow, &Text::set_horizontalOverflow)
        .Value("verticalOverflow", &Text::verticalOverflow, &Text::set_verticalOverflow)
        .Value("raycastTarget", &Text::raycastTarget, &Text::set_raycastTarget);
  }

 private:
  std::string text_;
  FontData fontData_;
  TextGenerator generator_;
  TextGenerator layoutGenerator_;
  std::vector<UIVertex> mesh_;
  Rect meshRect_;  // the rectangle the mesh was laid out in
  bool hasMesh_ = false;
  struct Preferred {
    bool valid = false;
    std::string text;
    TextGenerationSettings settings;
    float value = 0;
  };
  Preferred preferredWidth_, preferredHeight_;
};

}  // namespace UI
}  // namespace engine
