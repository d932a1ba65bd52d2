#include "host/services/web_request_manager.h"

#include <utility>

#include "platform/engine/base/log.h"

namespace AppFramework {

namespace {

// Lives in the routine frame: when the frame is destroyed before the request came back (the
// manager stopped its routines), the transfer is stopped instead of running on unobserved.
struct AbortIfAbandoned {
  engine::WebRequest* request;
  ~AbortIfAbandoned() {
    if (request) request->Abort();
  }
};

}  // namespace

WebRequestManager::WebRequestManager() {
  instanse_ = this;
}

WebRequestManager::~WebRequestManager() {
  if (instanse_ == this) instanse_ = nullptr;
}

void WebRequestManager::Request(engine::WebRequestPtr request, lua::Function callback) {
  if (!request) {
    engine::Log::Error("WebRequestManager.Request: no request given");
    return;
  }
  if (request->IsDisposed() || request->isSent()) {
    engine::Log::Error("WebRequestManager.Request: the request for " + request->url() +
                       " was already sent");
    return;
  }
  StartCoroutine(RequestRoutine(std::move(request), std::move(callback)));
}

engine::Routine WebRequestManager::RequestRoutine(engine::WebRequestPtr request,
                                                  lua::Function callback) {
  AbortIfAbandoned guard{request.get()};
  engine::AsyncOperationPtr op = request->SendWebRequest();
  // A request that fails at once (no system to run it) still answers in a later frame, so the
  // callback never runs inside Request itself.
  if (op->isDone())
    co_await engine::NextFrame{};
  else
    co_await op;
  guard.request = nullptr;

  if (callback.IsSet() && callback.IsAlive()) {
    callback.Call(request);  // a Lua error is logged by the protected call
    callback.Dispose();
  }
  request->Dispose();
}

void WebRequestManager::OnDestroy() {
  StopAllCoroutines();
  if (instanse_ == this) instanse_ = nullptr;
}

}  // namespace AppFramework
