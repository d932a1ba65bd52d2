/*
 * Routes a request by its URL scheme to libcurl, to a worker job or to a list of refusals, and
 * brings the outcome back to the request. Sending marks the request as sent and calls Start; Poll
 * later empties the queues filled by other threads, finds the matching record in active, and
 * completes the request. Abort removes the record before completing, so a result that arrives
 * afterwards finds no match and is dropped. Records are keyed by address, hence the identity
 * checks before one is used.
 */
#include "platform/engine/web/web_request_system.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/engine/base/profiler.h"
#include "platform/engine/web/web_request_system_private.h"
#include "platform/engine/web/web_url.h"

namespace engine {
namespace {

// Not owned, and read and written without a lock, so it belongs to the main thread.
WebRequestSystem* gCurrent = nullptr;

}  // namespace

WebRequestSystem::Impl::~Impl() {
  // Workers first: no job may change a request once it is completed here. A worker blocked in a
  // read is not waited for; its job was cancelled below and its result goes nowhere.
  for (auto& [key, t] : active) {
    if (t->kind == Transfer::Kind::Local)
      static_cast<LocalTransfer*>(t.get())->job->cancelled = true;
  }
  pool.Stop();
  if (network.joinable()) {
    {
      // Set under the mutex and followed by a wake, so a network thread waiting inside libcurl
      // comes round to see it. The handles it was using may be touched here only after the join.
      std::lock_guard lock(netMutex);
      netStopping = true;
    }
    WakeNetwork();
    network.join();
  }
  // libcurl wants an easy handle out of the multi handle before it is cleaned up, and
  // ~CurlTransfer does that cleanup, so this must run before the records are destroyed.
  auto leaveMulti = [this](Transfer& t) {
    auto& c = static_cast<CurlTransfer&>(t);
    if (c.easy) Curl().multi_remove_handle(multi, c.easy);
  };
  for (auto& t : toDrop) leaveMulti(*t);
  toDrop.clear();
  std::vector<WebRequestPtr> aborted;
  for (auto& [key, t] : active) {
    if (t->kind == Transfer::Kind::Curl) leaveMulti(*t);
    // Requests are held aside so that their records are already gone when Complete runs.
    aborted.push_back(t->request);
  }
  active.clear();
  for (auto& r : aborted) r->Complete(WebRequestResult::ConnectionError, 0, "Request aborted");
  for (auto& f : failures) {
    if (!f.request->done_) f.request->Complete(f.result, 0, f.error);
  }
  for (CURL* e : idleEasy) Curl().easy_cleanup(e);
  if (multi) Curl().multi_cleanup(multi);
}

void WebRequestSystem::Impl::Start(const WebRequestPtr& request) {
  WebRequest& r = *request;
  r.ResetResponse();
  r.system_ = owner;
  // Stays null for a refused request, which tells Cancel that there is no record to remove.
  r.transfer_ = nullptr;
  r.bufferPool_ = buffers;
  std::string scheme = UrlScheme(r.url_);
  std::string error;
  if (scheme == "http" || scheme == "https") {
    StartCurl(request);
  } else if (scheme == "file") {
    auto job = std::make_shared<LocalJob>();
    job->op = LocalJob::Op::ReadFile;
    if (!FileUrlPath(r.url_, &job->path, &error)) return Fail(request, std::move(error));
    StartLocal(request, std::move(job));
  } else if (scheme == "jar") {
    auto job = std::make_shared<LocalJob>();
    JarUrl jar;
    if (!ParseJarUrl(r.url_, &jar, &error)) return Fail(request, std::move(error));
    job->op = LocalJob::Op::ReadJar;
    job->path = std::move(jar.package);
    job->entry = std::move(jar.entry);
    StartLocal(request, std::move(job));
  } else if (scheme.empty()) {
    Fail(request, r.url_.empty() ? "No URL set" : "Malformed URL: " + r.url_);
  } else {
    Fail(request, "Unsupported URL scheme \"" + scheme + "\": " + r.url_);
  }
}

void WebRequestSystem::Impl::StartLocal(const WebRequestPtr& request,
                                        std::shared_ptr<LocalJob> job) {
  WebRequest& r = *request;
  job->handler = r.handler_;
  job->downloadPath = r.downloadPath_;
  auto t = std::make_unique<LocalTransfer>(request, job);
  // A lookup key for FinishLocal; after an abort it may dangle, so it must not be dereferenced
  // before the record is found.
  job->owner = t.get();
  r.transfer_ = t.get();
  // std::move is only a cast here and t gives up its pointer inside emplace, so t.get() is valid
  // whichever argument is evaluated first.
  active.emplace(t.get(), std::move(t));
  ++localCount;
  // Must be set before Submit, like the other inputs, because a worker may start on the job at
  // once.
  job->limit = maxResponseBytes;
  // The lambda holds shared pointers and not this, as it may outlive the system. There are as many
  // readers as workers, so each worker uses its own without a lock.
  pool.Submit([readers = jarReaders, channel = channel, job](size_t worker) {
    RunLocalJobGuarded(*job, (*readers)[worker]);
    // Merely saves queueing a useless result: a job cancelled just after this test is still
    // queued, and FinishLocal drops it.
    if (job->cancelled.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(channel->mutex);
    channel->completed.push_back(job);
  });
}

void WebRequestSystem::Impl::Poll() {
  if (curlCount > 0 || !buffers->HasSpare()) {
    idleSince = {};  // a frame of a game making no requests reads no clock
  } else {
    // Nothing running would take the spare buffers; they go once that has lasted a while.
    auto now = std::chrono::steady_clock::now();
    // A zero time point means no wait is being timed. If the idle stretch is first seen at 10.0 s,
    // the buffers go at the first Poll from 13.0 s on, unless an HTTP transfer resets it.
    if (idleSince == std::chrono::steady_clock::time_point{}) {
      idleSince = now;
    } else if (now - idleSince >= kKeepSpareBuffers) {
      buffers->Clear();
      idleSince = {};
    }
  }
  if (curlCount > 0) {
    std::vector<CurlDone> done;
    {
      std::lock_guard lock(netMutex);
      // Swapped out so the lock is held briefly and not while requests complete.
      done.swap(curlDone);
    }
    for (const CurlDone& d : done) {
      // d.transfer may already be freed, so it serves as a key until the id matches. If transfer 4
      // was aborted and transfer 5 got its address, the stale entry still carries 4 and is
      // skipped.
      auto it = active.find(d.transfer);
      if (it == active.end() || it->second->kind != Transfer::Kind::Curl ||
          static_cast<CurlTransfer*>(it->second.get())->id != d.id) {
        continue;  // aborted meanwhile
      }
      // Lets Remove destroy the record directly instead of handing it back to the network thread.
      d.transfer->finished = true;
      FinishCurl(d.transfer, d.code);
    }
    // Progress of the transfers still running, as of this frame.
    for (auto& [key, t] : active) {
      if (t->kind != Transfer::Kind::Curl) continue;
      auto* c = static_cast<CurlTransfer*>(t.get());
      t->request->downloaded_ = c->downloaded.load(std::memory_order_relaxed);
      t->request->expectedLength_ = c->expectedLength.load(std::memory_order_relaxed);
    }
  }
  if (localCount > 0) {
    std::vector<std::shared_ptr<LocalJob>> done;
    {
      std::lock_guard lock(channel->mutex);
      done.swap(channel->completed);
    }
    for (auto& job : done) FinishLocal(*job);
  }
  if (!failures.empty()) {
    // Moved out first, so a refusal added while these complete goes into the emptied list and
    // waits for the next Poll.
    auto refused = std::move(failures);
    failures.clear();
    for (auto& f : refused) {
      if (!f.request->done_)
        f.request->Complete(f.result, 0, std::move(f.error));  // unless aborted
    }
  }
}

WebRequestPtr WebRequestSystem::Impl::Remove(const Transfer* t) {
  auto it = active.find(t);
  if (it == active.end()) return nullptr;
  // Taken out of the record first, so freeing the record on the network thread cannot release the
  // request there.
  WebRequestPtr request = std::move(it->second->request);
  if (it->second->kind == Transfer::Kind::Curl) {
    --curlCount;
    if (static_cast<CurlTransfer*>(it->second.get())->finished) {
      active.erase(it);
      return request;
    }
    // The network thread may still have it in the multi handle: it drops it there and frees it.
    {
      std::lock_guard lock(netMutex);
      toDrop.push_back(std::move(it->second));
    }
    active.erase(it);
    WakeNetwork();
    return request;
  } else {
    static_cast<LocalTransfer*>(it->second.get())->job->cancelled.store(true);
    --localCount;
  }
  active.erase(it);
  return request;
}

void WebRequestSystem::Impl::FinishLocal(LocalJob& job) {
  auto it = active.find(static_cast<const Transfer*>(job.owner));
  // A later transfer may sit at the same address, so the job is compared too. Poll's list still
  // holds this job, so no other job can share its address, and it survives Remove.
  if (it == active.end() || it->second->kind != Transfer::Kind::Local ||
      static_cast<LocalTransfer*>(it->second.get())->job.get() != &job) {
    return;  // aborted: its record is gone
  }
  WebRequestPtr request = Remove(it->first);
  WebRequest& r = *request;
  // A Decode job leaves the body and byte counts on the request as they stand.
  if (job.op != LocalJob::Op::Decode) {
    r.downloaded_ = job.size;
    r.expectedLength_ = job.size;
    r.body_ = std::move(job.body);
  }
  if (job.decoded) r.texture_ = MakeTexture(*job.decoded);
  r.Complete(job.result, job.code, std::move(job.error));
}

void WebRequestSystem::Impl::Cancel(WebRequest& request) {
  if (request.transfer_) {
    Remove(static_cast<const Transfer*>(request.transfer_));
    return;
  }
  // Refused at start and waiting for the next Poll: Poll skips requests already done.
}

// ---- WebRequestSystem ----

WebRequestSystem::WebRequestSystem() : WebRequestSystem(Options{}) {}

WebRequestSystem::WebRequestSystem(const Options& options)
    : impl_(std::make_unique<Impl>(this, options)) {
  if (!gCurrent) gCurrent = this;
}

WebRequestSystem::~WebRequestSystem() {
  impl_.reset();
  // If another system has been made current meanwhile, that choice stays.
  if (gCurrent == this) gCurrent = nullptr;
}

WebRequestSystem* WebRequestSystem::Current() {
  return gCurrent;
}
void WebRequestSystem::SetCurrent(WebRequestSystem* system) {
  gCurrent = system;
}

void WebRequestSystem::Poll() {
  APPHOST_PROFILE_SCOPE_CAT("WebRequests.Poll", ProfileCategory::Network);
  impl_->Poll();
}

size_t WebRequestSystem::inFlightCount() const {
  return impl_->active.size() + impl_->failures.size();
}

uint64_t WebRequestSystem::maxResponseBytes() const {
  return impl_->maxResponseBytes;
}

size_t WebRequestSystem::runningCount() const {
  const size_t active = impl_->active.size();
  const size_t finished = readyCount();
  // Results of aborted transfers can linger in the queues, so finished may exceed active: 0 active
  // and 1 queued gives 0, where a plain unsigned subtraction would wrap.
  return active > finished ? active - finished : 0;
}

size_t WebRequestSystem::readyCount() const {
  size_t n = 0;
  {
    std::lock_guard lock(impl_->netMutex);
    n += impl_->curlDone.size();
  }
  std::lock_guard lock(impl_->channel->mutex);
  return n + impl_->channel->completed.size();
}

void WebRequestSystem::Start(const WebRequestPtr& request) {
  impl_->Start(request);
}
void WebRequestSystem::Cancel(WebRequest& request) {
  impl_->Cancel(request);
}

// ---- sending a request: the request's side of the system, kept here so the request does not
// reach up to the system that carries it ----

AsyncOperationPtr WebRequest::SendWebRequest() {
  WebRequestSystem* system = WebRequestSystem::Current();
  if (system) return SendWebRequest(*system);
  RequireNotDisposed();
  if (sent_) throw std::logic_error("WebRequest has already been sent");
  sent_ = true;
  // With no system there is no Poll to wait for, so the returned operation belongs to a request
  // already done.
  Complete(WebRequestResult::ConnectionError, 0, "No web request system is running");
  return std::make_shared<WebRequestAsyncOperation>(shared_from_this());
}

AsyncOperationPtr WebRequest::SendWebRequest(WebRequestSystem& system) {
  RequireNotDisposed();
  if (sent_) throw std::logic_error("WebRequest has already been sent");
  sent_ = true;
  auto self = shared_from_this();
  system.Start(self);
  return std::make_shared<WebRequestAsyncOperation>(std::move(self));
}

void WebRequest::Abort() {
  if (!sent_ || done_) return;
  // Comes before Complete, so that no record is left through which a late result could reach the
  // request.
  if (system_) system_->Cancel(*this);
  Complete(WebRequestResult::ConnectionError, 0, "Request aborted");
}

}  // namespace engine
