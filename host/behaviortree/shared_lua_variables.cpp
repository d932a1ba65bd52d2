#include "host/behaviortree/shared_lua_variables.h"

namespace AppFramework {

template <class R>
std::any SharedLuaReference<R>::GetValue() const {
  if (!mValue.IsSet()) return {};
  return mValue;
}

template <class R>
void SharedLuaReference<R>::SetValue(const std::any& value) {
  if (!value.has_value()) {
    mValue = R();
    return;
  }
  const R* ref = std::any_cast<R>(&value);
  if (!ref)
    throw bt::InvalidCast("invalid cast: " + std::string(TypeName()) +
                          " cannot hold a value of type " + bt::AnyTypeName(value));
  mValue = *ref;
}

template <class R>
std::string SharedLuaReference<R>::ToString() const {
  if (!mValue.IsSet()) return "null";
  lua_State* L = mValue.L();
  if (!L) return "null";
  lua_getglobal(L, "tostring");
  static_cast<const lua::Ref&>(mValue).Push(L);
  std::string text = "null";
  if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

template class SharedLuaReference<lua::Function>;
template class SharedLuaReference<lua::Table>;

}  // namespace AppFramework
