// One guard for every native entry that can re-enter Lua (a bound function whose callback calls
// it again, string.gsub with a function, coroutines, LPeg match-time captures, pb hooks): deep
// recursion through C frames ends in the Lua error "C stack overflow" while C stack is left for
// the error to unwind, not in a crash. The measure is the thread's stack itself, so the limit
// holds whichever mix of entries the recursion goes through.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

namespace lua {

namespace detail {

inline std::uintptr_t ComputeCStackLimit() {
  // Keep an eighth of the thread's stack (between 64 KiB and 1 MiB) for whatever runs after
  // the check: the C function's own frames, the error's unwinding, the message handler.
  void* low = nullptr;
  std::size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  if (!low || size == 0) {
    // Unknown bounds: measure from here, assuming the smallest common stack.
    size = 512 * 1024;
    low = static_cast<char*>(__builtin_frame_address(0)) - size;
  }
  const std::size_t reserve = std::clamp<std::size_t>(size / 8, 64 * 1024, 1024 * 1024);
  std::uintptr_t limit = reinterpret_cast<std::uintptr_t>(low) + reserve;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // The sanitizers give up on call stacks past 65,536 frames, which a deep stack of small
  // instrumented frames reaches first: recursion stops at 1 MiB of stack there.
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(low) + size;
  limit = std::max(limit, top - std::min<std::size_t>(size - reserve, 1024 * 1024));
#endif
  return limit;
}

inline thread_local std::uintptr_t tCStackLimit = 0;

}  // namespace detail

inline bool CStackExhausted() {
  std::uintptr_t limit = detail::tCStackLimit;
  if (limit == 0) [[unlikely]]
    limit = detail::tCStackLimit = detail::ComputeCStackLimit();
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < limit;
}

inline constexpr const char* kCStackOverflow = "C stack overflow";

[[noreturn]] inline void RaiseCStackOverflow(lua_State* L) {
  luaL_error(L, "%s", kCStackOverflow);
  __builtin_unreachable();
}

// Replaces the C function `lib.name` (when there is one) by a wrapper that checks the guard
// before calling it, for library functions that call back into Lua.
void GuardCStack(lua_State* L, const char* lib, const char* name);

}  // namespace lua
