// A Lua function property of a bridge listener: `Name_Lua` read and written by scripts on the
// main thread, read by the SDK on its own threads, so every access copies or swaps the reference
// under the listener's mutex. An SDK thread reads the function once per event (`Name_Lua()`) and
// keeps that copy only until the event's call has run, so a function a script cleared is kept
// by no thread afterwards.
#pragma once

#include <mutex>

#include "platform/lua/reference.h"

#define APPHOST_LUA_CALLBACK(Name)                        \
 public:                                                  \
  lua::Function Name##_Lua() const {                      \
    std::lock_guard lock(propertyMutex_);                 \
    return m##Name##_Lua;                                 \
  }                                                       \
  void set_##Name##_Lua(lua::Function fn) {               \
    {                                                     \
      std::lock_guard lock(propertyMutex_);               \
      std::swap(m##Name##_Lua, fn);                       \
    } /* the old reference is dropped outside the lock */ \
  }                                                       \
                                                          \
 private:                                                 \
  lua::Function m##Name##_Lua;

#define APPHOST_LUA_CALLBACK_LOCK() \
 private:                           \
  mutable std::mutex propertyMutex_
