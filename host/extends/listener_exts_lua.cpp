// StartExt and OnDestroyExt as scripts see them: listener lists of Lua functions.
#include "host/extends/extends_lua_private.h"

#include "host/extends/game_object_ext.h"
#include "host/extends/listener_exts.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

using engine::Behaviour;
using GOE = GameObjectExt;

// The getters bound below are the same functions GameObject offers as methods, so
// Extends.StartExt.getStartExt(go) and go:getStartExt() give the same behaviour.
void RegisterListenerExts(lua::State& L) {
  // The three lists are exposed as properties, so scripts manage listeners on the list itself and
  // there are no per-event add or remove methods here.
  lua::Class<StartExt, Behaviour>(L, "Extends", "StartExt")
      .Doc("Calls Lua listeners when the object starts, is enabled and is disabled")
      .StaticFunction("getStartExt", &GOE::getStartExt)
      .Property("mStartListeners", &StartExt::mStartListeners)
      .Property("mOnEnableListeners", &StartExt::mOnEnableListeners)
      .Property("mOnDisableListeners", &StartExt::mOnDisableListeners);
  // OnDestroy is not bound as a script method; scripts only reach its list.
  lua::Class<OnDestroyExt, Behaviour>(L, "Extends", "OnDestroyExt")
      .Doc("Calls Lua listeners when the object is destroyed")
      .StaticFunction("getOnDestroyExt", &GOE::getOnDestroyExt)
      .Property("mOnDestroyListeners", &OnDestroyExt::mOnDestroyListeners);
  lua::RegisterComponentType<StartExt>(L);
  lua::RegisterComponentType<OnDestroyExt>(L);
}

}  // namespace Extends
