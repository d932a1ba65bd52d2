/*
 * Implements how each kind of shared variable takes a value, from std::any at run time or from
 * JSON at load, and keeps a locked registry that makes variables by type name. SetValue throws on
 * a mismatch, while SetFromJson returns false and leaves the message to the tree loader.
 */
#include "platform/behaviortree/shared_variable.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <mutex>

namespace bt {
namespace {

// std::any_cast matches the exact type, so a bool or a long is not a number here.
std::optional<double> NumberOf(const std::any& v) {
  if (auto* d = std::any_cast<double>(&v)) return *d;
  if (auto* f = std::any_cast<float>(&v)) return *f;
  if (auto* i = std::any_cast<int>(&v)) return *i;
  return std::nullopt;
}

// Being noreturn, it lets callers dereference their cast result right after the check.
[[noreturn]] void Refuse(std::string_view kind, const std::any& v) {
  throw InvalidCast("invalid cast: " + std::string(kind) + " cannot hold a value of type " +
                    AnyTypeName(v));
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, SharedVariableFactory, std::less<>> factories;
};

Registry& TheRegistry() {
  static Registry* r = [] {
    auto* reg = new Registry();
    reg->factories["SharedInt"] = [] { return std::make_shared<SharedInt>(); };
    reg->factories["SharedFloat"] = [] { return std::make_shared<SharedFloat>(); };
    reg->factories["SharedBool"] = [] { return std::make_shared<SharedBool>(); };
    reg->factories["SharedString"] = [] { return std::make_shared<SharedString>(); };
    reg->factories["SharedObject"] = [] { return std::make_shared<SharedObject>(); };
    return reg;
  }();
  return *r;
}

}  // namespace

std::string AnyTypeName(const std::any& value) {
  if (!value.has_value()) return "null";
  if (value.type() == typeid(double) || value.type() == typeid(float) ||
      value.type() == typeid(int))
    return "number";
  if (value.type() == typeid(bool)) return "boolean";
  if (value.type() == typeid(std::string)) return "string";
  if (value.type() == typeid(engine::ObjectHandle)) return "object";
  return value.type().name();
}

// The default for kinds that cannot be written in an asset; SharedObject relies on it.
bool SharedVariable::SetFromJson(const nlohmann::json&) {
  return false;
}

void SharedInt::SetValue(const std::any& v) {
  if (!v.has_value()) {
    mValue = 0;
    return;
  }
  auto n = NumberOf(v);
  if (!n) Refuse(TypeName(), v);
  // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. The number must fit an int.
  mValue = static_cast<int>(*n);
}
bool SharedInt::SetFromJson(const nlohmann::json& v) {
  // Fractions pass this test too and are cut, so 2.7 is stored as 2.
  if (!v.is_number()) return false;
  mValue = v.get<int>();
  return true;
}

void SharedFloat::SetValue(const std::any& v) {
  if (!v.has_value()) {
    mValue = 0;
    return;
  }
  auto n = NumberOf(v);
  if (!n) Refuse(TypeName(), v);
  mValue = static_cast<float>(*n);
}
std::string SharedFloat::ToString() const {
  char buf[32];
  // %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%g", mValue);
  return buf;
}
bool SharedFloat::SetFromJson(const nlohmann::json& v) {
  if (!v.is_number()) return false;
  mValue = v.get<float>();
  return true;
}

void SharedBool::SetValue(const std::any& v) {
  if (!v.has_value()) {
    mValue = false;
    return;
  }
  auto* b = std::any_cast<bool>(&v);
  if (!b) Refuse(TypeName(), v);
  mValue = *b;
}
bool SharedBool::SetFromJson(const nlohmann::json& v) {
  if (!v.is_boolean()) return false;
  mValue = v.get<bool>();
  return true;
}

void SharedString::SetValue(const std::any& v) {
  if (!v.has_value()) {
    mValue.clear();
    return;
  }
  // Needs a std::string; a std::any made from a string literal holds a const char* and is refused.
  auto* s = std::any_cast<std::string>(&v);
  if (!s) Refuse(TypeName(), v);
  mValue = *s;
}
bool SharedString::SetFromJson(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  mValue = v.get<std::string>();
  return true;
}

void SharedObject::SetValue(const std::any& v) {
  if (!v.has_value()) {
    mValue = {};
    return;
  }
  auto* h = std::any_cast<engine::ObjectHandle>(&v);
  if (!h) Refuse(TypeName(), v);
  mValue = *h;
}
std::string SharedObject::ToString() const {
  // Resolved on each call, so the text follows the object's current name and turns to "null" once
  // it is gone.
  engine::Object* o = engine::Object::Resolve(mValue);
  return o ? o->name() : "null";
}

void RegisterSharedVariableType(std::string typeName, SharedVariableFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.factories[std::move(typeName)] = std::move(factory);
}

SharedVariablePtr CreateSharedVariable(std::string_view typeName) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.factories.find(typeName);
  // The factory runs under the lock, so it must not register or create variables through this
  // registry. An unknown name gives null.
  return it == r.factories.end() ? nullptr : it->second();
}

}  // namespace bt
