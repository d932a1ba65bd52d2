// The forwarding call shared by every slot of the event-forwarding behaviours: nothing happens
// for an empty slot or a closed Lua state; otherwise one protected call with the arguments. A
// script error is logged with its traceback by the binding layer and the frame goes on.
#pragma once

#include <utility>

#include "platform/lua/reference.h"

namespace Extends {

template <class... A>
inline void ForwardCall(const lua::Function& slot, A&&... args) {
  if (!slot.IsSet() || !slot.IsAlive()) return;
  // A copy: the callback may replace the slot that holds it.
  lua::Function fn = slot;
  fn.Call(std::forward<A>(args)...);
}

}  // namespace Extends
