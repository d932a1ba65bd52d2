// Turns Lua functions into host delegates by delegate type, and takes Lua-backed entries out of
// multicast delegates. No delegate type is registered by default; a host type whose delegates
// scripts may create registers its signature with RegisterType<Sig>().
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "platform/lua/delegate.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class MyDelegateFactory {
 public:
  using Delegate = std::shared_ptr<lua::DelegateList>;
  // Makes the host delegate for a function, an optional self table and whether self is used.
  using DelegateValue = std::function<Delegate(lua::Function func, lua::Table self, bool flag)>;

  static std::unordered_map<std::type_index, DelegateValue>& dict();
  // Clears dict.
  static void Register();

  template <class Sig>
  static void RegisterType() {
    dict()[typeid(lua::Delegate<Sig>)] = [](lua::Function func, lua::Table self, bool flag) {
      lua::Delegate<Sig> d;
      if (flag)
        d.Add(std::move(func), std::move(self));
      else
        d.Add(std::move(func));
      return std::static_pointer_cast<lua::DelegateList>(d.list());
    };
  }

  // Throws LuaException "Delegate <type> not register" for an unregistered type.
  static Delegate CreateDelegate(std::type_index t, lua::Function func);
  static Delegate CreateDelegate(std::type_index t, lua::Function func, lua::Table self);

  // Takes out the first Lua-backed element whose function equals func; its references are
  // released once nothing else holds them. Returns obj.
  static Delegate RemoveDelegate(Delegate obj, const lua::Function& func);
  // A host-only dg is removed the ordinary way (each of its entries, once); a Lua-backed dg
  // takes out the first element with the same function and self.
  static Delegate RemoveDelegate(Delegate obj, const Delegate& dg);

  // Printable name of a type, as error messages show it.
  static std::string TypeName(std::type_index t);
};

}  // namespace AppFramework
