/*
 * Turns anchors, pivot, size delta and anchored position into a rectangle and a local position,
 * and back. rect() computes sizes from the parent chain and keeps them in rect_; localPosition()
 * builds on the parent's rectangle through anchorReference(). The setters here convert their input
 * to the stored values and finish with NoteChange().
 */
#include "platform/engine/core/rect_transform.h"

namespace engine {

Rect RectTransform::parentRect() const {
  if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
  return {};
}

Rect RectTransform::rect() const {
  if (rect_.Valid()) return rect_.value;
  // Up to the first rectangle still known (or the top of the UI), then down again, without
  // recursion: UI hierarchies may be deep.
  std::vector<const RectTransform*> chain{this};
  // Collects ancestors whose rectangle is unknown, stopping at a known one or at a parent that is
  // no RectTransform.
  for (auto* p = dynamic_cast<const RectTransform*>(parent()); p && !p->rect_.Valid();
       p = dynamic_cast<const RectTransform*>(p->parent()))
    chain.push_back(p);
  auto* top = dynamic_cast<const RectTransform*>(chain.back()->parent());
  // If top exists, the walk stopped because its rectangle is valid, so reading the value directly
  // is sound.
  const Rect* above = top ? &top->rect_.value : nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const RectTransform& r = **it;
    Vector2 size = r.sizeDelta_;
    // Anchors 0 to 1 under a parent 400 wide with sizeDelta -20 give a width of 380.
    if (above) size = Vector2::Scale(r.anchorMax_ - r.anchorMin_, above->size()) + r.sizeDelta_;
    // The origin is the pivot: 200 by 100 with pivot 0.5, 0.5 starts at -100, -50. Storing each
    // result supplies the next child down and later calls.
    above = &r.rect_.Set({-r.pivot_.x * size.x, -r.pivot_.y * size.y, size.x, size.y});
  }
  return rect_.value;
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
  // anchoredPosition_ is the stored value, so the reference point that localPosition() adds is
  // subtracted here.
  anchoredPosition_ = Vector2(p.x, p.y) - anchorReference();
  localPosition_.z = p.z;
  NoteChange();
}

Vector2 RectTransform::offsetMin() const {
  return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_);
}

void RectTransform::set_offsetMin(Vector2 v) {
  Vector2 d = v - offsetMin();
  // Moves the lower-left edge and leaves the opposite one in place: with pivot 0.5 and d 10, the
  // size drops by 10 and the position rises by 5, so offsetMin gains 10 and offsetMax stays.
  sizeDelta_ -= d;
  anchoredPosition_ += Vector2::Scale(d, Vector2::one() - pivot_);
  NoteChange();
}

Vector2 RectTransform::offsetMax() const {
  return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::set_offsetMax(Vector2 v) {
  Vector2 d = v - offsetMax();
  // The mirror case: growth is shared by the pivot so that offsetMin stays where it was.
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
