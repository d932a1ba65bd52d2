#include "platform/engine/core/rect_transform.h"

namespace engine {

Rect RectTransform::parentRect() const {
  if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
  return {};
}

Rect RectTransform::rect() const {
  Vector2 size = sizeDelta_;
  if (auto* p = dynamic_cast<const RectTransform*>(parent())) {
    Rect pr = p->rect();
    size = Vector2::Scale(anchorMax_ - anchorMin_, pr.size()) + sizeDelta_;
  }
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::anchorReference() const {
  Rect pr = parentRect();
  Vector2 anchor = {anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
                    anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
  return pr.position() + Vector2::Scale(pr.size(), anchor);
}

Vector3 RectTransform::localPosition() const {
  Vector2 p = anchorReference() + anchoredPosition_;
  return {p.x, p.y, localPosition_.z};
}

void RectTransform::set_localPosition(Vector3 p) {
  anchoredPosition_ = Vector2(p.x, p.y) - anchorReference();
  localPosition_.z = p.z;
  NoteChange();
}

Vector2 RectTransform::offsetMin() const {
  return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_);
}

void RectTransform::set_offsetMin(Vector2 v) {
  Vector2 d = v - offsetMin();
  sizeDelta_ -= d;
  anchoredPosition_ += Vector2::Scale(d, Vector2::one() - pivot_);
  NoteChange();
}

Vector2 RectTransform::offsetMax() const {
  return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::set_offsetMax(Vector2 v) {
  Vector2 d = v - offsetMax();
  sizeDelta_ += d;
  anchoredPosition_ += Vector2::Scale(d, pivot_);
  NoteChange();
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
  Rect r = rect();
  corners[0] = {r.xMin(), r.yMin(), 0};
  corners[1] = {r.xMin(), r.yMax(), 0};
  corners[2] = {r.xMax(), r.yMax(), 0};
  corners[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
  GetLocalCorners(corners);
  for (int i = 0; i < 4; ++i) corners[i] = TransformPoint(corners[i]);
}

std::unique_ptr<Component> RectTransform::Clone() const {
  return std::unique_ptr<Component>(new RectTransform(*this));
}

}  // namespace engine
