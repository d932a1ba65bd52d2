// Shared variables whose value is a Lua function or a Lua table. GetValue gives the reference
// (empty when unset); SetValue takes a reference of the right kind or nothing and throws
// bt::InvalidCast for anything else; ToString is "null" when unset, otherwise the value's text
// in Lua. A reference converts to a new variable holding it.
#pragma once

#include "platform/behaviortree/shared_variable.h"
#include "platform/lua/reference.h"

namespace AppFramework {

template <class R>
class SharedLuaReference : public bt::SharedVariable {
 public:
  SharedLuaReference() = default;
  SharedLuaReference(R value) : mValue(std::move(value)) {}  // NOLINT: converts on purpose

  const R& Value() const { return mValue; }
  void set_Value(R value) { mValue = std::move(value); }
  std::any GetValue() const override;
  void SetValue(const std::any& value) override;
  std::string ToString() const override;

 protected:
  R mValue;
};

class SharedLuaFunction : public SharedLuaReference<lua::Function> {
 public:
  using SharedLuaReference::SharedLuaReference;
  std::string_view TypeName() const override { return "SharedLuaFunction"; }
};

class SharedLuaTable : public SharedLuaReference<lua::Table> {
 public:
  using SharedLuaReference::SharedLuaReference;
  std::string_view TypeName() const override { return "SharedLuaTable"; }
};

extern template class SharedLuaReference<lua::Function>;
extern template class SharedLuaReference<lua::Table>;

}  // namespace AppFramework
