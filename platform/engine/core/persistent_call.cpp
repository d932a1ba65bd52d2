/*
 * Keeps a process-wide registry of methods callable by type name, method name and argument kind,
 * and runs lists of stored calls against it. Find tries an exact entry first and then the
 * prefixes, building a method on the spot for a prefix match. InvokePersistentCalls uses the
 * method stored in a call, or asks Find when there is none.
 */
#include "platform/engine/core/persistent_call.h"

#include <map>
#include <tuple>

#include "platform/engine/base/log.h"

namespace engine {
namespace {

struct Registry {
  std::map<std::tuple<std::string, std::string, CallArgKind>, std::shared_ptr<InvokableMethod>,
           std::less<>>
      methods;
  std::vector<std::tuple<std::string, std::string, InvokableMethods::PrefixFn>> prefixes;
};

Registry& Methods() {
  // Never deleted, so the registry stays usable during static construction and destruction in
  // other translation units.
  static auto* r = new Registry();
  return *r;
}

// Parsing and KindsOf see just the kinds listed here, so a new enumerator must be added as well as
// named in CallArgKindName.
constexpr CallArgKind kAllKinds[] = {CallArgKind::Void,   CallArgKind::Int,  CallArgKind::Float,
                                     CallArgKind::String, CallArgKind::Bool, CallArgKind::Object};

}  // namespace

std::string_view CallArgKindName(CallArgKind kind) {
  switch (kind) {
    case CallArgKind::Void:
      return "void";
    case CallArgKind::Int:
      return "int";
    case CallArgKind::Float:
      return "float";
    case CallArgKind::String:
      return "string";
    case CallArgKind::Bool:
      return "bool";
    case CallArgKind::Object:
      return "object";
  }
  return "?";
}

bool ParseCallArgKind(std::string_view name, CallArgKind* out) {
  for (CallArgKind k : kAllKinds) {
    if (CallArgKindName(k) == name) {
      *out = k;
      return true;
    }
  }
  // *out is left untouched when the name is unknown.
  return false;
}

void InvokableMethods::Register(std::string targetType, std::string name, CallArgKind arg, Fn fn) {
  auto m = std::make_shared<InvokableMethod>();
  // The strings are copied here because the originals are moved into the map key below.
  m->targetType = targetType;
  m->name = name;
  m->arg = arg;
  m->invoke = std::move(fn);
  Methods().methods[{std::move(targetType), std::move(name), arg}] = std::move(m);
}

void InvokableMethods::RegisterPrefix(std::string targetType, std::string prefix, PrefixFn fn) {
  auto& list = Methods().prefixes;
  for (auto& [type, p, f] : list) {
    if (type == targetType && p == prefix) {
      // Replacing in place keeps the entry's position, which matters because Find takes the first
      // matching prefix.
      f = std::move(fn);
      return;
    }
  }
  list.emplace_back(std::move(targetType), std::move(prefix), std::move(fn));
}

std::shared_ptr<const InvokableMethod> InvokableMethods::Find(std::string_view targetType,
                                                              std::string_view name,
                                                              CallArgKind arg) {
  Registry& r = Methods();
  auto it = r.methods.find(std::make_tuple(std::string(targetType), std::string(name), arg));
  if (it != r.methods.end()) return it->second;
  for (const auto& [type, prefix, fn] : r.prefixes) {
    // The name must be longer than the prefix: with prefix "Call.", "Call.Open" passes "Open" on,
    // while "Call." alone doesn't match.
    if (type != targetType || name.size() <= prefix.size() ||
        name.substr(0, prefix.size()) != prefix)
      continue;
    auto m = std::make_shared<InvokableMethod>();
    m->targetType = type;
    m->name = std::string(name);
    m->arg = arg;
    std::string rest(name.substr(prefix.size()));
    // The lambda holds its own copies of the function and the remaining name, so the method stays
    // valid if the prefix is registered again or the caller's string goes away.
    PrefixFn f = fn;
    m->invoke = [f, rest](Object& target, const CallArgument& a) { f(target, rest, a); };
    return m;
  }
  return nullptr;
}

std::vector<CallArgKind> InvokableMethods::KindsOf(std::string_view targetType,
                                                   std::string_view name) {
  std::vector<CallArgKind> out;
  // A name matched by a prefix reports all six kinds, since prefixes accept any argument.
  for (CallArgKind k : kAllKinds)
    if (Find(targetType, name, k)) out.push_back(k);
  return out;
}

void InvokePersistentCalls(PersistentCallList& calls, const CallArgument& raised) {
  // A response may change the list it belongs to (a script wiring another call): walk a copy.
  const PersistentCallList copy = calls;
  for (const PersistentCall& call : copy) {
    // Resolved just before each invocation, so a target destroyed by an earlier call in the list
    // is skipped.
    Object* target = Object::Resolve(call.target);
    if (!target) continue;
    // For a dynamic call the raised value's kind also selects the overload: raising an Int looks
    // up the Int method.
    const CallArgument& arg = call.dynamic ? raised : call.argument;
    std::shared_ptr<const InvokableMethod> m = call.resolved;
    if (!m) m = InvokableMethods::Find(target->TypeName(), call.method, arg.kind);
    if (!m) {
      Log::Error("persistent call: " + std::string(target->TypeName()) + " '" + target->name() +
                 "' has no method " + call.method + "(" + std::string(CallArgKindName(arg.kind)) +
                 ")");
      continue;
    }
    m->invoke(*target, arg);
  }
}

}  // namespace engine
