#include "host/text/non_breaking_space_text.h"

#include "platform/engine/core/game_object.h"

namespace AppFramework {

const std::string& NonBreakingSpaceText::no_breaking_space() {
  static const std::string nbsp = "\xC2\xA0";
  return nbsp;
}

engine::UI::Text* NonBreakingSpaceText::text() const {
  return engine::Object::ResolveAs<engine::UI::Text>(text_);
}

void NonBreakingSpaceText::Awake() {
  auto* t = gameObject()->GetComponent<engine::UI::Text>();
  if (!t) return;
  text_ = t->handle();
  callback_ = t->RegisterDirtyVerticesCallback([this] { OnTextChange(); });
}

void NonBreakingSpaceText::OnDestroy() {
  if (engine::UI::Text* t = text()) t->UnregisterDirtyVerticesCallback(callback_);
  callback_ = 0;
}

void NonBreakingSpaceText::OnTextChange() {
  engine::UI::Text* t = text();
  if (!t || t->text().find(' ') == std::string::npos) return;
  std::string replaced;
  replaced.reserve(t->text().size() + 8);
  for (char c : t->text()) {
    if (c == ' ')
      replaced += no_breaking_space();
    else
      replaced += c;
  }
  // Marks the vertices dirty again; that call finds no space and stops.
  t->set_text(std::move(replaced));
}

}  // namespace AppFramework
