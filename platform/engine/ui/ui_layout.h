// UI layout: what a UI object would like to be sized to, and the fitters that size it.
//
// Each layout-aware component gives min / preferred / flexible sizes (negative means "no say")
// and a priority; for each property the highest priority with a say wins, ties take the largest.
// A LayoutElement (priority 1) overrides what the graphics on its object report. The layout pass
// runs every frame after LateUpdate, before drawing: each enabled ContentSizeFitter sets its
// rectangle's width, then its height (a text's preferred height depends on its width).
#pragma once

#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

class Engine;
class RectTransform;

namespace UI {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual float minWidth() = 0;
  virtual float preferredWidth() = 0;
  virtual float flexibleWidth() = 0;
  virtual float minHeight() = 0;
  virtual float preferredHeight() = 0;
  virtual float flexibleHeight() = 0;
  virtual int layoutPriority() = 0;
};

class LayoutElement : public Behaviour, public ILayoutElement {
 public:
  std::string_view TypeName() const override { return "LayoutElement"; }
  static void DeclareFields(FieldDeclaration<LayoutElement>& d) {
    d.Value("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::set_ignoreLayout)
        .Value(
            "minWidth", [](const LayoutElement& e) { return e.minWidth_; },
            &LayoutElement::set_minWidth)
        .Value(
            "minHeight", [](const LayoutElement& e) { return e.minHeight_; },
            &LayoutElement::set_minHeight)
        .Value(
            "preferredWidth", [](const LayoutElement& e) { return e.preferredWidth_; },
            &LayoutElement::set_preferredWidth)
        .Value(
            "preferredHeight", [](const LayoutElement& e) { return e.preferredHeight_; },
            &LayoutElement::set_preferredHeight)
        .Value(
            "flexibleWidth", [](const LayoutElement& e) { return e.flexibleWidth_; },
            &LayoutElement::set_flexibleWidth)
        .Value(
            "flexibleHeight", [](const LayoutElement& e) { return e.flexibleHeight_; },
            &LayoutElement::set_flexibleHeight)
        .Value(
            "layoutPriority", [](const LayoutElement& e) { return e.layoutPriority_; },
            &LayoutElement::set_layoutPriority);
  }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<LayoutElement>(*this);
  }

  bool ignoreLayout() const { return ignoreLayout_; }
  void set_ignoreLayout(bool v) { ignoreLayout_ = v; }
  float minWidth() override { return minWidth_; }
  void set_minWidth(float v) { minWidth_ = v; }
  float preferredWidth() override { return preferredWidth_; }
  void set_preferredWidth(float v) { preferredWidth_ = v; }
  float flexibleWidth() override { return flexibleWidth_; }
  void set_flexibleWidth(float v) { flexibleWidth_ = v; }
  float minHeight() override { return minHeight_; }
  void set_minHeight(float v) { minHeight_ = v; }
  float preferredHeight() override { return preferredHeight_; }
  void set_preferredHeight(float v) { preferredHeight_ = v; }
  float flexibleHeight() override { return flexibleHeight_; }
  void set_flexibleHeight(float v) { flexibleHeight_ = v; }
  int layoutPriority() override { return layoutPriority_; }
  void set_layoutPriority(int v) { layoutPriority_ = v; }

 private:
  bool ignoreLayout_ = false;
  float minWidth_ = -1, preferredWidth_ = -1, flexibleWidth_ = -1;
  float minHeight_ = -1, preferredHeight_ = -1, flexibleHeight_ = -1;
  int layoutPriority_ = 1;
};

class ContentSizeFitter : public Behaviour {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  static constexpr EnumNames kFitModeNames{"FitMode",
                                           {{"Unconstrained", FitMode::Unconstrained},
                                            {"MinSize", FitMode::MinSize},
                                            {"PreferredSize", FitMode::PreferredSize}}};
  friend constexpr const EnumNames& EnumNamesOf(FitMode) { return kFitModeNames; }
  ~ContentSizeFitter() override;
  std::string_view TypeName() const override { return "ContentSizeFitter"; }
  static void DeclareFields(FieldDeclaration<ContentSizeFitter>& d) {
    d.Value("horizontalFit", &ContentSizeFitter::horizontalFit,
            &ContentSizeFitter::set_horizontalFit)
        .Value("verticalFit", &ContentSizeFitter::verticalFit, &ContentSizeFitter::set_verticalFit);
  }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<ContentSizeFitter>(*this);
  }

  FitMode horizontalFit() const { return horizontalFit_; }
  void set_horizontalFit(FitMode m) { horizontalFit_ = m; }
  FitMode verticalFit() const { return verticalFit_; }
  void set_verticalFit(FitMode m) { verticalFit_ = m; }

  void SetLayoutHorizontal();
  void SetLayoutVertical();

  // Enabled fitters, in the order they were enabled. Main thread only.
  static const std::vector<ContentSizeFitter*>& Enabled();

  ContentSizeFitter() = default;
  ContentSizeFitter(const ContentSizeFitter& other)
      : Behaviour(other), horizontalFit_(other.horizontalFit_), verticalFit_(other.verticalFit_) {}

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Fit(int axis, FitMode mode);
  FitMode horizontalFit_ = FitMode::Unconstrained;
  FitMode verticalFit_ = FitMode::Unconstrained;
};

namespace LayoutUtility {
float GetMinWidth(const RectTransform* rect);
float GetPreferredWidth(const RectTransform* rect);  // at least the min width
float GetFlexibleWidth(const RectTransform* rect);
float GetMinHeight(const RectTransform* rect);
float GetPreferredHeight(const RectTransform* rect);
float GetFlexibleHeight(const RectTransform* rect);
}  // namespace LayoutUtility

// Sets a rectangle's size on one axis (0 horizontal, 1 vertical) keeping its anchors; the
// graphics on it are marked dirty when the size changes.
void SetSizeWithCurrentAnchors(RectTransform* rect, int axis, float size);

class LayoutPass {
 public:
  explicit LayoutPass(Engine& engine);
  ~LayoutPass();
  LayoutPass(const LayoutPass&) = delete;
  LayoutPass& operator=(const LayoutPass&) = delete;
  // Resolves every enabled fitter now; the frame hook calls it once per frame.
  static void Run();

 private:
  Engine* engine_;
  int hook_ = 0;
};

}  // namespace UI
}  // namespace engine
