// The one machinery behind every web request and download object.
//
// http:// and https:// run on a libcurl multi handle driven by a network thread of the system's
// own, so transfers progress between frames; Poll() only collects the finished ones. Connections
// are kept alive and reused; the number of open connections is capped per host and in total
// (transfers beyond the total wait on the network thread, in order). Progress (downloadedBytes)
// is brought up to date at each Poll(); bodies kept in memory are capped (maxResponseBytes).
// Only http and https are spoken, redirects
// included, and no proxy is used, so a request only ever goes to the address it names or a
// server redirects it to.
//
// file:// and jar:file://<package>!/<entry> URLs are read on a small worker pool; each worker
// keeps its own open package archives. Texture downloads are decoded there as well. Workers hand
// finished jobs back through a locked queue, and Poll() applies them, so every request changes
// state on the main thread only.
//
// Main thread only, apart from the threads it owns. The frame loop calls Poll() once a frame.
// Destroying the system aborts whatever is still in flight; it does not wait for a worker stuck
// in a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/engine/base/file_io.h"
#include "platform/engine/web/web_request.h"

namespace engine {

class WebRequestSystem {
 public:
  struct Options {
    size_t workerThreads = 3;
    long maxHostConnections = 32;
    long maxTotalConnections = 64;
    // Most bytes a response body may bring into memory (buffer and texture downloads, local
    // files, package entries); past it the request fails with a DataProcessingError.
    uint64_t maxResponseBytes = kDefaultResponseLimit;
  };

  WebRequestSystem();
  explicit WebRequestSystem(const Options& options);
  ~WebRequestSystem();
  WebRequestSystem(const WebRequestSystem&) = delete;
  WebRequestSystem& operator=(const WebRequestSystem&) = delete;

  // The system that WebRequest::SendWebRequest() and WWW use by default: the first one created
  // and still alive, or the one set explicitly.
  static WebRequestSystem* Current();
  static void SetCurrent(WebRequestSystem* system);

  // Advances every transfer and completes the finished ones. Never blocks on the network.
  void Poll();

  size_t inFlightCount() const;
  uint64_t maxResponseBytes() const;
  // Transfers that have finished off the main thread and complete at the next Poll().
  size_t readyCount() const;
  // Transfers still under way on the system's threads (neither finished nor refused).
  size_t runningCount() const;

 private:
  friend class WebRequest;
  void Start(const WebRequestPtr& request);
  void Cancel(WebRequest& request);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
