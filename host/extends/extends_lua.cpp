/*
 * Fills one Lua state with the extension classes by running the registration steps in a fixed
 * sequence, all on the state the caller passes and with no result checked, the engine's own types
 * going in first.
 */
#include "host/extends/extends_lua.h"

#include "host/extends/extends_lua_private.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"

namespace Extends {

void RegisterExtendsTypes(lua::State& state) {
  lua::RegisterEngineTypes(state);  // the extended types first; a no-op when already there
  RegisterTransformExt(state);
  RegisterRectTransformExt(state);
  RegisterCameraExt(state);
  RegisterDictionaryExt(state);
  RegisterStreamExt(state);
  RegisterForwardingExts(state);
  RegisterListenerExts(state);
  RegisterTimerExt(state);
  RegisterLoadSceneExt(state);
  RegisterNoDrawingRayCast(state);
  RegisterOffsetExts(state);
  RegisterGameObjectExt(state);
}

}  // namespace Extends
