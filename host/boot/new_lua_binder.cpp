/*
 * Awake builds a LuaBinder and keeps it in the static pointer.
 */
#include "host/boot/new_lua_binder.h"

namespace AppFramework {

void NewLuaBinder::Awake() {
  binder_ = std::make_unique<LuaBinder>();
}

}  // namespace AppFramework
