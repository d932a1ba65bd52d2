// Optional stacks (the HTTP client, the desktop window) are opened at first use instead of
// linked: their chains of shared libraries cost every start loading and symbol binding, and
// most runs never use them.
#pragma once

#include <string>

namespace engine {

// dlopen of a runtime soname (the development link name may be absent on a player). nullptr
// with *error naming the library and the loader's reason. The handle is never closed.
void* OpenSharedLibrary(const char* soname, std::string* error);

// Binds `name` into `fn`; on a missing symbol sets *error (the first one only) and returns false.
bool BindSharedSymbol(void* handle, const char* name, void** fn, std::string* error);

template <typename Fn>
bool BindSharedSymbol(void* handle, const char* name, Fn& fn, std::string* error) {
  void* p = nullptr;
  const bool ok = BindSharedSymbol(handle, name, &p, error);
  fn = reinterpret_cast<Fn>(p);
  return ok;
}

}  // namespace engine
