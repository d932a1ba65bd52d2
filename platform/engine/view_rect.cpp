/*
 * Keeps a shared list of the enabled views and converts between world points and screen pixels.
 * Both conversions go through worldRect, computed anew on each call, so they follow the object's
 * position and the screen size at once.
 */
#include "platform/engine/view_rect.h"

#include <algorithm>

#include "platform/engine/screen.h"
#include "platform/engine/transform.h"

namespace engine {

namespace {
std::vector<ViewRect*>& List() {
  static std::vector<ViewRect*> list;
  return list;
}
float Aspect() { return Screen::height() > 0 ? static_cast<float>(Screen::width()) / Screen::height() : 1.0f; }
}  // namespace

// Erasing here as well as in OnDisable leaves no dangling pointer in the list.
ViewRect::~ViewRect() { std::erase(List(), this); }
const std::vector<ViewRect*>& ViewRect::Enabled() { return List(); }
void ViewRect::OnEnable() {
  if (std::find(List().begin(), List().end(), this) == List().end()) List().push_back(this);
}
void ViewRect::OnDisable() { std::erase(List(), this); }

Rect ViewRect::worldRect() const {
  // On a 1920x1080 screen, size 5 at the origin gives x -8.89, y -5, width 17.78, height 10.
  const Vector3 c = transform()->position();
  const float h = orthographicSize_, w = h * Aspect();
  return {c.x - w, c.y - h, 2 * w, 2 * h};
}

Vector3 ViewRect::WorldToScreenPoint(Vector3 p) const {
  const Rect r = worldRect();
  const float z = p.z - transform()->position().z;
  return {(p.x - r.x) / r.width * Screen::width(), (p.y - r.y) / r.height * Screen::height(), z};
}

Vector3 ViewRect::ScreenToWorldPoint(Vector3 s) const {
  const Rect r = worldRect();
  // A screen size of 0 divides by 1 instead.
  return {r.x + s.x / std::max(1, Screen::width()) * r.width,
          r.y + s.y / std::max(1, Screen::height()) * r.height, transform()->position().z + s.z};
}

}  // namespace engine
