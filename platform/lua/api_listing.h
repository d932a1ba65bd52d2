// What scripts can reach, listed from the registrations themselves: every registered type with
// its base, constructors, methods and static functions (each overload with its parameter and
// result types), properties (read-only or not), the `_Lua` slots with the arguments the host
// calls them with, and the enums with their values. The API reference, the JSON listing and the
// editor and checker files are all made from this; there is no second list to keep in step.
#pragma once

#include <string>
#include <vector>

namespace lua {

class State;

struct ApiSignature {
  std::vector<std::string> params;   // Lua types, "?" marking what may be left out or nil
  std::vector<std::string> results;  // empty: no result
};

struct ApiMember {
  enum class Kind { Method, StaticFunction, Property, StaticProperty };
  std::string name;
  Kind kind = Kind::Method;
  bool readOnly = false;                // properties
  std::string type;                     // properties: the value's type
  std::vector<ApiSignature> overloads;  // functions; empty when raw
  bool raw = false;                     // a C function of its own: arguments not known
  std::string doc;
  std::string calls;  // `_Lua` slots: the arguments of the call ("eventData: PointerEventData")
  bool IsStatic() const { return kind == Kind::StaticFunction || kind == Kind::StaticProperty; }
  bool IsFunction() const { return kind == Kind::Method || kind == Kind::StaticFunction; }
};

struct ApiType {
  std::string name, space, fullName, base, doc, source;
  bool component = false;                  // a component type (AddComponent / GetComponent)
  std::vector<ApiSignature> constructors;  // `Type.New(...)`
  std::vector<ApiMember> members;          // own members, in registration order ("New" apart)
};

struct ApiEnum {
  std::string name, space, fullName, doc, source;
  std::vector<std::pair<std::string, double>> values;
};

struct ApiListing {
  std::vector<ApiType> types;                              // by full name
  std::vector<ApiEnum> enums;                              // by full name
  const ApiType* FindType(const std::string& name) const;  // script name or full name
};

ApiListing ListApi(State& state);

}  // namespace lua
