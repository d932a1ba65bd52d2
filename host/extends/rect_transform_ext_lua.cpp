// RectTransformExt as scripts see it: methods of RectTransform and functions of
// `Extends.RectTransformExt`.
#include "host/extends/extends_lua_private.h"
#include "host/extends/rect_transform_ext.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/lua/class.h"

namespace Extends {

void RegisterRectTransformExt(lua::State& state) {
  using X = RectTransformExt;
  lua::Extend<engine::RectTransform> m(state);
  lua::Class<RectTransformExt> s(state, "Extends", "RectTransformExt");
  // Binds one function under the same name twice, which keeps the two script forms in step. The
  // explicit target parameter serves as the receiver in the method form and as the first argument
  // in the static form. A new accessor needs just one more line below.
  auto both = [&](const char* name, auto f) {
    m.Method(name, f);
    s.StaticFunction(name, f);
  };
  both("getAnchoredPositionX", &X::getAnchoredPositionX);
  both("getAnchoredPositionY", &X::getAnchoredPositionY);
  both("setAnchoredPosition", &X::setAnchoredPosition);
  both("getSizeDeltaX", &X::getSizeDeltaX);
  both("getSizeDeltaY", &X::getSizeDeltaY);
  both("setSizeDelta", &X::setSizeDelta);
  both("getPivotX", &X::getPivotX);
  both("getPivotY", &X::getPivotY);
  both("setPivot", &X::setPivot);
}

}  // namespace Extends
