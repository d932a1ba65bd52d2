/*
 * Keeps a web request's state from set-up to outcome. The factories pass bodies and handlers
 * through the same setters scripts use, and each setter refuses once the request is sent or
 * disposed. Complete and ResetResponse change the response fields on the system's behalf, while
 * the accessors only read them and, apart from isDone, throw after Dispose. The body's storage
 * goes to a shared pool, if one is set, when the request is disposed or destroyed.
 */
#include "platform/engine/web/web_request.h"

#include <strings.h>
#include <stdexcept>

#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/web/response_buffer_pool.h"
#include "platform/engine/web/web_url.h"
#include "platform/engine/web/www_form.h"

namespace engine {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  // Sizes are compared first: a string_view need not end in a null, so the comparison must be
  // bounded.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// ---- factories ----

WebRequestPtr WebRequest::Create(std::string url, std::string method) {
  return std::make_shared<WebRequest>(std::move(url), std::move(method));
}

WebRequestPtr WebRequest::Get(std::string url) {
  return Create(std::move(url), "GET");
}
WebRequestPtr WebRequest::Head(std::string url) {
  return Create(std::move(url), "HEAD");
}
WebRequestPtr WebRequest::Delete(std::string url) {
  return Create(std::move(url), "DELETE");
}

WebRequestPtr WebRequest::Post(std::string url, const HeaderList& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // A non-empty body means an earlier field was written, since even an empty name and value add
    // "=". Fields a=1 and b=2 give "a=1&b=2".
    if (!body.empty()) body.push_back('&');
    body += FormUrlEncode(name) + "=" + FormUrlEncode(value);
  }
  return Post(std::move(url), std::move(body), "application/x-www-form-urlencoded");
}

WebRequestPtr WebRequest::Post(std::string url, const WWWForm& form) {
  return Post(std::move(url), form.data(), form.contentType());
}

WebRequestPtr WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto request = Create(std::move(url), "POST");
  request->SetUploadData(std::move(body), std::move(contentType));
  return request;
}

WebRequestPtr WebRequest::Put(std::string url, std::string body, std::string contentType) {
  auto request = Create(std::move(url), "PUT");
  request->SetUploadData(std::move(body), std::move(contentType));
  return request;
}

WebRequestPtr WebRequest::GetTexture(std::string url) {
  auto request = Get(std::move(url));
  request->SetDownloadHandler(DownloadHandlerKind::Texture);
  return request;
}

WebRequest::WebRequest(std::string url, std::string method)
    : url_(std::move(url)), method_(std::move(method)) {}

WebRequest::~WebRequest() {
  // Serves requests dropped without Dispose(). After Dispose() the body is empty, and Give passes
  // over buffers below its minimum capacity.
  if (bufferPool_) bufferPool_->Give(body_);
}

// ---- set-up ----

void WebRequest::RequireNotSent(const char* what) const {
  // Checked first, so a request both sent and disposed reports the disposal.
  RequireNotDisposed();
  if (sent_)
    throw std::logic_error(std::string("WebRequest: cannot change ") + what +
                           " after the request has been sent");
}

void WebRequest::RequireNotDisposed() const {
  if (disposed_) throw std::logic_error("WebRequest has been disposed");
}

void WebRequest::SetUrl(std::string url) {
  RequireNotSent("the url");
  url_ = std::move(url);
}

void WebRequest::SetMethod(std::string method) {
  RequireNotSent("the method");
  if (method.empty()) throw std::invalid_argument("WebRequest: the method must not be empty");
  for (char c : method) {
    // Spaces, control characters and DEL would break up the request line, where a space ends the
    // method.
    if (c <= ' ' || c == 127) throw std::invalid_argument("WebRequest: invalid method: " + method);
  }
  method_ = std::move(method);
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  RequireNotSent("headers");
  if (name.empty()) throw std::invalid_argument("WebRequest: header name must not be empty");
  auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  // A line break would start another header line, and a colon would end the name early.
  if (breaks(name) || breaks(value) || name.find(':') != std::string::npos) {
    throw std::invalid_argument("WebRequest: invalid header: " + name);
  }
  for (auto& [n, v] : requestHeaders_) {
    // Replacing in place keeps the header's position and the spelling of the name first given.
    if (SameName(n, name)) {
      v = std::move(value);
      return;
    }
  }
  requestHeaders_.emplace_back(std::move(name), std::move(value));
}

std::string WebRequest::GetRequestHeader(std::string_view name) const {
  for (const auto& [n, v] : requestHeaders_) {
    if (SameName(n, name)) return v;
  }
  return {};
}

void WebRequest::SetUploadData(std::string body, std::string contentType) {
  RequireNotSent("the body");
  uploadData_ = std::move(body);
  uploadContentType_ = std::move(contentType);
}

void WebRequest::SetTimeout(int seconds) {
  RequireNotSent("the time-out");
  // Negative values mean no time-out, like 0.
  timeout_ = seconds < 0 ? 0 : seconds;
}

