/*
 * Words the errors of finished requests. Fixed texts come from switch statements that return
 * string literals, so callers free nothing, and StatusError combines what the server sent with
 * ReasonPhrase as its fallback. Codes without a wording of their own yield an empty phrase or
 * libcurl's text.
 */
#include "platform/engine/web/response_errors.h"

#include "platform/engine/web/curl_library.h"

namespace engine {

const char* ReasonPhrase(long code) {
  switch (code) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 418:
      return "I'm a teapot";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "";
  }
}

std::string StatusError(const std::string& statusLine, long code) {
  std::string line = statusLine;
  // Trimmed first so that "HTTP/2 404 \r\n" becomes "HTTP/2 404"; no second space remains and the
  // reason counts as absent.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
  // Stays in use when the status line is empty or does not begin with "HTTP/".
  std::string version = "HTTP/1.1";
  std::string reason;
  if (line.starts_with("HTTP/")) {
    size_t sp = line.find(' ');
    // With no space, sp is npos and substr takes the whole line as the version.
    version = line.substr(0, sp);
    if (sp != std::string::npos) {
      // In "HTTP/1.1 404 Not Found" sp is 8 and sp2 is 12, so the reason starts at 13 and keeps
      // its own spaces.
      size_t sp2 = line.find(' ', sp + 1);
      if (sp2 != std::string::npos) reason = line.substr(sp2 + 1);
    }
  }
  if (reason.empty()) reason = ReasonPhrase(code);
  // The number comes from `code`, not from the line, so the two are not compared.
  std::string text = version + " " + std::to_string(code);
  // A code without a phrase, such as 599, gives "HTTP/1.1 599" with no trailing space.
  if (!reason.empty()) text += " " + reason;
  return text;
}

const char* CurlErrorText(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Cannot resolve destination host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Cannot resolve proxy";
    case CURLE_COULDNT_CONNECT:
      return "Cannot connect to destination host";
    case CURLE_OPERATION_TIMEDOUT:
      return "Request timeout";
    // Handshake, certificate, cipher and pinning failures share one text; whoever needs the exact
    // cause must look at the CURLcode.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return "Unable to complete SSL connection";
    case CURLE_PARTIAL_FILE:
      return "Received incomplete data";
    case CURLE_GOT_NOTHING:
      return "Received no data in response";
    case CURLE_RECV_ERROR:
      return "Failed to receive data";
    case CURLE_SEND_ERROR:
      return "Failed to send data";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Redirect limit exceeded";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Unsupported protocol";
    case CURLE_URL_MALFORMAT:
      return "Malformed URL";
    case CURLE_WRITE_ERROR:
      return "Failed to write downloaded data";
    case CURLE_FAILED_INIT:
      return "Cannot create an HTTP transfer";
    default:
      // Asked through the CurlLibrary object rather than by a direct call to curl_easy_strerror.
      return CurlLibrary::Get()->easy_strerror(code);
  }
}

std::string TooLargeError(const std::string& what, uint64_t limit) {
  return what + " is larger than the response size limit of " + std::to_string(limit) + " bytes";
}

}  // namespace engine
