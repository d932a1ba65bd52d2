// HTTP transfers: set up on the main thread, run in one libcurl multi handle by the network
// thread, finished back on the main thread.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/engine/base/file_io.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/web/download_file.h"
#include "platform/engine/web/response_errors.h"
#include "platform/engine/web/web_request_system_private.h"

namespace engine {

void WebRequestSystem::Impl::StartCurl(const WebRequestPtr& request) {
  WebRequest& r = *request;
  std::string unavailable;
  if (!CurlLibrary::Get(&unavailable)) return Fail(request, unavailable);
  if (!multi) {
    multi = Curl().multi_init();
    if (!multi) return Fail(request, "Cannot create an HTTP transfer");
    Curl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxHostConnections);
    Curl().multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, maxTotalConnections);
    Curl().multi_setopt(multi, CURLMOPT_MAXCONNECTS, maxTotalConnections);
  }
  auto t = std::make_unique<CurlTransfer>(request);
  t->handler = r.handler_;
  t->maxBody = maxResponseBytes;
  t->buffers = buffers.get();
  if (r.handler_ == DownloadHandlerKind::File) {
    std::error_code ec;
    std::filesystem::path target(r.downloadPath_);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    t->tempPath = TempPathFor(r.downloadPath_);
    t->file = std::fopen(t->tempPath.c_str(), "wb");
    if (!t->file) {
      return Fail(request, "Cannot write " + t->tempPath + ": " + std::strerror(errno),
                  WebRequestResult::DataProcessingError);
    }
  }

  t->url = r.url_;
  t->redirectLimit = r.redirectLimit_;
  if (r.timeout_ > 0) t->timeoutMs = r.timeout_ * 1000L;
  const std::string& m = r.method_;
  bool hasBody = !r.uploadData_.empty();
  if (::strcasecmp(m.c_str(), "GET") == 0 && !hasBody) {
    t->method = CurlTransfer::Method::Get;
  } else if (::strcasecmp(m.c_str(), "HEAD") == 0) {
    t->method = CurlTransfer::Method::Head;
  } else {
    t->method = CurlTransfer::Method::Other;
    if (::strcasecmp(m.c_str(), "POST") != 0) t->customMethod = m;
    t->sendsBody = hasBody || ::strcasecmp(m.c_str(), "POST") == 0 ||
                   ::strcasecmp(m.c_str(), "PUT") == 0 || ::strcasecmp(m.c_str(), "PATCH") == 0;
    if (t->sendsBody) t->upload = r.uploadData_;
  }

  bool hasType = false, hasExpect = false, hasAgent = false;
  for (const auto& [name, value] : r.requestHeaders_) {
    hasType |= ::strcasecmp(name.c_str(), "Content-Type") == 0;
    hasExpect |= ::strcasecmp(name.c_str(), "Expect") == 0;
    hasAgent |= ::strcasecmp(name.c_str(), "User-Agent") == 0;
    std::string line = value.empty() ? name + ";" : name + ": " + value;  // "Name;" sends it empty
    t->headers = Curl().slist_append(t->headers, line.c_str());
  }
  if (!hasType && !r.uploadContentType_.empty()) {
    t->headers = Curl().slist_append(t->headers, ("Content-Type: " + r.uploadContentType_).c_str());
  }
  // No "Expect: 100-continue" round trip before bodies.
  if (!hasExpect) t->headers = Curl().slist_append(t->headers, "Expect:");
  t->setAgent = !hasAgent;

  t->id = ++nextCurlId;
  r.transfer_ = t.get();
  bool wake;
  {
    std::lock_guard lock(netMutex);
    wake = toAdd.empty();  // otherwise a wake-up is already on its way
    toAdd.push_back(t.get());
  }
  active.emplace(t.get(), std::move(t));
  ++curlCount;
  if (!network.joinable()) StartNetwork();
  if (wake) WakeNetwork();
}

void WebRequestSystem::Impl::StartNetwork() {
  network = std::thread([this] { NetworkLoop(); });
}

