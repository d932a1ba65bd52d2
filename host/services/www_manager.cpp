#include "host/services/www_manager.h"

#include <utility>

#include "platform/engine/base/log.h"

namespace AppFramework {

namespace {

// See web_request_manager.cpp: an abandoned download is stopped with its routine.
struct AbortIfAbandoned {
  engine::WWW* www;
  ~AbortIfAbandoned() {
    if (www && !www->IsDisposed()) www->request()->Abort();
  }
};

}  // namespace

WWWManager::WWWManager() {
  instanse_ = this;
}

WWWManager::~WWWManager() {
  if (instanse_ == this) instanse_ = nullptr;
}

void WWWManager::WWWRequest(engine::WWWPtr www, lua::Function callback) {
  if (!www) {
    engine::Log::Error("WWWManager.WWWRequest: no download object given");
    return;
  }
  StartCoroutine(WWWRoutine(std::move(www), std::move(callback)));
}

engine::Routine WWWManager::WWWRoutine(engine::WWWPtr www, lua::Function callback) {
  AbortIfAbandoned guard{www.get()};
  // Already finished downloads still answer in a later frame, never inside WWWRequest.
  if (www->isDone())
    co_await engine::NextFrame{};
  else
    co_await engine::AsyncOperationPtr(www);
  guard.www = nullptr;

  if (callback.IsSet() && callback.IsAlive()) {
    callback.Call(www);
    callback.Dispose();
  }
  www->Dispose();
}

void WWWManager::OnDestroy() {
  StopAllCoroutines();
  if (instanse_ == this) instanse_ = nullptr;
}

}  // namespace AppFramework
