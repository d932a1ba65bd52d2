// A Lua function property of a bridge listener: `Name_Lua` read and written by scripts on the
// main thread, read by the SDK on its own threads, so every access takes the listener's lock.
// An SDK thread captures the function for a later call through `Name_Capture`, which reads it
// without the lock while it has not changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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

// A property's function as an SDK thread captured it; null when none was set.
using CapturedCallback = std::shared_ptr<const lua::Function>;

// A number no property had: what a property's version becomes when it is written.
uint64_t NextCallbackVersion();

// The function in `slot` now. Threads other than the Lua state's keep what they captured with
// the version it had and hand it out again while the version stands, so SDK threads raising
// events at a high rate share no counter or lock: a capture costs them one read of the
// version. (Each such thread keeps a few functions alive that way until the property changes
// and it captures again.)
CapturedCallback CaptureCallback(const lua::Function& slot, const std::atomic<uint64_t>& version,
                                 PropertyLock& lock);

}  // namespace AppFramework

#define APPHOST_LUA_CALLBACK(Name)                                                          \
 public:                                                                                    \
  lua::Function Name##_Lua() const {                                                        \
    std::lock_guard lock(propertyMutex_);                                                   \
    return m##Name##_Lua;                                                                   \
  }                                                                                         \
  void set_##Name##_Lua(lua::Function fn) {                                                 \
    {                                                                                       \
      std::lock_guard lock(propertyMutex_);                                                 \
      std::swap(m##Name##_Lua, fn);                                                         \
      m##Name##_Version.store(::AppFramework::NextCallbackVersion(), std::memory_order_release); \
    } /* the old reference is dropped outside the lock */                                   \
  }                                                                                         \
  ::AppFramework::CapturedCallback Name##_Capture() const {                                 \
    return ::AppFramework::CaptureCallback(m##Name##_Lua, m##Name##_Version, propertyMutex_); \
  }                                                                                         \
                                                                                            \
 private:                                                                                   \
  lua::Function m##Name##_Lua;                                                              \
  std::atomic<uint64_t> m##Name##_Version{0};

#define APPHOST_LUA_CALLBACK_LOCK() \
 private:                           \
  mutable ::AppFramework::PropertyLock propertyMutex_
