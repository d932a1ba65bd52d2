// One-shot device location for scripts: switches the location service on, waits up to
// max_wait_time seconds (scaled time, one second per step) for it to start, and answers the Lua
// callback once with (true, "Success", fix) or (false, reason). The service is switched off
// after a success only. Requests run as frame routines; destroying the manager abandons them
// unanswered. Main thread only.
#pragma once

#include <string_view>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/routine.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class LocationManager : public engine::Behaviour {
 public:
  LocationManager();
  ~LocationManager() override;
  std::string_view TypeName() const override { return "LocationManager"; }

  static LocationManager* Instanse() { return instanse_; }

  void locationRequest(int max_wait_time, lua::Function callback);

  void OnDestroy() override;

 private:
  engine::Routine RequestRoutine(int max_wait_time, lua::Function callback);

  static inline LocationManager* instanse_ = nullptr;
};

}  // namespace AppFramework
