// libcurl, opened the first time an HTTP transfer starts rather than linked into the program:
// its chain of TLS, name and protocol libraries costs every start several milliseconds of
// loading and symbol binding, and most starts never make an HTTP request.
#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;

  // The library, opened and globally initialised once; nullptr with `error` set when it cannot
  // be opened. Thread-safe; stays loaded until the process ends.
  static const CurlLibrary* Get(std::string* error = nullptr);
};

}  // namespace engine
