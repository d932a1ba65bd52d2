/*
 * Opens libcurl at run time, fills a table of its functions and initialises it globally. Get loads
 * on its first call and from then on hands out the same table or the same error. The table is
 * reachable only if the open, every symbol and the global initialisation succeeded, so callers
 * need to check just the one pointer.
 */
#include "platform/engine/web/curl_library.h"

#include "platform/engine/base/shared_library.h"

namespace engine {
namespace {

struct Loaded {
  CurlLibrary library{};
  bool usable = false;
  std::string error;
};

// Each early return leaves usable false and puts the same prefix before the error, so Get can pass
// the text on as it is.
Loaded Load() {
  Loaded out;
  void* handle = OpenSharedLibrary("libcurl.so.4", &out.error);
  if (!handle) {
    out.error = "HTTP is unavailable: " + out.error;
    return out;
  }
  CurlLibrary& c = out.library;
  bool ok = true;
  // &= does not short-circuit: the remaining symbols are still tried after one fails, and a single
  // failure rejects the whole library.
  ok &= BindSharedSymbol(handle, "curl_global_init", c.global_init, &out.error);
  ok &= BindSharedSymbol(handle, "curl_easy_init", c.easy_init, &out.error);
  ok &= BindSharedSymbol(handle, "curl_easy_cleanup", c.easy_cleanup, &out.error);
  ok &= BindSharedSymbol(handle, "curl_easy_reset", c.easy_reset, &out.error);
  ok &= BindSharedSymbol(handle, "curl_easy_setopt", c.easy_setopt, &out.error);
  ok &= BindSharedSymbol(handle, "curl_easy_getinfo", c.easy_getinfo, &out.error);
  ok &= BindSharedSymbol(handle, "curl_easy_strerror", c.easy_strerror, &out.error);
  ok &= BindSharedSymbol(handle, "curl_slist_append", c.slist_append, &out.error);
  ok &= BindSharedSymbol(handle, "curl_slist_free_all", c.slist_free_all, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_init", c.multi_init, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_cleanup", c.multi_cleanup, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_setopt", c.multi_setopt, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_add_handle", c.multi_add_handle, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_remove_handle", c.multi_remove_handle, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_perform", c.multi_perform, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_poll", c.multi_poll, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_wakeup", c.multi_wakeup, &out.error);
  ok &= BindSharedSymbol(handle, "curl_multi_info_read", c.multi_info_read, &out.error);
  if (!ok) {
    out.error = "HTTP is unavailable: " + out.error;
    return out;
  }
  // Needs the bound table, and has to come before any easy or multi handle is made.
  if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    out.error = "HTTP is unavailable: libcurl does not initialise";
    return out;
  }
  out.usable = true;
  return out;
}

}  // namespace

// The function-local static makes simultaneous first callers wait for one Load. A failure is
// remembered too: later calls return nullptr without trying again.
const CurlLibrary* CurlLibrary::Get(std::string* error) {
  // The handle stays open for the life of the process: transfers and the multi handle may
  // outlive any one owner, and libcurl's global state cannot be torn down safely.
  static const Loaded* loaded = new Loaded(Load());
  if (!loaded->usable) {
    if (error) *error = loaded->error;
    return nullptr;
  }
  return &loaded->library;
}

}  // namespace engine
