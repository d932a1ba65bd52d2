/*
 * Makes host delegates from Lua functions and takes entries out of them again. CreateDelegate
 * looks up a maker by C++ type in the shared dictionary; RemoveDelegate edits the given delegate
 * in place and returns it.
 */
#include "host/luahost/my_delegate_factory.h"

#include <cxxabi.h>

#include <cstdlib>

#include "host/luahost/my_lua_binder.h"

namespace AppFramework {

std::unordered_map<std::type_index, MyDelegateFactory::DelegateValue>& MyDelegateFactory::dict() {
  // Starts empty, which is what Register() leaves, so first use needs no call of it.
  static auto* d = new std::unordered_map<std::type_index, DelegateValue>();
  // The map is never freed, so it can still be used while other statics are being destroyed.
  return *d;
}

void MyDelegateFactory::Register() {
  dict().clear();
}

std::string MyDelegateFactory::TypeName(std::type_index t) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  // The demangled text is a malloc buffer, so it is copied before the free; on failure the raw
  // type name is used.
  std::string name = status == 0 && demangled ? demangled : t.name();
  std::free(demangled);
  return name;
}

MyDelegateFactory::Delegate MyDelegateFactory::CreateDelegate(std::type_index t,
                                                              lua::Function func) {
  auto it = dict().find(t);
  if (it == dict().end()) throw LuaException("Delegate " + TypeName(t) + " not register");
  // The false flag marks a function without a self table; the other overload passes true.
  return it->second(std::move(func), lua::Table(), false);
}

MyDelegateFactory::Delegate MyDelegateFactory::CreateDelegate(std::type_index t, lua::Function func,
                                                              lua::Table self) {
  auto it = dict().find(t);
  if (it == dict().end()) throw LuaException("Delegate " + TypeName(t) + " not register");
  return it->second(std::move(func), std::move(self), true);
}

MyDelegateFactory::Delegate MyDelegateFactory::RemoveDelegate(Delegate obj,
                                                              const lua::Function& func) {
  if (!obj) return obj;
  const auto& entries = obj->Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const lua::DelegateEntry& e = entries[i];
    if (e.dead || !e.IsLua()) continue;
    if (e.function == func) {
      // `entries` refers to the delegate's own list, so the loop ends once it changes. One call
      // removes one match, whatever its self.
      obj->RemoveAt(i);
      break;
    }
  }
  return obj;
}

MyDelegateFactory::Delegate MyDelegateFactory::RemoveDelegate(Delegate obj, const Delegate& dg) {
  if (!obj || !dg) return obj;
  // The first live entry of dg decides the kind of removal: if it is a Lua entry, only that one is
  // looked for.
  const lua::DelegateEntry* target = nullptr;
  for (const auto& e : dg->Entries()) {
    if (!e.dead) {
      target = &e;
      break;
    }
  }
  if (!target) return obj;
  if (!target->IsLua()) {
    // Ordinary removal: the host entries of dg, each once.
    for (const auto& e : dg->Entries()) {
      if (e.dead || e.IsLua()) continue;
      const auto& entries = obj->Entries();
      for (size_t i = 0; i < entries.size(); ++i) {
        // Each host entry of dg removes at most one match: h, h taken from h, h, h leaves one h.
        if (!entries[i].dead && entries[i].host == e.host) {
          obj->RemoveAt(i);
          break;
        }
      }
    }
    return obj;
  }
  const auto& entries = obj->Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const lua::DelegateEntry& e = entries[i];
    if (e.dead || !e.IsLua()) continue;
    // Self counts here: function f bound to table A is matched neither by f bound to B nor by f
    // without self.
    if (e.function == target->function && e.hasSelf == target->hasSelf &&
        (!e.hasSelf || e.self == target->self)) {
      obj->RemoveAt(i);
      break;
    }
  }
  return obj;
}

}  // namespace AppFramework