// Network thread: a handle set up for the transfer, one a finished transfer left where there is
// one (it keeps the buffers libcurl made for it).
bool WebRequestSystem::Impl::Configure(CurlTransfer* t) {
  CURL* e;
  if (!idleEasy.empty()) {
    e = idleEasy.back();
    idleEasy.pop_back();
  } else if (!(e = Curl().easy_init())) {
    return false;
  }
  t->easy = e;
  Curl().easy_setopt(e, CURLOPT_URL, t->url.c_str());
  Curl().easy_setopt(e, CURLOPT_PRIVATE, t);
  Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(e, CURLOPT_PROXY, "");  // only the address the script named
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, t);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, t);
  if (t->redirectLimit != 0) {
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(e, CURLOPT_MAXREDIRS, t->redirectLimit);
  }
  if (t->timeoutMs > 0) Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, t->timeoutMs);
  switch (t->method) {
    case CurlTransfer::Method::Get:
      Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
      break;
    case CurlTransfer::Method::Head:
      Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
      break;
    case CurlTransfer::Method::Other:
      if (!t->customMethod.empty())
        Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->customMethod.c_str());
      if (t->sendsBody) {
        Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(t->upload.size()));
        Curl().easy_setopt(e, CURLOPT_POSTFIELDS, t->upload.data());
      }
      break;
  }
  if (t->setAgent) Curl().easy_setopt(e, CURLOPT_USERAGENT, "AppHost");
  Curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  return true;
}

// Network thread: the transfer's handle, out of the multi handle, is kept for a later transfer
// with every setting cleared (as many as can run at once), or freed.
void WebRequestSystem::Impl::Release(CurlTransfer* t) {
  if (!t->easy) return;
  if (idleEasy.size() < maxInMulti) {
    Curl().easy_reset(t->easy);
    idleEasy.push_back(t->easy);
  } else {
    Curl().easy_cleanup(t->easy);
  }
  t->easy = nullptr;
}

