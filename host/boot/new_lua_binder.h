// Placed in the first scene before the Lua manager: installs the generated binder.
#pragma once

#include <memory>

#include "host/boot/lua_binder.h"
#include "platform/engine/core/behaviour.h"

namespace AppFramework {

class NewLuaBinder : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "NewLuaBinder"; }
  void Awake() override;

 private:
  // The binder in use lives as long as the process; a later NewLuaBinder replaces it.
  static inline std::unique_ptr<LuaBinder> binder_;
};

}  // namespace AppFramework
