// Scene loads started from a scene object: LoadSceneAsync runs one routine per request that
// waits for the load and then calls the script's function once and disposes of it. A load that
// destroys this behaviour's object ends the routine without the call.
#pragma once

#include <string>

#include "platform/engine/base/async_operation.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/lua/reference.h"

namespace Extends {

class LoadSceneExt final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "LoadSceneExt"; }
  void LoadSceneAsync(const std::string& scene_name, lua::Function fun);
  void LoadScene(const std::string& scene_name);

  engine::AsyncOperationPtr async_operation;

 private:
  engine::Routine LoadRoutine(std::string scene_name, lua::Function fun);
};

// A Lua table kept on a scene object, found again from the object. Scene data names it by
// `table`, a module name as `require` takes it ("UI.Shop"): when the object wakes and no script
// has set a table yet, it holds what the module returns (the same table for every object naming
// that module, as require gives).
class LuaTableExt final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "LuaTableExt"; }
  static void DeclareFields(engine::FieldDeclaration<LuaTableExt>& d);
  lua::Table mluatable;
  std::string table;
  const lua::Table& luatable() const { return mluatable; }
  void set_luatable(lua::Table t) { mluatable = std::move(t); }

 protected:
  void Awake() override;
};

}  // namespace Extends
