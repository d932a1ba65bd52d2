// Offset animations: one scene object tracks another each frame (in Update, or in LateUpdate
// when mRefresh_inLateUpdate). PositionOffectExt keeps a world offset, keeps a screen offset
// through two cameras, or follows at a speed with Lua callbacks on arrival and on loss of the
// target; RotationOffectExt copies the target's rotation or turns one axis towards or away from
// it; ScaleOffectExt keeps the local scale at a fixed difference from the target's. A lost
// target (or, on screen, a lost camera) idles the behaviour.
#pragma once

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/camera.h"
#include "platform/lua/reference.h"

namespace Extends {

// A reference to a scene-object component that reads as empty once the component is gone.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* p) : handle_(p ? p->handle() : engine::ObjectHandle{}) {}  // NOLINT
  T* get() const { return engine::Object::ResolveAs<T>(handle_); }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  engine::ObjectHandle handle() const { return handle_; }
  static Weak FromHandle(engine::ObjectHandle h) {
    Weak w;
    w.handle_ = h;
    return w;
  }

 private:
  engine::ObjectHandle handle_;
};

class PositionOffectExt final : public engine::Behaviour {
 public:
  enum class OffsetType { Null = 0, KeepOffset = 1, Follow = 2, ScreenKeepOffset = 3 };
  static constexpr engine::EnumNames kOffsetTypeNames{
      "PositionOffsetType",
      {{"Null", OffsetType::Null},
       {"KeepOffset", OffsetType::KeepOffset},
       {"Follow", OffsetType::Follow},
       {"ScreenKeepOffset", OffsetType::ScreenKeepOffset}}};
  friend constexpr const engine::EnumNames& EnumNamesOf(OffsetType) { return kOffsetTypeNames; }
  std::string_view TypeName() const override { return "PositionOffectExt"; }
  static void DeclareFields(engine::FieldDeclaration<PositionOffectExt>& d);

  bool mRefresh_inLateUpdate = false;
  Weak<engine::Transform> mTargetDes;
  engine::Vector3 mOffest;
  OffsetType mOt = OffsetType::Null;
  float mSpeed = 0;
  float mLimitDist = 0;
  lua::Function mSuccessfollow;
  lua::Function mMissdes;
  Weak<engine::Camera> mMeCam;
  Weak<engine::Camera> mTargetCam;

  void RefreshInLateUpdate(bool refresh_inLateUpdate) {
    mRefresh_inLateUpdate = refresh_inLateUpdate;
  }
  void KeepPositionOffest(engine::Transform* des, float x, float y, float z);
  void KeepScreenPositionOffest(engine::Transform* des, engine::Camera* meCam,
                                engine::Camera* targetCam, float x, float y, float z);
  void KeepPositionFollow(engine::Transform* des, float speed, float limitDist,
                          lua::Function successfollow, lua::Function missdes);
  void StopPositionAction() { mOt = OffsetType::Null; }
  // One refresh with the frame time given (the frame ticks pass the scaled frame time).
  void Refresh(float deltaTime);

  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;
};

class RotationOffectExt final : public engine::Behaviour {
 public:
  enum class OffsetType {
    Null = 0,
    KeppSameRotation = 1,
    Forward = 2,
    Up = 3,
    Right = 4,
    Back = 5,
    Down = 6,
    Left = 7
  };
  static constexpr engine::EnumNames kOffsetTypeNames{
      "RotationOffsetType",
      {{"Null", OffsetType::Null},
       {"KeppSameRotation", OffsetType::KeppSameRotation},
       {"Forward", OffsetType::Forward},
       {"Up", OffsetType::Up},
       {"Right", OffsetType::Right},
       {"Back", OffsetType::Back},
       {"Down", OffsetType::Down},
       {"Left", OffsetType::Left}}};
  friend constexpr const engine::EnumNames& EnumNamesOf(OffsetType) { return kOffsetTypeNames; }
  std::string_view TypeName() const override { return "RotationOffectExt"; }
  static void DeclareFields(engine::FieldDeclaration<RotationOffectExt>& d);

  bool mRefresh_inLateUpdate = false;
  Weak<engine::Transform> mTargetDes;
  OffsetType mOt = OffsetType::Null;
  bool mLocalFollow = true;

  void RefreshInLateUpdate(bool refresh_inLateUpdate) {
    mRefresh_inLateUpdate = refresh_inLateUpdate;
  }
  void KeepRotation(engine::Transform* des, OffsetType mode);
  void KeepSameRotation(engine::Transform* des, bool localfollow);
  void StopRotationAction() { mOt = OffsetType::Null; }
  void Refresh();

  void Update() override;
  void LateUpdate() override;
};

class ScaleOffectExt final : public engine::Behaviour {
 public:
  enum class OffsetType { Null = 0, KeppScaleOffset = 1 };
  static constexpr engine::EnumNames kOffsetTypeNames{
      "ScaleOffsetType",
      {{"Null", OffsetType::Null}, {"KeppScaleOffset", OffsetType::KeppScaleOffset}}};
  friend constexpr const engine::EnumNames& EnumNamesOf(OffsetType) { return kOffsetTypeNames; }
  std::string_view TypeName() const override { return "ScaleOffectExt"; }
  static void DeclareFields(engine::FieldDeclaration<ScaleOffectExt>& d);

  bool mRefresh_inLateUpdate = false;
  Weak<engine::Transform> mTargetDes;
  OffsetType mOt = OffsetType::Null;
  engine::Vector3 mOffest;

  void RefreshInLateUpdate(bool refresh_inLateUpdate) {
    mRefresh_inLateUpdate = refresh_inLateUpdate;
  }
  void KeepScaleOffest(engine::Transform* des, float x, float y, float z);
  void StopScaleAction() { mOt = OffsetType::Null; }
  void Refresh();

  void Update() override;
  void LateUpdate() override;
};

}  // namespace Extends
