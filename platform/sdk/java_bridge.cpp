/*
 * Finds C++ functions by class and method name and calls them with string arguments.
 * RegisterStatic fills the two-level map that CallStatic reads, under one mutex. A JavaClass is a
 * named handle on top of it, counted in a separate atomic until it is disposed.
 */
#include "platform/sdk/java_bridge.h"

#include <atomic>
#include <map>
#include <mutex>

namespace sdk {
namespace {

struct Registry {
  std::mutex mutex;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::map<std::string, JavaBridge::StaticMethod, std::less<>>, std::less<>>
      classes;
};

Registry& Classes() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

void JavaBridge::RegisterStatic(std::string_view className, std::string_view method,
                                StaticMethod fn) {
  auto& r = Classes();
  std::lock_guard lock(r.mutex);
  // Creates the class on its first method; registering the same method again replaces it.
  r.classes[std::string(className)][std::string(method)] = std::move(fn);
}

void JavaBridge::UnregisterClass(std::string_view className) {
  auto& r = Classes();
  std::lock_guard lock(r.mutex);
  if (auto it = r.classes.find(className); it != r.classes.end()) r.classes.erase(it);
}

bool JavaBridge::HasClass(std::string_view className) {
  auto& r = Classes();
  std::lock_guard lock(r.mutex);
  return r.classes.find(className) != r.classes.end();
}

std::string JavaBridge::CallStatic(std::string_view className, std::string_view method,
                                   const std::vector<std::string>& args) {
  StaticMethod fn;
  {
    auto& r = Classes();
    std::lock_guard lock(r.mutex);
    auto c = r.classes.find(className);
    if (c == r.classes.end())
      throw JavaException("java.lang.ClassNotFoundException: " + std::string(className));
    auto m = c->second.find(method);
    if (m == c->second.end())
      throw JavaException("java.lang.NoSuchMethodException: " + std::string(className) + "." +
                          std::string(method));
    // Copied so that it runs with the mutex released: the function may use the bridge itself, and
    // it survives its class being unregistered meanwhile.
    fn = m->second;
  }
  return fn(args);
}

namespace {
std::atomic<int> g_openClasses{0};
}  // namespace

JavaClass::JavaClass(std::string className) : name_(std::move(className)) {
  // A throwing constructor runs no destructor, so the count must not have been raised yet.
  if (!JavaBridge::HasClass(name_))
    throw JavaException("java.lang.ClassNotFoundException: " + name_);
  g_openClasses.fetch_add(1, std::memory_order_relaxed);
}

std::string JavaClass::CallStatic(std::string_view method, const std::vector<std::string>& args) {
  if (disposed_) throw JavaException("java.lang.IllegalStateException: " + name_ + " was released");
  // Looked up again by name, so an open handle does not keep its class registered.
  return JavaBridge::CallStatic(name_, method, args);
}

void JavaClass::Dispose() {
  // The destructor comes here too; the flag keeps the count from dropping twice.
  if (disposed_) return;
  disposed_ = true;
  g_openClasses.fetch_sub(1, std::memory_order_relaxed);
}

int JavaClass::OpenCount() {
  return g_openClasses.load(std::memory_order_relaxed);
}

}  // namespace sdk
