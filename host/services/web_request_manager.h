// Runs web requests that scripts have fully prepared and hands each finished request back to a
// Lua function.
//
// Request() adds nothing to the request: URL, method, headers, body, time-out and download
// handling are the script's. Each call gets its own frame routine: send, wait for the send
// operation (success and failure alike), call the callback with the request as its only argument
// when the callback is set and its state alive, dispose of the callback, then dispose of the
// request. Callbacks therefore run in order of completion, and a script must read the outcome
// inside its callback. Destroying the manager stops its routines: pending requests are aborted
// and abandoned without callback.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/web/web_request.h"
#include "platform/lua/reference.h"

namespace lua {
class State;
}

namespace AppFramework {

class WebRequestManager : public engine::Behaviour {
 public:
  WebRequestManager();
  ~WebRequestManager() override;
  std::string_view TypeName() const override { return "WebRequestManager"; }

  static WebRequestManager* Instanse() { return instanse_; }

  // Returns at once; the callback (which may be unset) runs in a later frame. A missing request
  // or one already sent is logged and ignored.
  void Request(engine::WebRequestPtr request, lua::Function callback);
  // Requests sent and not yet handed back.
  size_t pendingCount() const { return runningCoroutineCount(); }

  void OnDestroy() override;

 private:
  engine::Routine RequestRoutine(engine::WebRequestPtr request, lua::Function callback);

  static inline WebRequestManager* instanse_ = nullptr;
};

}  // namespace AppFramework
