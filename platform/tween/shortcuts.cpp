/*
 * Builds tweens that drive transforms and UI graphics and hands each to the current manager, which
 * advances it from then on. A TransformTween reads its start value in Startup, not when it is
 * created, and its steps are then computed from that start and a fixed change. Image and text
 * colours go through closures over an object handle instead, and paths through PathTween.
 */
#include "platform/tween/shortcuts.h"

#include <cmath>

#include "platform/engine/core/object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_text.h"

namespace tween {

using engine::Color;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// The signed difference b - a in -180..180 degrees.
float ShortAngle(float a, float b) {
  // fmod keeps the sign and stays within 360 either way, so one correction is enough: from 350 to
  // 10 gives -340, then 20.
  float d = std::fmod(b - a, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

template <class T>
std::shared_ptr<T> Register(std::shared_ptr<T> t) {
  // The manager's list shares ownership, so the tween runs on even if the caller drops the
  // returned pointer.
  TweenManager::Current().Add(t);
  return t;
}

}  // namespace

TransformTween::TransformTween(Transform* target, Property property, Vector3 endValue,
                               float duration, bool snapping)
    : Tween(duration), snapping_(snapping), property_(property), end_(endValue) {
  SetTarget(target);
  // AdvanceSimple casts a tween with this flag to TransformTween and calls ApplyWorldMove in place
  // of the virtual Apply, so only a Position tween of this class may set it.
  worldMove_ = property == Property::Position;
}

bool TransformTween::Startup() {
  auto* t = static_cast<Transform*>(resolvedTarget());
  if (!t) return false;
  switch (property_) {
    case Property::Position:
      start_ = t->position();
      break;
    case Property::LocalPosition:
      start_ = t->localPosition();
      break;
    case Property::Scale:
      start_ = t->localScale();
      break;
    case Property::Rotation:
      start_ = t->eulerAngles();
      break;
    case Property::LocalRotation:
      start_ = t->localEulerAngles();
      break;
  }
  // Overwrites the offset with an absolute end, so a second run would add the start twice; Start
  // is called only while the tween isn't started.
  if (relative()) end_ = start_ + end_;
  // Each axis takes its own short way, so y from 350 to 10 turns by 20, and a rotation by a full
  // 360 comes out as no change. Distance() sees these shortened values too.
  if (property_ == Property::Rotation || property_ == Property::LocalRotation) {
    change_ = {ShortAngle(start_.x, end_.x), ShortAngle(start_.y, end_.y),
               ShortAngle(start_.z, end_.z)};
  } else {
    change_ = end_ - start_;
  }
  return true;
}

void TransformTween::Apply(float progress) {
  auto* t = static_cast<Transform*>(resolvedTarget());
  if (!t) return;
  // Progress may leave 0..1: in the third Incremental loop an eased 0.5 arrives as 2.5 and lands
  // at start_ + 2.5 * change_.
  Vector3 v = start_ + change_ * progress;
  // Rounds only the value written; start_ and change_ stay exact, so errors don't add up.
  if (snapping_) v = Snap(v);
  switch (property_) {
    case Property::Position:
      t->set_position(v);
      break;
    case Property::LocalPosition:
      t->set_localPosition(v);
      break;
    case Property::Scale:
      t->set_localScale(v);
      break;
    case Property::Rotation:
      t->set_rotation(Quaternion::Euler(v));
      break;
    case Property::LocalRotation:
      t->set_localRotation(Quaternion::Euler(v));
      break;
  }
}

std::shared_ptr<TransformTween> DOMove(Transform* target, Vector3 endValue, float duration,
                                       bool snapping) {
  return Register(MakeTween<TransformTween>(target, TransformTween::Property::Position, endValue,
                                            duration, snapping));
}
std::shared_ptr<TransformTween> DOLocalMove(Transform* target, Vector3 endValue, float duration,
                                            bool snapping) {
  return Register(MakeTween<TransformTween>(target, TransformTween::Property::LocalPosition,
                                            endValue, duration, snapping));
}
std::shared_ptr<TransformTween> DOScale(Transform* target, Vector3 endValue, float duration) {
  return Register(
      MakeTween<TransformTween>(target, TransformTween::Property::Scale, endValue, duration));
}
std::shared_ptr<TransformTween> DOScale(Transform* target, float endValue, float duration) {
  return DOScale(target, Vector3(endValue, endValue, endValue), duration);
}
std::shared_ptr<TransformTween> DORotate(Transform* target, Vector3 endValue, float duration) {
  return Register(
      MakeTween<TransformTween>(target, TransformTween::Property::Rotation, endValue, duration));
}
std::shared_ptr<TransformTween> DOLocalRotate(Transform* target, Vector3 endValue, float duration) {
  return Register(MakeTween<TransformTween>(target, TransformTween::Property::LocalRotation,
                                            endValue, duration));
}

std::shared_ptr<PathTween> DOPath(Transform* target, std::vector<Vector3> path, float duration,
                                  PathType type, PathMode mode, int resolution) {
  // The last argument picks the space: false reads and writes the world position, true in
  // DOLocalPath the local one.
  return Register(
      MakeTween<PathTween>(target, std::move(path), duration, type, mode, resolution, false));
}
std::shared_ptr<PathTween> DOLocalPath(Transform* target, std::vector<Vector3> path, float duration,
                                       PathType type, PathMode mode, int resolution) {
  return Register(
      MakeTween<PathTween>(target, std::move(path), duration, type, mode, resolution, true));
}

namespace {

// Colour tweens of a graphic found through its handle on every call: the tween's target check
// runs before them, so a destroyed graphic is never reached.
template <class G>
std::shared_ptr<ColorTween> GraphicColor(G* target, Color endValue, float duration,
                                         bool alphaOnly) {
  engine::ObjectHandle h = target ? target->handle() : engine::ObjectHandle{};
  auto get = [h]() {
    G* g = engine::Object::ResolveAs<G>(h);
    return g ? g->color() : Color();
  };
  // A fade leaves the colour channels as they are at each step and drives only alpha.
  auto set = [h, alphaOnly](Color c) {
    G* g = engine::Object::ResolveAs<G>(h);
    if (!g) return;
    if (alphaOnly) {
      Color now = g->color();
      now.a = c.a;
      c = now;
    }
    g->set_color(c);
  };
  // DOFade passes black with only alpha filled in; taking the graphic's own channels makes the end
  // colour differ from the present one in alpha alone.
  if (alphaOnly && target) {
    Color c = target->color();
    endValue = Color(c.r, c.g, c.b, endValue.a);
  }
  auto t = MakeTween<ColorTween>(get, set, endValue, duration);
  // The target lets the manager's calls by object find this tween, and lets Update kill it once
  // the graphic is gone.
  t->SetTarget(target);
  return Register(t);
}

}  // namespace

std::shared_ptr<ColorTween> DOFade(engine::UI::Image* target, float endAlpha, float duration) {
  return GraphicColor(target, Color(0, 0, 0, endAlpha), duration, true);
}
std::shared_ptr<ColorTween> DOFade(engine::UI::Text* target, float endAlpha, float duration) {
  return GraphicColor(target, Color(0, 0, 0, endAlpha), duration, true);
}
// Drives alpha as well, so a fade on the same graphic competes with it: the tween later in the
// manager's list writes last.
std::shared_ptr<ColorTween> DOColor(engine::UI::Image* target, Color endValue, float duration) {
  return GraphicColor(target, endValue, duration, false);
}
std::shared_ptr<ColorTween> DOColor(engine::UI::Text* target, Color endValue, float duration) {
  return GraphicColor(target, endValue, duration, false);
}

}  // namespace tween
