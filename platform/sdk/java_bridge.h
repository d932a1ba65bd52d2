// Stand-in for the platform's Java bridge: static methods of "Java classes" registered by the
// host or a test, callable from C++ and from Lua. On a device these calls cross into the JVM;
// here a class exists only once something registers it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" {}

namespace sdk {

class JavaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Java class whose static "init" the Lua manager calls on Android.
inline constexpr const char* kLuaJavaBridgeClass = "com/apphost/lua/LuaJavaBridge";

class JavaBridge {
 public:
  // Arguments and results cross as strings, as the bridge's signature strings describe them.
  using StaticMethod = std::function<std::string(const std::vector<std::string>& args)>;

  static void RegisterStatic(std::string_view className, std::string_view method, StaticMethod fn);
  static void UnregisterClass(std::string_view className);
  // Throws JavaException when the class or the method is unknown ("ClassNotFoundException").
  static std::string CallStatic(std::string_view className, std::string_view method,
                                const std::vector<std::string>& args = {});
  static bool HasClass(std::string_view className);
};

// An opened Java class: static calls through the bridge until it is released (Dispose or
// destruction). The bridge counts the classes held open, as the JVM counts local references.
class JavaClass {
 public:
  // Throws JavaException ("ClassNotFoundException") for an unknown class.
  explicit JavaClass(std::string className);
  ~JavaClass() { Dispose(); }
  JavaClass(const JavaClass&) = delete;
  JavaClass& operator=(const JavaClass&) = delete;

  // Throws JavaException after a release, or what the method throws.
  std::string CallStatic(std::string_view method, const std::vector<std::string>& args = {});
  void Dispose();
  bool IsDisposed() const { return disposed_; }
  const std::string& name() const { return name_; }

  static int OpenCount();

 private:
  std::string name_;
  bool disposed_ = false;
};

}  // namespace sdk
