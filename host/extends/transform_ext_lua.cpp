// TransformExt as scripts see it: methods of Transform (`transform:DoBezierTo(e, c1, c2, 1)`)
// and the same operations on the class table `Extends.TransformExt`, with the curve helpers.
#include "host/extends/extends_lua_private.h"
#include "host/extends/transform_ext.h"
#include "platform/engine/core/transform.h"
#include "platform/lua/class.h"
#include "platform/lua/tween_lua.h"

namespace Extends {
namespace {

using engine::Transform;
using engine::Vector3;
using X = TransformExt;
using TweenPtr = TransformExt::TweenPtr;
using PathPtr = std::shared_ptr<tween::PathTween>;
using tween::PathMode;
using tween::PathType;

// Every operation twice: as a method of the extended type and as a function of the class table.
template <class F>
void Both(lua::ClassBuilder<Transform>& methods, lua::ClassBuilder<TransformExt>& statics,
          const char* name, F f) {
  // `f` takes the Transform as its first parameter. The object before the colon fills it in the
  // method form, and the script passes it in the other, so `t:DoMoveToTransform(...)` and
  // `Extends.TransformExt.DoMoveToTransform(t, ...)` run the same function.
  methods.Method(name, f);
  statics.StaticFunction(name, f);
}

// The same for an operation that never calls back into Lua (lua::NoCallbacks): its method form
// may run through the FFI from compiled Lua.
template <class F>
void BothNoCallbacks(lua::ClassBuilder<Transform>& methods,
                     lua::ClassBuilder<TransformExt>& statics, const char* name, F f) {
  // Only the method form carries the NoCallbacks promise; the class-table form is registered
  // plainly. An operation that could run Lua code, even through an event it raises, must go
  // through Both instead.
  methods.Method(name, f, lua::NoCallbacks);
  statics.StaticFunction(name, f);
}

}  // namespace

// Almost every operation goes through both builders, so `m` and `s` stay in use to the end; the
// curve helpers use `s` alone.
void RegisterTransformExt(lua::State& state) {
  lua::Extend<Transform> m(state);
  lua::Class<TransformExt> s(state, "Extends", "TransformExt");

  // An address without a cast works only while the name has a single function. Adding an overload
  // to one of these would stop the template from deducing F, and its line would then need a
  // static_cast like the Bezier ones.
  BothNoCallbacks(m, s, "getPositionX", &X::getPositionX);
  BothNoCallbacks(m, s, "getPositionY", &X::getPositionY);
  BothNoCallbacks(m, s, "getPositionZ", &X::getPositionZ);
  BothNoCallbacks(m, s, "getLocalPositionX", &X::getLocalPositionX);
  BothNoCallbacks(m, s, "getLocalPositionY", &X::getLocalPositionY);
  BothNoCallbacks(m, s, "getLocalPositionZ", &X::getLocalPositionZ);
  BothNoCallbacks(m, s, "setPosition", &X::setPosition);
  BothNoCallbacks(m, s, "setLocalPosition", &X::setLocalPosition);
  BothNoCallbacks(m, s, "getRotationEulerAnglesX", &X::getRotationEulerAnglesX);
  BothNoCallbacks(m, s, "getRotationEulerAnglesY", &X::getRotationEulerAnglesY);
  BothNoCallbacks(m, s, "getRotationEulerAnglesZ", &X::getRotationEulerAnglesZ);
  BothNoCallbacks(m, s, "getLocalRotationEulerAnglesX", &X::getLocalRotationEulerAnglesX);
  BothNoCallbacks(m, s, "getLocalRotationEulerAnglesY", &X::getLocalRotationEulerAnglesY);
  BothNoCallbacks(m, s, "getLocalRotationEulerAnglesZ", &X::getLocalRotationEulerAnglesZ);
  BothNoCallbacks(m, s, "setRotationEulerAngles", &X::setRotationEulerAngles);
  BothNoCallbacks(m, s, "setLocalRotationEulerAngles", &X::setLocalRotationEulerAngles);
  // These six go through Both, so nothing promises that they stay out of Lua, and their method
  // form is not marked for the FFI.
  Both(m, s, "TransformDirectionLua", &X::TransformDirectionLua);
  Both(m, s, "TransformPointLua", &X::TransformPointLua);
  Both(m, s, "TransformVectorLua", &X::TransformVectorLua);
  Both(m, s, "InverseTransformDirectionLua", &X::InverseTransformDirectionLua);
  Both(m, s, "InverseTransformPointLua", &X::InverseTransformPointLua);
  Both(m, s, "InverseTransformVectorLua", &X::InverseTransformVectorLua);

  // Curve helpers take no transform: class table only.
  s.StaticFunction("bezierat", &X::bezierat)
      .StaticFunction(
          "CalculateCubicBezierPoint",
          static_cast<Vector3 (*)(float, Vector3, Vector3, Vector3)>(&X::CalculateCubicBezierPoint))
      .StaticFunction("CalculateCubicBezierPoint",
                      static_cast<Vector3 (*)(float, Vector3, Vector3, Vector3, Vector3)>(
                          &X::CalculateCubicBezierPoint))
      .StaticFunction(
          "GetBeizerList",
          static_cast<std::vector<Vector3> (*)(Vector3, Vector3, Vector3, Vector3, int)>(
              &X::GetBeizerList))
      .StaticFunction(
          "GetBeizerList",
          static_cast<std::vector<Vector3> (*)(Vector3, Vector3, Vector3, int)>(&X::GetBeizerList));

  using CubicPath = PathPtr (*)(Transform*, Vector3, Vector3, Vector3, Vector3, int, float,
                                PathType, PathMode, int);
  using QuadPath =
      PathPtr (*)(Transform*, Vector3, Vector3, Vector3, int, float, PathType, PathMode, int);
  // The cast picks one overload and pins its exact signature, so a changed parameter type fails to
  // compile here. Function pointers carry no default arguments: the binding layer sees ten
  // parameters for CubicPath and nine for QuadPath. In a call the fourth value after the transform
  // tells them apart, a Vector3 or an int.
  Both(m, s, "DoBezier", static_cast<CubicPath>(&X::DoBezier));
  Both(m, s, "DoBezier", static_cast<QuadPath>(&X::DoBezier));
  Both(m, s, "DoLocalBezier", static_cast<CubicPath>(&X::DoLocalBezier));
  Both(m, s, "DoLocalBezier", static_cast<QuadPath>(&X::DoLocalBezier));

  using Cubic = TweenPtr (*)(Transform*, Vector3, Vector3, Vector3, float);
  using Quad = TweenPtr (*)(Transform*, Vector3, Vector3, float);
  Both(m, s, "DoBezierBy", static_cast<Cubic>(&X::DoBezierBy));
  Both(m, s, "DoBezierBy", static_cast<Quad>(&X::DoBezierBy));
  // `DoBezierTo(e, c1, c2, 1)` has three vectors before the number and fits Cubic; `DoBezierTo(e,
  // c1, 1)` has two and fits Quad.
  Both(m, s, "DoBezierTo", static_cast<Cubic>(&X::DoBezierTo));
  Both(m, s, "DoBezierTo", static_cast<Quad>(&X::DoBezierTo));
  Both(m, s, "DoLocalBezierBy", static_cast<Cubic>(&X::DoLocalBezierBy));
  Both(m, s, "DoLocalBezierBy", static_cast<Quad>(&X::DoLocalBezierBy));
  Both(m, s, "DoLocalBezierTo", static_cast<Cubic>(&X::DoLocalBezierTo));
  Both(m, s, "DoLocalBezierTo", static_cast<Quad>(&X::DoLocalBezierTo));

  using CubicTo = TweenPtr (*)(Transform*, Transform*, Vector3, Vector3, float);
  using QuadTo = TweenPtr (*)(Transform*, Transform*, Vector3, float);
  // A second Transform* stands where the forms above have their first vector. Both leading
  // parameters have the same type, so swapping them in the C++ function would still compile here.
  Both(m, s, "DoBezierToTransform", static_cast<CubicTo>(&X::DoBezierToTransform));
  Both(m, s, "DoBezierToTransform", static_cast<QuadTo>(&X::DoBezierToTransform));
  Both(m, s, "DoMoveToTransform", &X::DoMoveToTransform);
}

}  // namespace Extends
