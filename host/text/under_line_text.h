// A UI text with inline icons ("<icon name=coin w=2 h=0.5/>") and underlined spans (the
// markup of rich_text.h). Icons get room in the text as no-break spaces; after each layout the
// text lists one rectangle per icon and per line of each underline, and in the next frame it
// replaces its child images with one image per rectangle. Between a layout and that frame the
// old images stay.
#pragma once

#include <string>
#include <vector>

#include "host/text/rich_text.h"
#include "platform/engine/ui/ui_text.h"

namespace AppFramework {

class UnderLineText : public engine::UI::Text {
 public:
  std::string_view TypeName() const override { return "UnderLineText"; }
  static void DeclareFields(engine::FieldDeclaration<UnderLineText>& d) {
    d.Inherit<engine::UI::Text>();
  }
  std::unique_ptr<engine::Component> Clone() const override;

  // The placeholder of icons: one no-break space.
  static const std::string& replaceStr();

  // The text with icon tags replaced (and line breaks put in front of icons that overflow),
  // and the vertices of its layout; fills imageInfoList with the icons.
  std::string CalculateLayoutWithImage(const std::string& richText,
                                       std::vector<engine::UIVertex>* verts);
  // Appends one rectangle per line of the tag's span.
  void ApplyUnderlineEffect(const RichTextUnderlineTag& tag,
                            const std::vector<engine::UIVertex>& verts);

  const engine::UI::FontData& fontData() const { return Text::fontData(); }

  // Layout sizes of the text as it is drawn: icon tags count as their placeholders.
  float preferredWidth() override;
  float preferredHeight() override;
  std::vector<RichTextImageInfo> imageInfoList;
  bool isImageDirty = false;
  RichTextParser richTextParser;

  // The frame step: rebuilds the child images when the list is new.
  void Update() override;
  void RebuildImages();

 protected:
  void OnPopulateMesh(engine::UI::VertexHelper& toFill) override;

 private:
  engine::Vector2 rectTransformSizeDelta() const;
  // S of the layout: icon tags replaced by placeholders; the icons' records when asked.
  std::string ReplaceIconTags(const std::string& richText, std::vector<RichTextImageInfo>* icons);
  float PreferredSize(int axis);
  struct Preferred {
    bool valid = false;
    std::string text;
    engine::TextGenerationSettings settings;
    float value = 0;
  };
  Preferred preferred_[2];
  std::string warnedText_;  // the text the image cap was last reported for
  engine::UIVertex m_TempVerts[4];
};

}  // namespace AppFramework
