// A canvas: the root of a tree of UI graphics, drawn by the render pass after the world, in
// ascending sorting order. A canvas under another canvas draws with its parent unless it
// overrides the sorting, in which case it is drawn on its own at its own order.
#pragma once

#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {
namespace UI {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
inline constexpr EnumNames kRenderModeNames{"RenderMode",
                                            {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                             {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                             {"WorldSpace", RenderMode::WorldSpace}}};
constexpr const EnumNames& EnumNamesOf(RenderMode) {
  return kRenderModeNames;
}

class Canvas : public Behaviour {
 public:
  ~Canvas() override;
  std::string_view TypeName() const override { return "Canvas"; }
  static void DeclareFields(FieldDeclaration<Canvas>& d) {
    d.Value("renderMode", &Canvas::renderMode, &Canvas::set_renderMode)
        .Value("overrideSorting", &Canvas::overrideSorting, &Canvas::set_overrideSorting)
        .Value(
            "sortingOrder", [](const Canvas& c) { return c.sortingOrder_; },
            &Canvas::set_sortingOrder);
  }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Canvas>(*this); }

  RenderMode renderMode() const { return renderMode_; }
  void set_renderMode(RenderMode mode) { renderMode_ = mode; }
  bool overrideSorting() const { return overrideSorting_; }
  void set_overrideSorting(bool value) { overrideSorting_ = value; }
  // A nested canvas that does not override reports its parent's order, as it draws with it.
  int sortingOrder() const;
  void set_sortingOrder(int order) { sortingOrder_ = order; }

  // The nearest enabled canvas above this one, or null.
  Canvas* parentCanvas() const;
  // A canvas draws on its own when it has no enabled parent canvas or overrides the sorting.
  bool drawsOnItsOwn() const;
  // The canvas this one draws with: itself when it draws on its own.
  const Canvas* sortingCanvas() const;

  // Enabled canvases, in the order they were enabled. Main thread only.
  static const std::vector<Canvas*>& Enabled();

  // The canvas a UI object draws in: the nearest enabled canvas on it or above it.
  static Canvas* Of(const GameObject* object);
  // Development mode: each root canvas in screen space that covers something else than the
  // screen (it has no CanvasScaler to fit it) gets one warning naming it. The render pass calls
  // it per frame.
  static void WarnRootsNotFittedToScreen();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
  bool overrideSorting_ = false;
  int sortingOrder_ = 0;
};

}  // namespace UI
}  // namespace engine
