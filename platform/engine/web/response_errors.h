// The texts a finished request reports as its error: the HTTP status with its reason phrase,
// libcurl's failures, the response size limit.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace engine {

// The reason phrase of a standard status code ("Not Found"); "" for other codes.
const char* ReasonPhrase(long code);
// "HTTP/1.1 404 Not Found" from the final status line; the reason phrase filled in where the
// server sent none (HTTP/2 has none).
std::string StatusError(const std::string& statusLine, long code);
// A failed transfer's error, worded for scripts; libcurl's own text for codes without one.
const char* CurlErrorText(CURLcode code);
// "<what> is larger than the response size limit of <limit> bytes".
std::string TooLargeError(const std::string& what, uint64_t limit);

}  // namespace engine
