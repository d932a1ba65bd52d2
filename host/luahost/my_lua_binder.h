// The binder that registers every script-visible type into the Lua state. Constructing a binder
// makes it the one in use; the aggregate LuaBinder of the roof (host/boot/lua_binder.h) overrides
// Bind.
#pragma once

#include <stdexcept>

namespace lua {
class State;
}

namespace AppFramework {

// An error meant for the script side; the binding layer reports it as a Lua error.
class LuaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MyLuaBinder {
 public:
  MyLuaBinder();
  virtual ~MyLuaBinder();
  static MyLuaBinder* getInstance() { return _instance; }

  // The base binder knows no types: it fails with "Please generate MyLuaBinder files first!".
  virtual void Bind(lua::State& L);

 private:
  static inline MyLuaBinder* _instance = nullptr;
};

}  // namespace AppFramework
