/*
 * Turns dlopen and dlsym failures into a null or false result with a readable message.
 */
#include "platform/engine/base/shared_library.h"

#include <dlfcn.h>

namespace engine {

void* OpenSharedLibrary(const char* soname, std::string* error) {
  // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL hides the
  // symbols from later loads.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* why = ::dlerror();
    *error = std::string("cannot load ") + soname + " (" + (why ? why : "unknown error") + ")";
  }
  return handle;
}

bool BindSharedSymbol(void* handle, const char* name, void** fn, std::string* error) {
  *fn = ::dlsym(handle, name);
  if (!*fn && error && error->empty()) *error = std::string("the library has no ") + name;
  return *fn != nullptr;
}

}  // namespace engine
