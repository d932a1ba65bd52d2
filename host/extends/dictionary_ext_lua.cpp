// The dictionaries as script objects (`Extends.StringDictionary`, `Extends.ObjectDictionary`)
// and DictionaryExt, whose AddExt / RemoveExt are also methods of both.
#include <map>
#include <string>

#include "host/extends/dictionary_ext.h"
#include "host/extends/extends_lua_private.h"
#include "platform/lua/class.h"

namespace Extends {
namespace {

// Registers one dictionary type under the given name. V must be the value type of D, since Add,
// Set and AddExt pass it on. The lambdas take the shared pointer that also owns the object.
// ToTable's deduced return type drops the reference from entries(), so a script gets the entries
// as they were at the call, not a live view.
template <class D, class V>
void RegisterDictionary(lua::State& state, const char* name) {
  using Ptr = std::shared_ptr<D>;
  // `.template` is needed because the type depends on D; without it the compiler would read the
  // following `<` as less-than.
  lua::Class<D>(state, "Extends", name)
      .template Constructor<>()
      .Property("Count", [](const Ptr& d) { return d->Count(); })
      .Method("ContainsKey", [](const Ptr& d, const std::string& k) { return d->ContainsKey(k); })
      .Method("Add", [](const Ptr& d, const std::string& k, V v) { d->Add(k, std::move(v)); })
      .Method("Set", [](const Ptr& d, const std::string& k, V v) { d->Set(k, std::move(v)); })
      // The value, or nil when absent.
      .Method("Get", [](const Ptr& d, const std::string& k) { return d->Get(k); })
      // found, value
      .Method("TryGetValue",
              [](const Ptr& d, const std::string& k) {
                auto v = d->Get(k);
                // Returns the flag and the optional together: a key holding "a" gives true, "a",
                // and an absent key gives false, nil.
                return std::make_tuple(v.has_value(), v);
              })
      .Method("Remove", [](const Ptr& d, const std::string& k) { return d->Remove(k); })
      .Method("Clear", [](const Ptr& d) { d->Clear(); })
      .Method("Keys", [](const Ptr& d) { return d->Keys(); })
      .Method("ToTable", [](const Ptr& d) { return d->entries(); })
      .Method("AddExt", [](const Ptr& d, const std::string& k,
                           V v) { DictionaryExt::AddExt(*d, k, std::move(v)); })
      .Method("RemoveExt",
              [](const Ptr& d, const std::string& k) { DictionaryExt::RemoveExt(*d, k); });
}

}  // namespace

void RegisterDictionaryExt(lua::State& state) {
  RegisterDictionary<StringDictionary, std::string>(state, "StringDictionary");
  RegisterDictionary<ObjectDictionary, lua::Ref>(state, "ObjectDictionary");
  using X = DictionaryExt;
  // AddExt and RemoveExt are each registered twice under one script name, once per dictionary
  // type. &X::AddExt alone names two overloads, so each static_cast picks one by its exact
  // signature; a changed parameter in DictionaryExt must be changed in the cast too, or it no
  // longer compiles.
  lua::Class<DictionaryExt>(state, "Extends", "DictionaryExt")
      .Doc("Makes dictionaries keyed by strings for scripts")
      .StaticFunction("CreateStringDictonary", &X::CreateStringDictonary)
      .StaticFunction("CreateObjectDictonary", &X::CreateObjectDictonary)
      .StaticFunction(
          "AddExt",
          static_cast<void (*)(StringDictionary&, const std::string&, std::string)>(&X::AddExt))
      .StaticFunction(
          "AddExt",
          static_cast<void (*)(ObjectDictionary&, const std::string&, lua::Ref)>(&X::AddExt))
      .StaticFunction("RemoveExt",
                      static_cast<void (*)(StringDictionary&, const std::string&)>(&X::RemoveExt))
      .StaticFunction("RemoveExt",
                      static_cast<void (*)(ObjectDictionary&, const std::string&)>(&X::RemoveExt));
}

}  // namespace Extends
