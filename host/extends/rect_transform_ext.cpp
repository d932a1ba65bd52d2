/*
 * Reads and writes rectangle values as separate floats, so callers need not handle a vector
 * object. Each function dereferences its target directly, so the target must not be null.
 */
#include "host/extends/rect_transform_ext.h"

#include "platform/engine/core/rect_transform.h"

namespace Extends {

float RectTransformExt::getAnchoredPositionX(RectTransform* target) {
  return target->anchoredPosition().x;
}
float RectTransformExt::getAnchoredPositionY(RectTransform* target) {
  return target->anchoredPosition().y;
}
// Replaces both components; to change just one, pass the current value of the other, as read by
// getAnchoredPositionX or getAnchoredPositionY.
void RectTransformExt::setAnchoredPosition(RectTransform* target, float x, float y) {
  target->set_anchoredPosition({x, y});
}
float RectTransformExt::getSizeDeltaX(RectTransform* target) {
  return target->sizeDelta().x;
}
float RectTransformExt::getSizeDeltaY(RectTransform* target) {
  return target->sizeDelta().y;
}
void RectTransformExt::setSizeDelta(RectTransform* target, float x, float y) {
  target->set_sizeDelta({x, y});
}
float RectTransformExt::getPivotX(RectTransform* target) {
  return target->pivot().x;
}
float RectTransformExt::getPivotY(RectTransform* target) {
  return target->pivot().y;
}
void RectTransformExt::setPivot(RectTransform* target, float x, float y) {
  target->set_pivot({x, y});
}

}  // namespace Extends
