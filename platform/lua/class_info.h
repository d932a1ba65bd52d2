// What the binding layer knows about a registered type, and the userdata that carries an object
// into Lua.
//
// Three holder kinds: engine objects travel as handles (slot + generation) and resolve through
// engine::Object::Resolve on every use, so a destroyed object is seen as such; plain host objects
// travel as shared pointers (the userdata owns a share); and raw pointers for objects whose
// lifetime the host guarantees. A userdata for the same object is reused while it is alive, so
// `==` and table keys behave.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "platform/engine/core/object.h"

namespace lua {

// A Lua error raised from C++: thrown inside bound functions, turned into a Lua error by the
// trampoline; thrown by host-side helpers (Function::CheckNumber) to the caller.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A conversion failure for one argument; the trampoline adds the function name and the actual type.
struct ArgError : std::exception {
  ArgError(int index, const char* expected) : index(index), expected(expected) {}
  // A number outside the range of the C++ integer it converts to.
  ArgError(int index, double value, double lo, double hi)
      : index(index), expected("number"), outOfRange(true), value(value), lo(lo), hi(hi) {}
  const char* what() const noexcept override { return "bad argument"; }
  int index;
  const char* expected;  // static text or a registered class name
  bool outOfRange = false;
  double value = 0, lo = 0, hi = 0;
};

// Identity of a C++ type for the binding layer: the address of a per-type variable.
template <class T>
struct TypeKey {
  static constexpr char key = 0;
};
template <class T>
inline const void* TypeKeyOf() {
  return &TypeKey<std::remove_cv_t<T>>::key;
}

enum class HolderKind : uint8_t { Handle, Shared, Raw };

struct Binding;

namespace detail {
// The FFI entry of a setter or numbers-taking method (class.h), and what the registry needs to
// make its script-side wrapper.
using FastCallFn = int (*)(void* binding, void* self, double* out, double a, double b, double c,
                           double d);
struct FastEntry {
  FastCallFn fn = nullptr;
  int numbers = 0;             // methods: the arguments
  int valueKind = -1;          // setters: the value's ValueKind; -1 for a number
  bool returnsNumber = false;  // methods
};
}  // namespace detail

// A parameter or result type as tools show it: a Lua type ("number", "string", ...) or a
// registered class, named once the listing is made (classes may register in any order).
struct TypeDesc {
  TypeDesc() = default;
  TypeDesc(std::string luaType) : name(std::move(luaType)) {}  // NOLINT: "number" reads as a type
  static TypeDesc OfClass(const void* key) {
    TypeDesc d;
    d.classKey = key;
    return d;
  }
  std::string name;  // Lua type name; empty when classKey names the class
  const void* classKey = nullptr;
  std::string suffix;     // "[]" per array level
  bool optional = false;  // nil accepted (parameters) or possible (results)
};

// One member as registered, for introspection: what the listing and the tools read.
struct MemberInfo {
  enum class Kind : uint8_t { Method, StaticFunction, Property, StaticProperty };
  std::string name;
  Kind kind = Kind::Method;
  std::vector<const Binding*> overloads;  // functions: one per overload, in registration order
  const Binding* getter = nullptr;        // properties
  const Binding* setter = nullptr;        // null: read-only
  bool raw = false;                       // a lua_CFunction: its signature is not known
  std::string doc;                        // one line
  std::string calls;                      // `_Lua` slots: the arguments the host calls with
  bool IsFunction() const { return kind == Kind::Method || kind == Kind::StaticFunction; }
  bool IsStatic() const { return kind == Kind::StaticFunction || kind == Kind::StaticProperty; }
};

struct ClassInfo {
  std::string name;      // script name, e.g. "GameObject"
  std::string fullName;  // e.g. "Engine.GameObject"
  std::string space;     // "Engine", "AppFramework", "Extends" or empty
  const void* typeKey = nullptr;
  const std::type_info* type = nullptr;
  ClassInfo* base = nullptr;
  void* (*upcast)(void*) = nullptr;  // this type's pointer to the base's pointer
  HolderKind kind = HolderKind::Shared;
  // Registry slots of the instance metatable, method/getter/setter tables, class table and the
  // static getter/setter tables.
  int metatableRef = LUA_NOREF;
  int methodsRef = LUA_NOREF;
  int gettersRef = LUA_NOREF;
  int settersRef = LUA_NOREF;
  int classTableRef = LUA_NOREF;
  int staticGettersRef = LUA_NOREF;
  int staticSettersRef = LUA_NOREF;
  std::vector<std::unique_ptr<Binding>> bindings;  // owned; referenced by closures as upvalues
  // Introspection: every member in registration order, made from what registration did when a
  // tool, a warning or a test first asks (a start registers over a thousand members and lists
  // none); a one-line description and the source file that registered the class.
  const std::vector<MemberInfo>& Members() const;
  const MemberInfo* FindMember(std::string_view memberName, bool isStatic) const {
    for (const MemberInfo& m : Members())
      if (m.name == memberName && m.IsStatic() == isStatic) return &m;
    return nullptr;
  }
  std::string doc;
  std::string source;

