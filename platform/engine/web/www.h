// The older one-shot download object: it starts when it is created and is read once done.
//
// WWW(url) is a GET; WWW(url, form) and WWW(url, body, headers) are POSTs. It rides on a
// WebRequest sent through the current WebRequestSystem (or the one given), so it completes at a
// frame boundary like any request and reports failures the same way: error() is empty on
// success and names the failure otherwise. It is itself an async operation that routines can
// wait on. Reading it after Dispose() throws std::logic_error.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/base/async_operation.h"
#include "platform/engine/web/web_request.h"

namespace engine {

class WWWForm;

class WWW final : public AsyncOperation {
 public:
  static std::shared_ptr<WWW> Create(std::string url, WebRequestSystem* system = nullptr);
  static std::shared_ptr<WWW> Create(std::string url, const WWWForm& form,
                                     WebRequestSystem* system = nullptr);
  // A raw POST body; without a Content-Type in headers it is sent as a urlencoded form.
  static std::shared_ptr<WWW> Create(std::string url, std::string postData,
                                     const HeaderList& headers, WebRequestSystem* system = nullptr);
  // Starts the given request (used by the factories; also lets host code pick the handler).
  explicit WWW(WebRequestPtr request, WebRequestSystem* system = nullptr);

  const std::string& url() const { return request_->url(); }
  bool isDone() const override { return request_->isDone(); }
  float progress() const override;
  const std::string& error() const { return request_->error(); }
  std::string text() const { return request_->text(); }
  const std::string& bytes() const { return request_->bytes(); }
  uint64_t bytesDownloaded() const { return request_->downloadedBytes(); }
  long responseCode() const { return request_->responseCode(); }
  const HeaderList& responseHeaders() const { return request_->responseHeaders(); }
  std::string GetResponseHeader(std::string_view name) const {
    return request_->GetResponseHeader(name);
  }
  std::shared_ptr<Texture2D> texture() const { return request_->texture(); }

  // Stops the download if it is still running and frees its data.
  void Dispose() { request_->Dispose(); }
  bool IsDisposed() const { return request_->IsDisposed(); }
  const WebRequestPtr& request() const { return request_; }

 private:
  WebRequestPtr request_;
};

using WWWPtr = std::shared_ptr<WWW>;

}  // namespace engine
