// Keeps a UI text from breaking lines at spaces: whenever the text's vertices are marked dirty,
// its ordinary spaces become no-break spaces, so long lines break between characters instead.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/ui/ui_text.h"

namespace AppFramework {

class NonBreakingSpaceText : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "NonBreakingSpaceText"; }
  static const std::string& no_breaking_space();

  engine::UI::Text* text() const;
  void Awake() override;
  void OnDestroy() override;
  void OnTextChange();

 private:
  engine::ObjectHandle text_;
  int callback_ = 0;
};

}  // namespace AppFramework
