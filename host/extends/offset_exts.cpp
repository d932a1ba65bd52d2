/*
 * Moves, turns or scales a behaviour's own transform from a target's on each refresh. A Keep call
 * stores the target, the parameters and a mode; Refresh, run from Update or LateUpdate, then acts
 * on that mode until it becomes Null. The target is held as a handle and resolved anew at each
 * refresh, so a destroyed target is noticed there and resets the mode. The field declarations at
 * the end expose the same state to the scene data.
 */
#include "host/extends/offset_exts.h"

#include "host/extends/forwarding_call.h"
#include "platform/engine/core/time.h"

namespace Extends {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// ---- position ------------------------------------------------------------------------------

void PositionOffectExt::KeepPositionOffest(Transform* des, float x, float y, float z) {
  mTargetDes = des;
  mOffest = {x, y, z};
  mOt = OffsetType::KeepOffset;
  // Applies the offset at once, so the object does not wait at its old place for the next tick.
  // The frame time has no effect in this mode.
  Refresh(engine::Time::deltaTime());
}

void PositionOffectExt::KeepScreenPositionOffest(Transform* des, engine::Camera* meCam,
                                                 engine::Camera* targetCam, float x, float y,
                                                 float z) {
  mTargetDes = des;
  mMeCam = meCam;
  mTargetCam = targetCam;
  mOffest = {x, y, z};
  mOt = OffsetType::ScreenKeepOffset;
  Refresh(engine::Time::deltaTime());
}

// Unlike the two offset calls, this does not refresh: the first step comes with the next tick, so
// neither callback runs inside this call.
void PositionOffectExt::KeepPositionFollow(Transform* des, float speed, float limitDist,
                                           lua::Function successfollow, lua::Function missdes) {
  mTargetDes = des;
  mSpeed = speed;
  mLimitDist = limitDist;
  mSuccessfollow = std::move(successfollow);
  mMissdes = std::move(missdes);
  mOt = OffsetType::Follow;
}

void PositionOffectExt::Refresh(float deltaTime) {
  if (mOt == OffsetType::Null) return;
  Transform* target = mTargetDes.get();
  if (!target) {
    const bool wasFollow = mOt == OffsetType::Follow;
    // The mode is cleared before the callback runs. The loss is thus reported once, and a new
    // action started by the callback survives, since nothing after the call touches the mode.
    mOt = OffsetType::Null;
    if (wasFollow) ForwardCall(mMissdes);
    return;
  }
  Transform* self = transform();
  switch (mOt) {
    case OffsetType::ScreenKeepOffset: {
      engine::Camera* me = mMeCam.get();
      engine::Camera* other = mTargetCam.get();
      if (!me || !other) {
        mOt = OffsetType::Null;
        return;
      }
      // The offset is added in world space, before projection. Going out through the target's
      // camera and back in through this object's own puts both at the same screen point, even when
      // the cameras differ.
      const Vector3 screen = other->WorldToScreenPoint(target->position() + mOffest);
      self->set_position(me->ScreenToWorldPoint(screen));
      return;
    }
    case OffsetType::Follow: {
      const Vector3 d = target->position() - self->position();
      if (d.magnitude() > mLimitDist) {
        const Vector3 next = self->position() + d.normalized() * (deltaTime * mSpeed);
        // A positive dot product means the step has not reached or passed the target. At distance
        // 10, speed 5 and a frame of 0.1 s the step is 0.5 and 9.5 remains, so the object just
        // moves. At distance 0.4 the same step would overshoot by 0.1, so it snaps to the target
        // instead.
        if (Vector3::Dot(d, target->position() - next) > 0) {
          self->set_position(next);
          return;
        }
        self->set_position(target->position());
      }
      // Reached after a snap, or without moving when already within mLimitDist. The mode stays
      // Follow, so the callback runs again on each refresh in range unless something changes the
      // mode.
      ForwardCall(mSuccessfollow);
      return;
    }
    case OffsetType::KeepOffset:
      // The offset is subtracted here, while the screen mode adds it: a target at x = 5 with
      // offset 2 puts this object at x = 3.
      self->set_position(target->position() - mOffest);
      return;
    case OffsetType::Null:
      return;
  }
}

void PositionOffectExt::Update() {
  if (!mRefresh_inLateUpdate) Refresh(engine::Time::deltaTime());
}
void PositionOffectExt::LateUpdate() {
  if (mRefresh_inLateUpdate) Refresh(engine::Time::deltaTime());
}
void PositionOffectExt::OnDestroy() {
  // Drops the references to the Lua callbacks; an exception from the release must not escape into
  // the engine's teardown.
  try {
    mSuccessfollow = {};
    mMissdes = {};
  } catch (...) {
  }
}

// ---- rotation ------------------------------------------------------------------------------

void RotationOffectExt::KeepRotation(Transform* des, OffsetType mode) {
  // Takes effect at the next tick. Passing KeppSameRotation here uses whatever mLocalFollow
  // already holds.
  mTargetDes = des;
  mOt = mode;
}

void RotationOffectExt::KeepSameRotation(Transform* des, bool localfollow) {
  mTargetDes = des;
  mOt = OffsetType::KeppSameRotation;
  mLocalFollow = localfollow;
}

void RotationOffectExt::Refresh() {
  if (mOt == OffsetType::Null) return;
  Transform* target = mTargetDes.get();
  if (!target) {
    mOt = OffsetType::Null;
    return;
  }
  Transform* self = transform();
  if (mOt == OffsetType::KeppSameRotation) {
    if (mLocalFollow)
      self->set_localRotation(target->localRotation());
    else
      self->set_rotation(target->rotation());
    return;
  }
  // Coinciding positions give a zero vector, which has no direction to turn to, so the current
  // rotation is kept.
  if (target->position() == self->position()) return;
  const Vector3 v = target->position() - self->position();
  switch (mOt) {
    case OffsetType::Forward:
      self->set_rotation(Quaternion::LookRotation(v));
      break;
    case OffsetType::Back:
      self->set_rotation(Quaternion::LookRotation(-v));
      break;
    case OffsetType::Up:
      // The rotation is built afresh from the world axis rather than added to the current one, so
      // repeated refreshes do not accumulate. The opposite modes negate v to point the same axis
      // away from the target.
      self->set_rotation(Quaternion::FromToRotation(Vector3::up(), v));
      break;
    case OffsetType::Down:
      self->set_rotation(Quaternion::FromToRotation(Vector3::up(), -v));
      break;
    case OffsetType::Right:
      self->set_rotation(Quaternion::FromToRotation(Vector3::right(), v));
      break;
    case OffsetType::Left:
      self->set_rotation(Quaternion::FromToRotation(Vector3::right(), -v));
      break;
    default:
      break;
  }
}

void RotationOffectExt::Update() {
  if (!mRefresh_inLateUpdate) Refresh();
}
void RotationOffectExt::LateUpdate() {
  if (mRefresh_inLateUpdate) Refresh();
}

// ---- scale ---------------------------------------------------------------------------------

void ScaleOffectExt::KeepScaleOffest(Transform* des, float x, float y, float z) {
  mTargetDes = des;
  mOt = OffsetType::KeppScaleOffset;
  mOffest = {x, y, z};
  Refresh();
}

void ScaleOffectExt::Refresh() {
  if (mOt == OffsetType::Null) return;
  Transform* target = mTargetDes.get();
  if (!target) {
    mOt = OffsetType::Null;
    return;
  }
  // A difference, not a ratio: a target scale of 2 with offset 0.5 gives 1.5, and a target scale
  // of 4 gives 3.5.
  transform()->set_localScale(target->localScale() - mOffest);
}

void ScaleOffectExt::Update() {
  if (!mRefresh_inLateUpdate) Refresh();
}
void ScaleOffectExt::LateUpdate() {
  if (mRefresh_inLateUpdate) Refresh();
}

namespace {

// A Weak<T> member as a reference field of the scene data.
template <class C, class T>
auto WeakGetter(Weak<T> C::*m) {
  return [m](const C& c) { return (c.*m).handle(); };
}
template <class C, class T>
auto WeakSetter(Weak<T> C::*m) {
  // Stores the handle without resolving it, so the referenced object need not exist yet when the
  // field is set.
  return [m](C& c, engine::ObjectHandle h) { c.*m = Weak<T>::FromHandle(h); };
}

}  // namespace

// The Lua callbacks are not declared, so a Follow mode set through these fields has none until
// KeepPositionFollow supplies them.
void PositionOffectExt::DeclareFields(engine::FieldDeclaration<PositionOffectExt>& d) {
  using P = PositionOffectExt;
  d.Member("mRefresh_inLateUpdate", &P::mRefresh_inLateUpdate)
      .Reference("mTargetDes", "Transform", WeakGetter(&P::mTargetDes), WeakSetter(&P::mTargetDes))
      .Member("mOffest", &P::mOffest)
      .Member("mOt", &P::mOt)
      .Member("mSpeed", &P::mSpeed)
      .Member("mLimitDist", &P::mLimitDist)
      .Reference("mMeCam", "Camera", WeakGetter(&P::mMeCam), WeakSetter(&P::mMeCam))
      .Reference("mTargetCam", "Camera", WeakGetter(&P::mTargetCam), WeakSetter(&P::mTargetCam));
}

void RotationOffectExt::DeclareFields(engine::FieldDeclaration<RotationOffectExt>& d) {
  using R = RotationOffectExt;
  d.Member("mRefresh_inLateUpdate", &R::mRefresh_inLateUpdate)
      .Reference("mTargetDes", "Transform", WeakGetter(&R::mTargetDes), WeakSetter(&R::mTargetDes))
      .Member("mOt", &R::mOt)
      .Member("mLocalFollow", &R::mLocalFollow);
}

void ScaleOffectExt::DeclareFields(engine::FieldDeclaration<ScaleOffectExt>& d) {
  using S = ScaleOffectExt;
  d.Member("mRefresh_inLateUpdate", &S::mRefresh_inLateUpdate)
      .Reference("mTargetDes", "Transform", WeakGetter(&S::mTargetDes), WeakSetter(&S::mTargetDes))
      .Member("mOt", &S::mOt)
      .Member("mOffest", &S::mOffest);
}

}  // namespace Extends
