// A Lua function property of a bridge listener: `Name_Lua` read and written by scripts on the
// main thread, read by the SDK on its own threads, so every access takes the listener's lock.
#pragma once

#include <mutex>

#include "platform/lua/reference.h"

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
  mutable std::mutex propertyMutex_