// Adds and drops what the main thread handed over, performs whatever socket work is ready,
// hands back the finished transfers, then sleeps until a socket is ready, a transfer's timer is
// due, or the main thread wakes it.
void WebRequestSystem::Impl::NetworkLoop() {
  Profiler::SetThreadName("Network");
  std::vector<CurlTransfer*> adding;
  std::vector<std::unique_ptr<Transfer>> dropping;
  std::vector<CurlDone> finished;
  // libcurl's own work grows with the handles it holds, so it holds no more than can connect at
  // once; the rest wait here in order.
  std::deque<CurlTransfer*> waiting;
  size_t inMulti = 0;
  for (;;) {
    {
      std::lock_guard lock(netMutex);
      if (netStopping) return;
      adding.swap(toAdd);
      dropping.swap(toDrop);
    }
    waiting.insert(waiting.end(), adding.begin(), adding.end());
    adding.clear();
    for (auto& d : dropping) {
      auto* t = static_cast<CurlTransfer*>(d.get());
      if (t->inMulti) {
        Curl().multi_remove_handle(multi, t->easy);
        Release(t);
        --inMulti;
      } else if (auto it = std::find(waiting.begin(), waiting.end(), t); it != waiting.end()) {
        waiting.erase(it);
      }
    }
    dropping.clear();
    while (inMulti < maxInMulti && !waiting.empty()) {
      CurlTransfer* t = waiting.front();
      waiting.pop_front();
      if (!Configure(t) || Curl().multi_add_handle(multi, t->easy) != CURLM_OK) {
        Release(t);
        finished.push_back({t, t->id, CURLE_FAILED_INIT});
        continue;
      }
      t->inMulti = true;
      ++inMulti;
      if (Profiler::Enabled()) {
        t->profileName = Profiler::Intern("HTTP " + t->url.substr(0, t->url.find('?')),
                                          ProfileCategory::Network);
        Profiler::AsyncBegin(t->profileName, t->id);
      }
    }
    int running = 0;
    {
      APPHOST_PROFILE_SCOPE_CAT("curl perform", ProfileCategory::Network);
      Curl().multi_perform(multi, &running);
    }
    int left = 0;
    while (CURLMsg* msg = Curl().multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* priv = nullptr;
      Curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      auto* t = static_cast<CurlTransfer*>(priv);
      CURLcode code = msg->data.result;
      Curl().multi_remove_handle(multi, msg->easy_handle);
      Curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->status);
      curl_off_t uploaded = 0;
      Curl().easy_getinfo(t->easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
      t->uploaded = static_cast<uint64_t>(uploaded);
      Release(t);
      t->inMulti = false;
      --inMulti;
      if (t->profileName) Profiler::AsyncEnd(std::exchange(t->profileName, 0), t->id);
      finished.push_back({t, t->id, code});
    }
    if (!finished.empty()) {
      std::lock_guard lock(netMutex);
      curlDone.insert(curlDone.end(), finished.begin(), finished.end());
      finished.clear();
    }
    // Room freed by finished transfers is refilled before sleeping.
    if (inMulti < maxInMulti && !waiting.empty()) continue;
    Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

size_t WebRequestSystem::Impl::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<CurlTransfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim 1xx): the earlier one's headers go.
    t->statusLine.assign(line);
    t->headers_.clear();
    t->headers_.reserve(8);  // a typical response's count, in one allocation
    t->expectedLength.store(0, std::memory_order_relaxed);
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return n;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (name.size() == 14 && ::strncasecmp(name.data(), "Content-Length", 14) == 0) {
    uint64_t length = 0;
    std::from_chars(value.data(), value.data() + value.size(), length);
    t->expectedLength.store(length, std::memory_order_relaxed);
    bool buffered =
        t->handler == DownloadHandlerKind::Buffer || t->handler == DownloadHandlerKind::Texture;
    if (buffered && length > t->maxBody) {
      t->tooLarge = true;
      return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    constexpr uint64_t kMaxReserve = 64u << 20;  // a lying header must not allocate gigabytes
    if (buffered) {
      size_t room = static_cast<size_t>(std::min(length, kMaxReserve));
      if (t->body.capacity() < room && !t->buffers->Take(room, &t->body)) t->body.reserve(room);
    }
  }
  t->headers_.emplace_back(std::string(name), std::string(value));
  return n;
}

size_t WebRequestSystem::Impl::OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<CurlTransfer*>(user);
  size_t n = size * count;
  switch (t->handler) {
    case DownloadHandlerKind::Buffer:
    case DownloadHandlerKind::Texture:
      if (t->body.size() + n > t->maxBody) {
        t->tooLarge = true;
        return 0;
      }
      // No length was announced, or none that fit in the room reserved for it.
      if (t->body.empty() && t->body.capacity() < n) t->buffers->Take(n, &t->body);
      t->body.append(data, n);
      break;
    case DownloadHandlerKind::None:
      break;
    case DownloadHandlerKind::File:
      if (std::fwrite(data, 1, n, t->file) != n) {
        t->writeFailed = true;
        return 0;  // makes the transfer fail with CURLE_WRITE_ERROR
      }
      break;
  }
  t->downloaded.store(t->downloaded.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  return n;
}

// The transfer is out of the multi handle: the main thread owns all of it again.
void WebRequestSystem::Impl::FinishCurl(CurlTransfer* t, CURLcode code) {
  WebRequest& r = *t->request;
  r.statusLine_ = std::move(t->statusLine);
  r.responseHeaders_ = std::move(t->headers_);
  r.body_ = std::move(t->body);
  r.downloaded_ = t->downloaded.load(std::memory_order_relaxed);
  r.expectedLength_ = t->expectedLength.load(std::memory_order_relaxed);
  long status = t->status;
  r.uploaded_ = t->uploaded;

  WebRequestResult result = WebRequestResult::Success;
  std::string error;
  if (code == CURLE_WRITE_ERROR && t->tooLarge) {
    result = WebRequestResult::DataProcessingError;
    error = TooLargeError("The response", maxResponseBytes);
    r.body_.clear();
    r.body_.shrink_to_fit();
  } else if (code != CURLE_OK) {
    result = code == CURLE_WRITE_ERROR && t->writeFailed ? WebRequestResult::DataProcessingError
                                                         : WebRequestResult::ConnectionError;
    error = CurlErrorText(code);
  } else if (status >= 400) {
    result = WebRequestResult::ProtocolError;
    error = StatusError(r.statusLine_, status);
  }

  if (t->file) {
    bool closed = std::fclose(t->file) == 0;
    t->file = nullptr;
    if (result == WebRequestResult::Success) {
      if (!closed) {
        result = WebRequestResult::DataProcessingError;
        error = "Cannot write " + r.downloadPath_ + ": " + std::strerror(errno);
      } else if (!CommitFileDurably(t->tempPath, r.downloadPath_, &error)) {
        result = WebRequestResult::DataProcessingError;
      }
    }
    if (result != WebRequestResult::Success) std::remove(t->tempPath.c_str());
  }

  if (result == WebRequestResult::Success && r.handler_ == DownloadHandlerKind::Texture) {
    // Decode off the main thread; the request stays in flight until the pixels are ready.
    auto job = std::make_shared<LocalJob>();
    job->op = LocalJob::Op::Decode;
    job->handler = DownloadHandlerKind::Texture;
    job->decodedCode = status;
    job->body = r.body_;
    WebRequestPtr request = Remove(t);
    StartLocal(request, std::move(job));
    return;
  }
  WebRequestPtr request = Remove(t);
  request->Complete(result, status, std::move(error));
}

}  // namespace engine
