// A Lua function property of a bridge listener: `Name_Lua` read and written by scripts on the
// main thread, read by the SDK on its own threads, so every access takes the listener's lock.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/lua/reference.h"

namespace AppFramework {

// Guards one reference copy or swap: a few instructions, taken by SDK threads at a high rate,
// where a sleeping lock would cost more than the work it guards.
class PropertyLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
      while (flag_.test(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_;
};

}  // namespace AppFramework

#define APPHOST_LUA_CALLBACK(Name)                                    \
 public:                                                              \
  lua::Function Name##_Lua() const {                                  \
    std::lock_guard lock(propertyMutex_);                             \
    return m##Name##_Lua;                                             \
  }                                                                   \
  void set_##Name##_Lua(lua::Function fn) {                           \
    {                                                                 \
      std::lock_guard lock(propertyMutex_);                           \
      std::swap(m##Name##_Lua, fn);                                   \
    } /* the old reference is dropped outside the lock */             \
  }                                                                   \
                                                                      \
 private:                                                             \
  lua::Function m##Name##_Lua;

#define APPHOST_LUA_CALLBACK_LOCK() \
 private:                           \
  mutable ::AppFramework::PropertyLock propertyMutex_
