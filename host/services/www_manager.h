// The twin of WebRequestManager for the older one-shot download object, which is already under
// way when it is handed over: wait until it reports completion, call the callback with it, then
// dispose of it. Destroying the manager stops the downloads still pending, without callback.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/web/www.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class WWWManager : public engine::Behaviour {
 public:
  WWWManager();
  ~WWWManager() override;
  std::string_view TypeName() const override { return "WWWManager"; }

  static WWWManager* Instanse() { return instanse_; }

  // Returns at once; the callback (which may be unset) runs in a later frame. A missing download
  // object is logged and ignored.
  void WWWRequest(engine::WWWPtr www, lua::Function callback);
  size_t pendingCount() const { return runningCoroutineCount(); }

  void OnDestroy() override;

 private:
  engine::Routine WWWRoutine(engine::WWWPtr www, lua::Function callback);

  static inline WWWManager* instanse_ = nullptr;
};

}  // namespace AppFramework
