/*
 * Fits a root canvas to the screen in two steps: Scale derives the pixels per canvas unit and
 * Apply writes the RectTransform from it. Apply runs on enable and in each LateUpdate, so screen
 * or setting changes are picked up by comparison, without notification.
 */
#include "platform/engine/ui/ui_canvas_scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/graphics/screen.h"

namespace engine {
namespace UI {

void CanvasScaler::DeclareFields(FieldDeclaration<CanvasScaler>& d) {
  d.Member("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Member("scaleFactor", &CanvasScaler::scaleFactor)
      .Member("referenceResolution", &CanvasScaler::referenceResolution)
      .Member("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasScaler::Scale() const {
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Guards log2 against non-positive ratios; the fallback is always above zero because Apply
  // divides by it.
  if (uiScaleMode != ScaleMode::ScaleWithScreenSize || referenceResolution.x <= 0 ||
      referenceResolution.y <= 0 || w <= 0 || h <= 0)
    return scaleFactor > 0 ? scaleFactor : 1;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logWidth = std::log2(w / referenceResolution.x);
  const float logHeight = std::log2(h / referenceResolution.y);
  // A 1600 x 900 screen against 800 x 600 has ratios 2 and 1.5; a match of 0.5 gives their
  // geometric mean, about 1.73.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void CanvasScaler::Apply() {
  auto* rt = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  if (!rt || rt->parent()) return;  // only a root canvas is fitted to the screen
  const float s = Scale();
  // At scale 2 a 1600 x 900 screen makes the canvas 800 x 450 units.
  const Vector2 size(static_cast<float>(Screen::width()) / s,
                     static_cast<float>(Screen::height()) / s);
  // Setting unchanged values would still mark the layout dirty every frame.
  if (rt->sizeDelta() == size && rt->localScale() == Vector3(s, s, 1) &&
      rt->pivot() == Vector2(0, 0) && rt->position() == Vector3())
    return;
  rt->set_pivot({0, 0});
  rt->set_sizeDelta(size);
  rt->set_localScale({s, s, 1});
  rt->set_position({0, 0, 0});
}

}  // namespace UI
}  // namespace engine