  // What registration did, in order (the binding layer's record; read through Members()).
  struct MemberEvent {
    enum Op : uint8_t { Function, RawFunction, Property, Equals };
    Op op = Function;
    bool isStatic = false;
    const Binding* binding = nullptr;  // a function, or a property's getter
    const Binding* setter = nullptr;   // a property's; null when read-only
  };
  // A description given after the first `at` events, for the last member of that name.
  struct MemberNote {
    size_t at = 0;
    std::string member, doc, calls;
    bool hasCalls = false;
  };
  std::vector<MemberEvent> memberEvents;
  std::vector<MemberNote> memberNotes;
  mutable std::vector<MemberInfo> members_;
  mutable size_t membersFrom_ = ~size_t{0}, notesFrom_ = 0;  // what members_ was made from

  bool IsA(const void* key) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c->typeKey == key) return true;
    return false;
  }
  bool IsA(const ClassInfo* other) const { return other && IsA(other->typeKey); }
};

// The userdata block behind every object handed to Lua. An engine object's (Handle kind) block
// ends after the head: a script may hold many of them, and only the head is ever read for one.
struct HolderHead {
  static constexpr uint32_t kMagic = 0x61706830;
  uint32_t magic = kMagic;
  HolderKind kind = HolderKind::Shared;
  bool dead = false;  // shared holder already finalised
  ClassInfo* cls = nullptr;
  engine::ObjectHandle handle;  // Handle kind
};
struct Holder : HolderHead {
  void* ptr = nullptr;             // Shared / Raw: pointer of cls's type
  const void* identity = nullptr;  // most-derived address (cache key for Shared / Raw)
  std::shared_ptr<void> owner;     // Shared kind
};
constexpr size_t kHandleHolderSize = sizeof(HolderHead);

// The holder at idx, or nullptr when the value is not one of ours.
inline Holder* ToHolder(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p) return nullptr;
  const size_t size = lua_objlen(L, idx);
  if (size != sizeof(Holder) && size != kHandleHolderSize) return nullptr;
  Holder* h = static_cast<Holder*>(p);
  if (h->magic != HolderHead::kMagic) return nullptr;
  // A block's size says its kind: a Handle block has no room for the rest.
  return (h->kind == HolderKind::Handle) == (size == kHandleHolderSize) ? h : nullptr;
}

// The class registered for a type in the state of L, or nullptr.
ClassInfo* FindClass(lua_State* L, const void* typeKey);
ClassInfo* FindClass(lua_State* L, const std::type_info& type);
// The class of a script-visible type table (the value passed as `go:GetComponent(T)`).
ClassInfo* ToClassInfo(lua_State* L, int idx);
// The class name of the value at idx for messages: a registered class name or luaL_typename.
const char* TypeNameAt(lua_State* L, int idx);

// Pushes an engine object (most-derived registered class, or staticCls); nil for null/destroyed.
void PushEngineObject(lua_State* L, engine::Object* obj, ClassInfo* staticCls);
// Pushes a plain object by shared ownership or as a raw pointer; nil for null.
void PushSharedObject(lua_State* L, std::shared_ptr<void> owner, void* ptr, const void* identity,
                      const std::type_info* dynamicType, ClassInfo* staticCls);
void PushRawObject(lua_State* L, void* ptr, const void* identity, const std::type_info* dynamicType,
                   ClassInfo* staticCls);

[[noreturn]] void ThrowDestroyed(const ClassInfo* cls);
[[noreturn]] void ThrowUnregistered(const std::type_info& type);

// The object of class key at idx. Handle kind: null when destroyed (destroyed set). Shared/Raw:
// the pointer converted along the registered base chain. Throws ArgError when idx holds no
// object of that class (nil yields nullptr when allowNil).
void* ToObjectPointer(lua_State* L, int idx, const void* key, const char* expected, bool allowNil,
                      bool* destroyed, Holder** holderOut);

}  // namespace lua
