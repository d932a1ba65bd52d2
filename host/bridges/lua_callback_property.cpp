#include "host/bridges/lua_callback_property.h"

#include <array>

namespace AppFramework {

uint64_t NextCallbackVersion() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CapturedCallback CaptureCallback(const lua::Function& slot, const std::atomic<uint64_t>& version,
                                 PropertyLock& lock) {
  const uint64_t seen = version.load(std::memory_order_acquire);
  if (seen == 0) return nullptr;  // never set
  struct Kept {
    const lua::Function* slot = nullptr;
    uint64_t version = 0;
    CapturedCallback fn;
  };
  // Versions are never reused, so a kept entry of a listener gone and one made at its address
  // cannot be mistaken for each other.
  thread_local std::array<Kept, 16> kept;
  Kept& k = kept[(reinterpret_cast<uintptr_t>(&slot) / alignof(lua::Function)) % kept.size()];
  if (k.slot == &slot && k.version == seen) return k.fn;
  lua::Function copy;
  uint64_t current = 0;
  {
    std::lock_guard guard(lock);
    copy = slot;
    current = version.load(std::memory_order_relaxed);
  }
  CapturedCallback fn = copy.IsSet() ? std::make_shared<const lua::Function>(std::move(copy)) : nullptr;
  // The state's own thread keeps nothing: a function a script cleared stays collectable there.
  if (fn && fn->OnStateThread()) return fn;
  k = {&slot, current, fn};
  return fn;
}

}  // namespace AppFramework
