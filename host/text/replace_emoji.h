// Strips emoji and symbols from what the player types into an input field: every character
// outside the basic multilingual plane (most emoji), then the symbol block U+2600..U+2B55.
#pragma once

#include <string>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/ui/ui_input_field.h"

namespace AppFramework {

class replaceEmoji : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "replaceEmoji"; }

  engine::UI::InputField* inputField() const;
  void Start() override;
  void OnDestroy() override;
  void onInput(const std::string& value);

  // The text without the filtered characters.
  static std::string Filter(const std::string& text);

 private:
  engine::ObjectHandle inputField_;
  int listener_ = 0;
};

}  // namespace AppFramework