void WebRequest::SetRedirectLimit(int limit) {
  RequireNotSent("the redirect limit");
  // Any negative limit is stored as -1, so readers have one value to test for "no limit".
  redirectLimit_ = limit < 0 ? -1 : limit;
}

void WebRequest::SetDownloadHandler(DownloadHandlerKind kind, std::string filePath) {
  RequireNotSent("the download handler");
  // Checked before anything is assigned, so a throw leaves the earlier handler and path in force.
  if (kind == DownloadHandlerKind::File && filePath.empty()) {
    throw std::invalid_argument("WebRequest: a file download needs a path");
  }
  handler_ = kind;
  // The other kinds drop the path, so one from an earlier File choice does not linger.
  downloadPath_ = kind == DownloadHandlerKind::File ? std::move(filePath) : std::string();
}

// ---- life cycle ----

void WebRequest::Dispose() {
  if (disposed_) return;
  // Comes before the buffers are released, so that no transfer is in flight when they go.
  Abort();
  disposed_ = true;
  // Give may decline, for a small buffer or a full pool; the clear and shrink below then release
  // the memory.
  if (bufferPool_) bufferPool_->Give(body_);
  body_.clear();
  body_.shrink_to_fit();
  uploadData_.clear();
  uploadData_.shrink_to_fit();
  responseHeaders_.clear();
  texture_.reset();
}

void WebRequest::Complete(WebRequestResult result, long code, std::string error) {
  // Both pointers are valid only in flight, so they are dropped before the request counts as done.
  system_ = nullptr;
  transfer_ = nullptr;
  result_ = result;
  responseCode_ = code;
  error_ = std::move(error);
  done_ = true;
}

// Empties what has been received so far. The result, code, error and upload count stay as they
// are, and body_ in practice keeps its capacity for the bytes that follow.
void WebRequest::ResetResponse() {
  statusLine_.clear();
  responseHeaders_.clear();
  body_.clear();
  downloaded_ = 0;
  expectedLength_ = 0;
}

// ---- outcome ----

bool WebRequest::isDone() const {
  // Does not throw after Dispose(), unlike the other accessors: code that waits on a disposed
  // request must see it end.
  return done_ || disposed_;
}

long WebRequest::responseCode() const {
  RequireNotDisposed();
  return responseCode_;
}

const std::string& WebRequest::error() const {
  RequireNotDisposed();
  return error_;
}

WebRequestResult WebRequest::result() const {
  RequireNotDisposed();
  return result_;
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  RequireNotDisposed();
  std::string joined;
  // A separate flag, as `joined` can be empty after a match: an empty value followed by "b" gives
  // ", b". Repeated headers are joined in the order received.
  bool found = false;
  for (const auto& [n, v] : responseHeaders_) {
    if (!SameName(n, name)) continue;
    if (found) joined += ", ";
    joined += v;
    found = true;
  }
  return joined;
}

const HeaderList& WebRequest::responseHeaders() const {
  RequireNotDisposed();
  return responseHeaders_;
}

std::string WebRequest::text() const {
  RequireNotDisposed();
  // The three bytes are the UTF-8 byte order mark; bytes() still returns them.
  if (body_.starts_with("\xEF\xBB\xBF")) return body_.substr(3);
  return body_;
}

const std::string& WebRequest::bytes() const {
  RequireNotDisposed();
  return body_;
}

uint64_t WebRequest::downloadedBytes() const {
  RequireNotDisposed();
  return downloaded_;
}

float WebRequest::downloadProgress() const {
  RequireNotDisposed();
  if (done_) return 1.0f;
  if (expectedLength_ == 0) return 0.0f;
  // 50 of 200 bytes gives 0.25. If 250 arrive where 200 were expected, the ratio is 1.25 and 0.99
  // is returned.
  float p = static_cast<float>(downloaded_) / static_cast<float>(expectedLength_);
  return p < 1.0f ? p : 0.99f;  // 1 only once done: decoding or renaming may still be ahead
}

float WebRequest::uploadProgress() const {
  RequireNotDisposed();
  // An empty body reads 0 until done, then 1; leaving here also avoids dividing by zero.
  if (done_ || uploadData_.empty()) return done_ ? 1.0f : 0.0f;
  return static_cast<float>(uploaded_) / static_cast<float>(uploadData_.size());
}

std::shared_ptr<Texture2D> WebRequest::texture() const {
  RequireNotDisposed();
  return texture_;
}

bool WebRequestAsyncOperation::isDone() const {
  return request_->isDone();
}

float WebRequestAsyncOperation::progress() const {
  // Asked first because downloadProgress() throws on a disposed request; 1 agrees with isDone(),
  // which is true by then.
  if (request_->IsDisposed()) return 1.0f;
  return request_->downloadProgress();
}

}  // namespace engine
