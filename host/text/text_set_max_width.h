// Caps the width of a text that sizes itself with a content size fitter: a text that fits stays
// at its natural width, a wider one is held at maxwidth (through the layout element on the same
// object) and wraps. Scripts call resetLayOutElement() after changing the text, while the
// layout element is off.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_layout.h"

namespace AppFramework {

class TextSetMaxWidth : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "TextSetMaxWidth"; }
  static void DeclareFields(engine::FieldDeclaration<TextSetMaxWidth>& d) {
    d.Member("maxwidth", &TextSetMaxWidth::maxwidth);
  }

  float maxwidth = 0;  // canvas units; 0 = no cap

  engine::UI::ContentSizeFitter* csf() const;
  engine::UI::LayoutElement* le() const;
  engine::RectTransform* rtf() const;

  void Awake() override;
  void Start() override;
  void resetLayOutElement();

 private:
  engine::Routine FirstFrameEnd();
  engine::ObjectHandle csf_, le_, rtf_;
};

}  // namespace AppFramework
