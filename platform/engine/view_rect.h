// An orthographic view of the world: what a camera of the given half-height sees, centred on
// its object, with the screen's aspect. Visibility, the physics raycaster and screen-space
// placement use it to map between world points and screen pixels (origin bottom-left).
#pragma once

#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

namespace engine {

class ViewRect final : public Behaviour {
 public:
  ~ViewRect() override;
  std::string_view TypeName() const override { return "ViewRect"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  float orthographicSize() const { return orthographicSize_; }
  void set_orthographicSize(float s) { orthographicSize_ = s; }
  // The world rectangle in view (x, y plane).
  Rect worldRect() const;
  // z of the result: the point's distance in front of the view (along +z).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // z of the input: the distance in front of the view.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;

  static const std::vector<ViewRect*>& Enabled();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  float orthographicSize_ = 5;
};

}  // namespace engine
