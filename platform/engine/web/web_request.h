// The web request object that scripts prepare and send.
//
// A request is set up on the main thread (URL, method, headers, body, time-out, redirect limit,
// where the body goes), sent once through a WebRequestSystem, and completes at a later Poll() of
// that system: isDone() turns true on the main thread at a frame boundary, never in between.
// http:// and https:// go through libcurl; file:// and jar:file://<package>!/<entry> are read on
// worker threads. Every failure (bad URL, unknown scheme, network error, error status, missing
// file or entry) completes the request with result(), error() and responseCode() set; nothing is
// thrown for those. Exceptions (std::logic_error) are reserved for misuse: changing a request
// after it was sent, sending it twice, or reading it after Dispose().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/base/async_operation.h"

namespace engine {

class ResponseBufferPool;
class Texture2D;
class WebRequestSystem;
class WWWForm;

enum class WebRequestResult {
  InProgress,
  Success,
  ConnectionError,
  ProtocolError,
  DataProcessingError
};

enum class DownloadHandlerKind {
  Buffer,   // body kept in memory: text() and bytes()
  File,     // body written to a temporary file beside the target, renamed onto it on success
  Texture,  // body decoded (PNG or JPEG) off the main thread into a Texture2D: texture()
  None,     // body discarded (still counted in downloadedBytes)
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  static std::shared_ptr<WebRequest> Create(std::string url = {}, std::string method = "GET");
  static std::shared_ptr<WebRequest> Get(std::string url);
  static std::shared_ptr<WebRequest> Head(std::string url);
  static std::shared_ptr<WebRequest> Delete(std::string url);
  // application/x-www-form-urlencoded, fields in the order given.
  static std::shared_ptr<WebRequest> Post(std::string url, const HeaderList& fields);
  // The form's body and content type (urlencoded, or multipart when it holds files).
  static std::shared_ptr<WebRequest> Post(std::string url, const WWWForm& form);
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body,
                                          std::string contentType);
  static std::shared_ptr<WebRequest> Put(std::string url, std::string body,
                                         std::string contentType = "application/octet-stream");
  static std::shared_ptr<WebRequest> GetTexture(std::string url);

  WebRequest(std::string url, std::string method);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // ---- set-up; each setter throws std::logic_error once the request has been sent ----
  const std::string& url() const { return url_; }
  void SetUrl(std::string url);
  const std::string& method() const { return method_; }
  void SetMethod(std::string method);  // any token: GET, POST, PUT, DELETE, HEAD, PATCH, ...
  // Replaces a header of the same name (names compare case-insensitively). Throws
  // std::invalid_argument for an empty name or a line break in name or value.
  void SetRequestHeader(std::string name, std::string value);
  std::string GetRequestHeader(std::string_view name) const;  // "" when not set
  const HeaderList& requestHeaders() const { return requestHeaders_; }
  void SetUploadData(std::string body, std::string contentType);
  const std::string& uploadData() const { return uploadData_; }
  const std::string& uploadContentType() const { return uploadContentType_; }
  int timeout() const { return timeout_; }
  void SetTimeout(int seconds);  // 0 = no time-out
  int redirectLimit() const { return redirectLimit_; }
  void SetRedirectLimit(int limit);  // 0 = do not follow redirects, -1 = no limit; default 32
  DownloadHandlerKind downloadHandler() const { return handler_; }
  const std::string& downloadFilePath() const { return downloadPath_; }
  void SetDownloadHandler(DownloadHandlerKind kind, std::string filePath = {});

  // ---- life cycle ----
  // Sends through WebRequestSystem::Current(); with no system the request fails (at once, as
  // there is nothing to poll) with a ConnectionError.
  AsyncOperationPtr SendWebRequest();
  AsyncOperationPtr SendWebRequest(WebRequestSystem& system);
  // Stops a request in flight: it completes now with a ConnectionError "Request aborted".
  // Nothing happens for a request not sent or already done.
  void Abort();
  // Aborts a request in flight and frees its buffers; reading results afterwards throws.
  void Dispose();
  bool IsDisposed() const { return disposed_; }
  bool isSent() const { return sent_; }

  // ---- outcome; each accessor throws std::logic_error after Dispose() ----
  bool isDone() const;
  long responseCode() const;  // HTTP status; 200/404/500 for local reads; 0 when none
  // Empty on success. Network and local failures name the failure; an HTTP status >= 400 reads
  // like a status line ("HTTP/1.1 404 Not Found") and the body stays readable.
  const std::string& error() const;
  WebRequestResult result() const;
  std::string GetResponseHeader(std::string_view name) const;  // case-insensitive; "" if absent
  const HeaderList& responseHeaders() const;
  std::string text() const;          // the body as UTF-8 text, a leading byte order mark removed
  const std::string& bytes() const;  // the body as received
  uint64_t downloadedBytes() const;
  float downloadProgress() const;  // 0..1; 0 while the length is unknown, 1 when done
  float uploadProgress() const;
  // Texture downloads that succeeded (PNG as RGBA32, JPEG as RGB24), else null. The texture
  // outlives the request: Dispose() only drops the request's reference.
  std::shared_ptr<Texture2D> texture() const;

 private:
  friend class WebRequestSystem;
  void RequireNotSent(const char* what) const;
  void RequireNotDisposed() const;
  // Called by the system on the main thread.
  void Complete(WebRequestResult result, long code, std::string error);
  void ResetResponse();

  std::string url_;
  std::string method_;
  HeaderList requestHeaders_;
  std::string uploadData_;
  std::string uploadContentType_;
  int timeout_ = 0;
  int redirectLimit_ = 32;
  DownloadHandlerKind handler_ = DownloadHandlerKind::Buffer;
  std::string downloadPath_;

  bool sent_ = false;
  bool done_ = false;
  bool disposed_ = false;
  WebRequestSystem* system_ = nullptr;  // set while in flight
  void* transfer_ = nullptr;            // the system's record of the transfer in flight

  WebRequestResult result_ = WebRequestResult::InProgress;
  long responseCode_ = 0;
  std::string error_;
  std::string statusLine_;
  HeaderList responseHeaders_;
  std::string body_;
  std::shared_ptr<ResponseBufferPool> bufferPool_;  // where body_ goes when no longer needed
  uint64_t downloaded_ = 0;
  uint64_t expectedLength_ = 0;  // 0 = unknown
  uint64_t uploaded_ = 0;
  std::shared_ptr<Texture2D> texture_;
};

using WebRequestPtr = std::shared_ptr<WebRequest>;

// The operation SendWebRequest returns; done when the request is.
class WebRequestAsyncOperation final : public AsyncOperation {
 public:
  explicit WebRequestAsyncOperation(WebRequestPtr request) : request_(std::move(request)) {}
  bool isDone() const override;
  float progress() const override;
  const WebRequestPtr& webRequest() const { return request_; }

 private:
  WebRequestPtr request_;
};

}  // namespace engine
