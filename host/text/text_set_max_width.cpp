/*
 * Decides whether a text's layout element should hold it at maxwidth, by comparing its laid-out
 * width with that limit.
 */
#include "host/text/text_set_max_width.h"

#include "platform/engine/core/game_object.h"

namespace AppFramework {

engine::UI::ContentSizeFitter* TextSetMaxWidth::csf() const {
  return engine::Object::ResolveAs<engine::UI::ContentSizeFitter>(csf_);
}
engine::UI::LayoutElement* TextSetMaxWidth::le() const {
  return engine::Object::ResolveAs<engine::UI::LayoutElement>(le_);
}
engine::RectTransform* TextSetMaxWidth::rtf() const {
  return engine::Object::ResolveAs<engine::RectTransform>(rtf_);
}

// Components are kept as handles and looked up again at each use. The layout element starts
// disabled so that the first layout gives the text its natural width.
void TextSetMaxWidth::Awake() {
  engine::GameObject* go = gameObject();
  if (auto* f = go->GetComponent<engine::UI::ContentSizeFitter>()) csf_ = f->handle();
  if (auto* e = go->GetComponent<engine::UI::LayoutElement>()) le_ = e->handle();
  if (auto* r = dynamic_cast<engine::RectTransform*>(go->transform())) rtf_ = r->handle();
  if (engine::UI::LayoutElement* e = le()) e->set_enabled(false);
}

void TextSetMaxWidth::Start() {
  if (maxwidth != 0)
    if (engine::UI::LayoutElement* e = le()) e->set_preferredWidth(maxwidth);
  StartCoroutine(FirstFrameEnd());
}

engine::Routine TextSetMaxWidth::FirstFrameEnd() {
  // Waits until the frame's end so that the rectangle is measured after layout. The component then
  // disables itself, its one check being done.
  co_await engine::EndOfFrame{};
  resetLayOutElement();
  set_enabled(false);
}

void TextSetMaxWidth::resetLayOutElement() {
  if (maxwidth == 0) return;
  engine::UI::LayoutElement* e = le();
  engine::RectTransform* r = rtf();
  if (!e || !r) return;
  // With maxwidth 300, a width of 420 turns the cap on and exactly 300 turns it off. Measuring
  // while the cap already holds the text at 300 would therefore release it.
  e->set_enabled(r->rect().width > maxwidth);
}

}  // namespace AppFramework
