/*
 * Walks the class registry and copies what it finds into plain strings, flags and numbers, so the
 * listing keeps no pointers into the registry. Class names are looked up while listing, so it
 * belongs after the registrations: a type not yet registered shows as "any". Types and enums are
 * sorted by full name at the end, while members keep their registration order.
 */
#include "platform/lua/api_listing.h"

#include <algorithm>

#include "platform/lua/class.h"
#include "platform/lua/class_registry.h"
#include "platform/lua/state.h"

namespace engine {
class Component;
}

namespace lua {
namespace detail {

// Works from the descriptor alone, without a registry: an empty name with suffix "[]" and optional
// set gives "any[]?".
std::string TypeDescText(const TypeDesc& d) {
  std::string out = d.name.empty() ? "any" : d.name;
  out += d.suffix;
  if (d.optional) out += "?";
  return out;
}

}  // namespace detail

namespace {

std::string TypeText(const detail::ClassRegistry& reg, const TypeDesc& d) {
  std::string out = d.name;
  // A class key overrides the descriptor's own name, and a key with no registered class reads
  // "any".
  if (d.classKey) {
    auto it = reg.byKey.find(d.classKey);
    out = it != reg.byKey.end() ? it->second->name : "any";
  }
  if (out.empty()) out = "any";
  out += d.suffix;
  if (d.optional) out += "?";
  return out;
}

ApiSignature SignatureOf(const detail::ClassRegistry& reg, const Binding& b) {
  ApiSignature s;
  // Parameter and result types are filled in on the first Describe(), so this must come before the
  // loops; later calls do nothing.
  b.Describe();
  for (const TypeDesc& p : b.params) s.params.push_back(TypeText(reg, p));
  for (const TypeDesc& r : b.results) s.results.push_back(TypeText(reg, r));
  return s;
}

// Source paths as the project knows them (from the first top-level folder of the tree).
std::string ProjectPath(const std::string& path) {
  for (const char* root : {"/platform/", "/host/", "/app/", "/tests/"}) {
    // Roots are tried in list order and the last occurrence of a root is used:
    // /work/host/platform/a.cpp gives platform/a.cpp. Adding one drops the leading slash.
    const size_t at = path.rfind(root);
    if (at != std::string::npos) return path.substr(at + 1);
  }
  return path;
}

}  // namespace

// The pointer refers into types and lasts only while that vector is unchanged. If two types share
// a short name, the first in the list is returned.
const ApiType* ApiListing::FindType(const std::string& name) const {
  for (const ApiType& t : types)
    if (t.name == name || t.fullName == name) return &t;
  return nullptr;
}

ApiListing ListApi(State& state) {
  ApiListing out;
  detail::ClassRegistry& reg = state.classes();
  const void* componentKey = TypeKeyOf<engine::Component>();
  for (const auto& owned : reg.classes) {
    const ClassInfo& c = *owned;
    ApiType& t = out.types.emplace_back();
    t.name = c.name;
    t.space = c.space;
    t.fullName = c.fullName;
    t.base = c.base ? c.base->name : "";
    t.doc = c.doc;
    t.source = ProjectPath(c.source);
    t.component = c.IsA(componentKey);
    for (const MemberInfo& m : c.Members()) {
      // Typed New overloads become constructors. A raw New has no known signature, so it stays an
      // ordinary member.
      if (m.kind == MemberInfo::Kind::StaticFunction && m.name == "New" && !m.raw) {
        for (const Binding* b : m.overloads) t.constructors.push_back(SignatureOf(reg, *b));
        continue;
      }
      ApiMember& a = t.members.emplace_back();
      a.name = m.name;
      // The cast needs both Kind enums to declare their values in the same order.
      a.kind = static_cast<ApiMember::Kind>(m.kind);
      a.raw = m.raw;
      a.doc = m.doc;
      a.calls = m.calls;
      if (m.IsFunction()) {
        if (!m.raw)
          for (const Binding* b : m.overloads) a.overloads.push_back(SignatureOf(reg, *b));
      } else {
        a.readOnly = m.setter == nullptr;
        // Without this call the results would still be empty and the property would be listed as
        // "any".
        if (m.getter) m.getter->Describe();
        if (m.getter && !m.getter->results.empty())
          a.type = TypeText(reg, m.getter->results.front());
        else
          a.type = "any";
      }
    }
  }
  std::sort(out.types.begin(), out.types.end(),
            [](const ApiType& a, const ApiType& b) { return a.fullName < b.fullName; });
  for (const detail::EnumInfo& e : reg.enums) {
    ApiEnum& a = out.enums.emplace_back();
    a.name = e.name;
    a.space = e.space;
    a.fullName = e.fullName;
    a.doc = e.doc;
    a.source = ProjectPath(e.source);
    a.values = e.values;
  }
  std::sort(out.enums.begin(), out.enums.end(),
            [](const ApiEnum& a, const ApiEnum& b) { return a.fullName < b.fullName; });
  return out;
}

}  // namespace lua
