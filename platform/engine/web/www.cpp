/*
 * Each factory builds a GET or POST request and passes it to the constructor, which sends it at
 * once, so a WWW is already in flight when its caller receives it. Anything that shapes the
 * request must be set before construction.
 */
#include "platform/engine/web/www.h"

#include <strings.h>

#include "platform/engine/web/web_request_system.h"
#include "platform/engine/web/www_form.h"

namespace engine {

WWWPtr WWW::Create(std::string url, WebRequestSystem* system) {
  return std::make_shared<WWW>(WebRequest::Get(std::move(url)), system);
}

WWWPtr WWW::Create(std::string url, const WWWForm& form, WebRequestSystem* system) {
  return std::make_shared<WWW>(WebRequest::Post(std::move(url), form), system);
}

WWWPtr WWW::Create(std::string url, std::string postData, const HeaderList& headers,
                   WebRequestSystem* system) {
  auto request =
      WebRequest::Post(std::move(url), std::move(postData), "application/x-www-form-urlencoded");
  for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
  return std::make_shared<WWW>(std::move(request), system);
}

WWW::WWW(WebRequestPtr request, WebRequestSystem* system) : request_(std::move(request)) {
  if (system) {
    request_->SendWebRequest(*system);
  } else {
    request_->SendWebRequest();
  }
}

float WWW::progress() const {
  // A disposed request counts as finished and is not asked for its download progress, so
  // progress() can still be polled after Dispose().
  if (request_->IsDisposed()) return 1.0f;
  return request_->downloadProgress();
}

}  // namespace engine
