/*
 * Builds the listener lists and runs them when the engine starts, enables, disables or destroys
 * the behaviour. Every run goes through InvokeUntilFailure, whose false result StartExt turns into
 * an exception and OnDestroyExt ignores.
 */
#include "host/extends/listener_exts.h"

#include <stdexcept>

namespace Extends {

namespace {
const std::shared_ptr<void>& NoOp() {
  static const std::shared_ptr<void> entry = std::make_shared<Action::Handler>([] {});
  return entry;
}
}  // namespace

Action NewListenerList() {
  Action list;
  list.Add(*std::static_pointer_cast<Action::Handler>(NoOp()));
  return list;
}

bool InvokeUntilFailure(const Action& list) {
  // A copy: entries may add or remove entries of the same list.
  const std::vector<lua::DelegateEntry> entries = list.Entries();
  for (const lua::DelegateEntry& e : entries) {
    // A dead entry, or one whose protected call cannot begin, is passed over and does not count as
    // a failure.
    if (e.dead) continue;
    if (e.host) {
      (*static_cast<Action::Handler*>(e.host.get()))();
      continue;
    }
    lua::Function fn = e.function;
    if (!fn.BeginPCall()) continue;
    // The bound object goes first, so the listener receives it as its first argument, like self in
    // a Lua method.
    if (e.hasSelf) fn.Push(e.self);
    const bool ok = fn.PCall();
    // The call has to be closed before the early return, so its outcome is saved first.
    fn.EndPCall();
    if (!ok) return false;
  }
  return true;
}

StartExt::StartExt()
    : mStartListeners(NewListenerList()),
      mOnEnableListeners(NewListenerList()),
      mOnDisableListeners(NewListenerList()) {}

void StartExt::Start() {
  if (!InvokeUntilFailure(mStartListeners)) throw std::runtime_error("a start listener failed");
}
void StartExt::OnEnable() {
  if (!InvokeUntilFailure(mOnEnableListeners))
    throw std::runtime_error("an enable listener failed");
}
void StartExt::OnDisable() {
  if (!InvokeUntilFailure(mOnDisableListeners))
    throw std::runtime_error("a disable listener failed");
}

OnDestroyExt::OnDestroyExt() : mOnDestroyListeners(NewListenerList()) {}

void OnDestroyExt::OnDestroy() {
  try {
    // The false result covers failing Lua entries; the catch is for host entries, whose exceptions
    // pass straight through InvokeUntilFailure.
    InvokeUntilFailure(mOnDestroyListeners);
  } catch (...) {
  }
}

}  // namespace Extends
