// Number-based accessors of UI rectangles, registered as methods of RectTransform: one component
// read at a time, both set at once.
#pragma once

namespace engine {
class RectTransform;
}

namespace Extends {

class RectTransformExt {
 public:
  using RectTransform = engine::RectTransform;

  static float getAnchoredPositionX(RectTransform* target);
  static float getAnchoredPositionY(RectTransform* target);
  static void setAnchoredPosition(RectTransform* target, float x, float y);
  static float getSizeDeltaX(RectTransform* target);
  static float getSizeDeltaY(RectTransform* target);
  static void setSizeDelta(RectTransform* target, float x, float y);
  static float getPivotX(RectTransform* target);
  static float getPivotY(RectTransform* target);
  static void setPivot(RectTransform* target, float x, float y);
};

}  // namespace Extends
