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
      // The holder is a few instructions from done: wait on the CPU a while before giving the
      // time slice away, which costs a system call and, under contention, a trip through the
      // scheduler for every waiter.
      for (int spins = 0; flag_.test(std::memory_order_relaxed); ++spins) {
        if (spins < kSpinsBeforeYield)
          Pause();
        else
          std::this_thread::yield();
      }
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  static constexpr int kSpinsBeforeYield = 128;
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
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
