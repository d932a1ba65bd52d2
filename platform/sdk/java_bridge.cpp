#include "platform/sdk/java_bridge.h"

#include <lua.hpp>

#include <atomic>
#include <map>
#include <mutex>

namespace sdk {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, JavaBridge::StaticMethod, std::less<>>, std::less<>>
      classes;
};

Registry& Classes() {
  static Registry* r = new Registry();
  return *r;
}

// Error codes the bridge hands to scripts.
constexpr int kClassNotFound = -3;
constexpr int kMethodNotFound = -2;
constexpr int kCallFailed = -1;

}  // namespace

void JavaBridge::RegisterStatic(std::string_view className, std::string_view method,
                                StaticMethod fn) {
  auto& r = Classes();
  std::lock_guard lock(r.mutex);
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
    fn = m->second;
  }
  return fn(args);
}

namespace {
std::atomic<int> g_openClasses{0};
}  // namespace

JavaClass::JavaClass(std::string className) : name_(std::move(className)) {
  if (!JavaBridge::HasClass(name_))
    throw JavaException("java.lang.ClassNotFoundException: " + name_);
  g_openClasses.fetch_add(1, std::memory_order_relaxed);
}

std::string JavaClass::CallStatic(std::string_view method, const std::vector<std::string>& args) {
  if (disposed_) throw JavaException("java.lang.IllegalStateException: " + name_ + " was released");
  return JavaBridge::CallStatic(name_, method, args);
}

void JavaClass::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  g_openClasses.fetch_sub(1, std::memory_order_relaxed);
}

int JavaClass::OpenCount() { return g_openClasses.load(std::memory_order_relaxed); }

namespace {

int CallStaticMethod(lua_State* L) {
  // Check every argument before any C++ object with a destructor exists.
  const char* classArg = luaL_checkstring(L, 1);
  const char* methodArg = luaL_checkstring(L, 2);
  std::string className = classArg;
  std::string method = methodArg;
  std::vector<std::string> args;
  if (lua_istable(L, 3)) {
    size_t n = lua_objlen(L, 3);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, 3, static_cast<int>(i));
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      args.emplace_back(s ? std::string(s, len) : std::string());
      lua_pop(L, 1);
    }
  }
  int code = 0;
  std::string result;
  if (!JavaBridge::HasClass(className)) {
    code = kClassNotFound;
  } else {
    try {
      result = JavaBridge::CallStatic(className, method, args);
    } catch (const JavaException&) {
      code = kMethodNotFound;
    } catch (...) {
      code = kCallFailed;
    }
  }
  if (code != 0) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, code);
  } else {
    lua_pushboolean(L, 1);
    lua_pushlstring(L, result.data(), result.size());
  }
  return 2;
}

}  // namespace

extern "C" int luaopen_luaj(lua_State* L) {
  static const luaL_Reg functions[] = {{"callStaticMethod", CallStaticMethod}, {nullptr, nullptr}};
  luaL_register(L, "luaj", functions);
  return 1;
}

}  // namespace sdk
