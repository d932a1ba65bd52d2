/*
 * Polls the location service from a coroutine and reports the outcome through a Lua callback. Each
 * request has its own routine and countdown, while the service and the instance pointer are shared
 * by all requests.
 */
#include "host/services/location_manager.h"

#include <utility>

#include "platform/engine/device/device_location.h"
#include "platform/lua/stack.h"

namespace AppFramework {
namespace {

using engine::LocationService;
using engine::LocationServiceStatus;

// Skips a callback that is unset or no longer alive, and disposes of it after the call, so a
// routine must answer at most once.
template <class... A>
void Answer(lua::Function& callback, A&&... args) {
  if (!callback.IsSet() || !callback.IsAlive()) return;
  callback.Call(std::forward<A>(args)...);
  callback.Dispose();
}

}  // namespace

LocationManager::LocationManager() {
  instanse_ = this;
}

LocationManager::~LocationManager() {
  // The check keeps an older manager from clearing the pointer of one created after it.
  if (instanse_ == this) instanse_ = nullptr;
}

void LocationManager::locationRequest(int max_wait_time, lua::Function callback) {
  StartCoroutine(RequestRoutine(max_wait_time, std::move(callback)));
}

// The callback is taken by value so that it lives in the coroutine's frame across the waits.
engine::Routine LocationManager::RequestRoutine(int max_wait_time, lua::Function callback) {
  if (!LocationService::isEnabledByUser()) {
    Answer(callback, false, "Location disabled");
    co_return;
  }
  LocationService::Start();
  int maxWait = max_wait_time;
  while (LocationService::status() == LocationServiceStatus::Initializing && maxWait > 0) {
    co_await engine::WaitForSeconds{1.0f};
    --maxWait;
  }
  if (LocationService::status() == LocationServiceStatus::Initializing || maxWait <= 0) {
    Answer(callback, false, "Timed out");
    co_return;
  }
  if (LocationService::status() == LocationServiceStatus::Failed) {
    Answer(callback, false, "Unable to determine device location");
    co_return;
  }
  LocationService::Stop();
  Answer(callback, true, "Success", LocationService::lastData());
}

void LocationManager::OnDestroy() {
  StopAllCoroutines();
  if (instanse_ == this) instanse_ = nullptr;
}

}  // namespace AppFramework
