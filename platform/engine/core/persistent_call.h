// Persistent calls: what a scene file wires an event to. A call names a target object, a method
// and either a fixed argument or "dynamic" (the value the event is raised with). Method names
// resolve through a registry of invokable methods that the engine and the host fill per target
// type (GameObject.SetActive, ...), so a file naming a method nobody registered is refused when
// it is read instead of failing silently when the event fires.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/object.h"

namespace engine {

enum class CallArgKind : uint8_t { Void, Int, Float, String, Bool, Object };

// "void", "int", "float", "string", "bool", "object".
std::string_view CallArgKindName(CallArgKind kind);
bool ParseCallArgKind(std::string_view name, CallArgKind* out);

// The value passed to a method; only the member of `kind` is meaningful.
struct CallArgument {
  CallArgKind kind = CallArgKind::Void;
  bool boolValue = false;
  int64_t intValue = 0;
  double floatValue = 0;
  std::string stringValue;
  ObjectHandle objectValue;

  static CallArgument Void() { return {}; }
  static CallArgument Int(int64_t v) {
    CallArgument a;
    a.kind = CallArgKind::Int;
    a.intValue = v;
    return a;
  }
  static CallArgument Float(double v) {
    CallArgument a;
    a.kind = CallArgKind::Float;
    a.floatValue = v;
    return a;
  }
  static CallArgument String(std::string v) {
    CallArgument a;
    a.kind = CallArgKind::String;
    a.stringValue = std::move(v);
    return a;
  }
  static CallArgument Bool(bool v) {
    CallArgument a;
    a.kind = CallArgKind::Bool;
    a.boolValue = v;
    return a;
  }
  static CallArgument ObjectRef(ObjectHandle v) {
    CallArgument a;
    a.kind = CallArgKind::Object;
    a.objectValue = v;
    return a;
  }
};

struct InvokableMethod {
  std::string targetType;
  std::string name;
  CallArgKind arg = CallArgKind::Void;
  std::function<void(Object& target, const CallArgument& arg)> invoke;
};

class InvokableMethods {
 public:
  using Fn = std::function<void(Object& target, const CallArgument& arg)>;
  using PrefixFn =
      std::function<void(Object& target, std::string_view name, const CallArgument& arg)>;

  // A method `name` of objects whose TypeName() is targetType, taking `arg`. A second
  // registration of the same type, name and kind replaces the first.
  static void Register(std::string targetType, std::string name, CallArgKind arg, Fn fn);
  // Every method "<prefix><name>" with a non-empty name, of any argument kind: methods whose
  // names only the target knows at run time (the functions of a script table).
  static void RegisterPrefix(std::string targetType, std::string prefix, PrefixFn fn);
  // Null when no method of that name takes that kind on the type.
  static std::shared_ptr<const InvokableMethod> Find(std::string_view targetType,
                                                     std::string_view name, CallArgKind arg);
  // The argument kinds `name` takes on the type (empty: no such method), for messages.
  static std::vector<CallArgKind> KindsOf(std::string_view targetType, std::string_view name);
};

struct PersistentCall {
  ObjectHandle target;
  std::string method;
  bool dynamic = false;   // passes the raised value instead of `argument`
  CallArgument argument;  // the fixed argument; its kind is the method's
  // Set when the call is read; calls made at run time resolve on first use.
  std::shared_ptr<const InvokableMethod> resolved;
};

using PersistentCallList = std::vector<PersistentCall>;

// Invokes the calls in order. Dynamic calls get `raised`; a call whose target is gone is skipped,
// one whose method cannot be resolved is logged and skipped.
void InvokePersistentCalls(PersistentCallList& calls, const CallArgument& raised);

}  // namespace engine
