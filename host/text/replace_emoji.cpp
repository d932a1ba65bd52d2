#include "host/text/replace_emoji.h"

#include "platform/engine/core/game_object.h"
#include "platform/engine/text/regex.h"
#include "platform/engine/text/utf8.h"

namespace AppFramework {
namespace {

// Our strings are UTF-8: the characters that UTF-16 writes as surrogate pairs are the code
// points above U+FFFF.
const engine::text::Regex& AstralRegex() {
  static const engine::text::Regex re("[\\x{10000}-\\x{10FFFF}]");
  return re;
}
const engine::text::Regex& SymbolRegex() {
  static const engine::text::Regex re("[\\x{2600}-\\x{2B55}]");
  return re;
}

}  // namespace

engine::UI::InputField* replaceEmoji::inputField() const {
  return engine::Object::ResolveAs<engine::UI::InputField>(inputField_);
}

std::string replaceEmoji::Filter(const std::string& text) {
  const std::string valid = engine::text::SanitizeUtf8(text);
  return SymbolRegex().RemoveAll(AstralRegex().RemoveAll(valid));
}

void replaceEmoji::Start() {
  auto* field = gameObject()->GetComponent<engine::UI::InputField>();
  if (!field) return;
  inputField_ = field->handle();
  listener_ =
      field->onValueChanged.AddListener([this](const std::string& value) { onInput(value); });
}

void replaceEmoji::OnDestroy() {
  if (engine::UI::InputField* field = inputField()) field->onValueChanged.RemoveListener(listener_);
}

void replaceEmoji::onInput(const std::string&) {
  engine::UI::InputField* field = inputField();
  if (!field) return;
  field->set_text(Filter(field->text()));
}

}  // namespace AppFramework
