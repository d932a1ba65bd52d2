// Listener lists on scene objects: StartExt calls its start list once before the behaviour's
// first frame, its enable list on every enable (just after creation on an active object too)
// and its disable list on every disable (destruction included); OnDestroyExt calls its list when
// it is destroyed. Each list starts with one shared no-op entry. Entries run in the order they
// were added; a failing entry stops the rest of that invocation (StartExt reports the failure
// to the engine, OnDestroyExt drops it).
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/lua/delegate.h"

namespace Extends {

using Action = lua::Delegate<void()>;

// A new list holding the shared no-op entry.
Action NewListenerList();
// Calls the entries in order; false when one failed (the rest were skipped).
bool InvokeUntilFailure(const Action& list);

class StartExt final : public engine::Behaviour {
 public:
  StartExt();
  std::string_view TypeName() const override { return "StartExt"; }
  Action mStartListeners;
  Action mOnEnableListeners;
  Action mOnDisableListeners;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
};

class OnDestroyExt final : public engine::Behaviour {
 public:
  OnDestroyExt();
  std::string_view TypeName() const override { return "OnDestroyExt"; }
  Action mOnDestroyListeners;
  void OnDestroy() override;
};

}  // namespace Extends
