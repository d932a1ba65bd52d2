// A canvas scaler: fits the root canvas on its object to the screen. The canvas's RectTransform
// covers the screen from its bottom-left corner, in canvas units of `scaleFactor` pixels each:
// ConstantPixelSize uses scaleFactor as set; ScaleWithScreenSize computes it so that the
// reference resolution fits, blending between matching the width (matchWidthOrHeight 0) and the
// height (1) on a logarithmic scale, as a layout made for one phone should look on another.
// Applied when enabled and again whenever the screen or a setting changes.
#pragma once

#include <string_view>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {
namespace UI {

class CanvasScaler final : public Behaviour {
 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  static constexpr EnumNames kScaleModeNames{
      "CanvasScalerScaleMode",
      {{"ConstantPixelSize", ScaleMode::ConstantPixelSize},
       {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}}};
  friend constexpr const EnumNames& EnumNamesOf(ScaleMode) { return kScaleModeNames; }

  std::string_view TypeName() const override { return "CanvasScaler"; }
  static void DeclareFields(FieldDeclaration<CanvasScaler>& d);
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;  // ConstantPixelSize only
  Vector2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;

  // Sizes and scales the canvas's RectTransform for the current screen now.
  void Apply();
  // Pixels per canvas unit for the current screen.
  float Scale() const;

 protected:
  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }
};

}  // namespace UI
}  // namespace engine
