// The Transform of UI objects: a rectangle placed by anchors inside its parent's rectangle.
//
// The anchors are fractions of the parent rectangle; the pivot is a fraction of this rectangle.
// The rectangle's size is (anchorMax - anchorMin) * parentSize + sizeDelta, and the pivot sits
// at anchoredPosition from the anchor reference point (the anchors' box interpolated by the
// pivot). A RectTransform whose parent has no rectangle uses sizeDelta as its size. The local
// position follows from these values, so resizing a parent moves and resizes its children.
#pragma once

#include "platform/engine/base/math.h"
#include "platform/engine/core/transform.h"

namespace engine {

class RectTransform final : public Transform {
 public:
  RectTransform() = default;
  std::string_view TypeName() const override { return "RectTransform"; }

  Vector2 anchoredPosition() const { return anchoredPosition_; }
  void set_anchoredPosition(Vector2 p) {
    anchoredPosition_ = p;
    NoteChange();
  }
  Vector3 anchoredPosition3D() const {
    return {anchoredPosition_.x, anchoredPosition_.y, localPosition_.z};
  }
  Vector2 sizeDelta() const { return sizeDelta_; }
  void set_sizeDelta(Vector2 s) {
    sizeDelta_ = s;
    NoteChange();
  }
  Vector2 pivot() const { return pivot_; }
  void set_pivot(Vector2 p) {
    pivot_ = p;
    NoteChange();
  }
  Vector2 anchorMin() const { return anchorMin_; }
  void set_anchorMin(Vector2 a) {
    anchorMin_ = a;
    NoteChange();
  }
  Vector2 anchorMax() const { return anchorMax_; }
  void set_anchorMax(Vector2 a) {
    anchorMax_ = a;
    NoteChange();
  }
  // Edges relative to the anchors: lower-left and upper-right corner offsets.
  Vector2 offsetMin() const;
  void set_offsetMin(Vector2 v);
  Vector2 offsetMax() const;
  void set_offsetMax(Vector2 v);

  // In local space, relative to the pivot.
  Rect rect() const;
  // Corners (bottom-left, top-left, top-right, bottom-right) in local / world space.
  void GetLocalCorners(Vector3 corners[4]) const;
  void GetWorldCorners(Vector3 corners[4]) const;

  Vector3 localPosition() const override;
  void set_localPosition(Vector3 p) override;

  std::unique_ptr<Component> Clone() const override;

 private:
  friend class GameObject;
  RectTransform(const RectTransform& other) = default;
  Rect parentRect() const;  // zero rect when the parent is no RectTransform
  Vector2 anchorReference() const;

  Vector2 anchoredPosition_;
  Vector2 sizeDelta_{100, 100};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Derived<Rect> rect_;  // rect(): every child's position reads its parent's
};

}  // namespace engine
