// The one machinery behind every web request and download object.
//
// http:// and https:// run on a libcurl multi handle that Poll() drives without ever waiting:
// each call performs whatever socket work is ready and collects finished transfers. Connections
// are kept alive and reused; the number of open connections is capped per host and in total
// (transfers beyond the cap wait inside libcurl). Only http and https are spoken, redirects
// included, and no proxy is used, so a request only ever goes to the address it names or a
// server redirects it to.
//
// file:// and jar:file://<package>!/<entry> URLs are read on a small worker pool; each worker
// keeps its own open package archives. Texture downloads are decoded there as well. Workers hand
// finished jobs back through a locked queue, and Poll() applies them, so every request changes
// state on the main thread only.
//
// Main thread only, apart from the workers it owns. The frame loop calls Poll() once a frame.
// Destroying the system aborts whatever is still in flight.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/engine/web_request.h"

namespace engine {

class WebRequestSystem {
 public:
  struct Options {
    size_t workerThreads = 3;
    long maxHostConnections = 32;
    long maxTotalConnections = 64;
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

 private:
  friend class WebRequest;
  void Start(const WebRequestPtr& request);
  void Cancel(WebRequest& request);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
