// The web request system's insides, shared by its two halves: web_request_system.cpp (starting,
// polling, local transfers, the public face) and http_transfers.cpp (HTTP over libcurl and the
// network thread that runs it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/base/worker_pool.h"
#include "platform/engine/web/curl_library.h"
#include "platform/engine/web/jar_reader.h"
#include "platform/engine/web/local_transfer.h"
#include "platform/engine/web/response_buffer_pool.h"
#include "platform/engine/web/web_request.h"
#include "platform/engine/web/web_request_system.h"

namespace engine {

// Only code serving an HTTP transfer calls it, and such a transfer exists only once the library
// has been found.
inline const CurlLibrary& Curl() {
  return *CurlLibrary::Get();
}

// ---- records of transfers in flight (main thread) ----

struct Transfer {
  enum class Kind { Curl, Local };
  explicit Transfer(Kind k, WebRequestPtr r) : kind(k), request(std::move(r)) {}
  virtual ~Transfer() = default;
  Kind kind;
  WebRequestPtr request;
};

struct LocalTransfer final : Transfer {
  LocalTransfer(WebRequestPtr r, std::shared_ptr<LocalJob> j)
      : Transfer(Kind::Local, std::move(r)), job(std::move(j)) {}
  std::shared_ptr<LocalJob> job;
};

// While a transfer is in the multi handle, the network thread owns every field below but `id`
// and the two counters, which the main thread reads for progress. The libcurl handle is the
// network thread's alone: it is taken (or made) as the transfer enters the multi handle and
// handed on to a later transfer when it leaves, so handles made long before their transfer
// runs never hold cold memory for it, and the main thread never frees what libcurl allocated
// on the network thread.
struct CurlTransfer final : Transfer {
  explicit CurlTransfer(WebRequestPtr r) : Transfer(Kind::Curl, std::move(r)) {}
  uint32_t profileName = 0;  // the trace's span of the transfer, while one is open
  ~CurlTransfer() override {
    if (easy) Curl().easy_cleanup(easy);
    if (headers) Curl().slist_free_all(headers);
    if (file) {
      std::fclose(file);
      std::remove(tempPath.c_str());
    }
  }
  CURL* easy = nullptr;
  // What the request asks for, fixed when it starts.
  enum class Method { Get, Head, Other };
  std::string url;
  Method method = Method::Get;
  std::string customMethod;  // sent instead of POST when set
  bool sendsBody = false;
  std::string upload;  // a copy: the request may be disposed while the transfer still runs
  long redirectLimit = 0;
  long timeoutMs = 0;
  bool setAgent = true;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::FILE* file = nullptr;
  std::string tempPath;
  bool writeFailed = false;
  bool tooLarge = false;
  bool finished = false;  // out of the multi handle and back with the main thread
  bool inMulti = false;   // network thread only
  uint64_t id = 0;        // tells this transfer from a later one at the same address
  DownloadHandlerKind handler = DownloadHandlerKind::Buffer;
  uint64_t maxBody = 0;
  ResponseBufferPool* buffers = nullptr;
  long status = 0;  // read on the network thread as the transfer leaves the multi handle
  uint64_t uploaded = 0;
  std::string statusLine;
  HeaderList headers_;
  std::string body;
  std::atomic<uint64_t> downloaded{0};
  std::atomic<uint64_t> expectedLength{0};
};

struct WebRequestSystem::Impl {
  Impl(WebRequestSystem* owner, const Options& options)
      : owner(owner),
        maxResponseBytes(options.maxResponseBytes),
        jarReaders(std::make_shared<std::vector<JarReader>>(
            options.workerThreads ? options.workerThreads : 1)),
        channel(std::make_shared<Channel>()),
        pool(options.workerThreads ? options.workerThreads : 1),
        maxHostConnections(options.maxHostConnections),
        maxTotalConnections(options.maxTotalConnections) {
    maxInMulti = static_cast<size_t>(std::max(options.maxTotalConnections, 1L));
  }
  ~Impl();

  WebRequestSystem* owner;
  uint64_t maxResponseBytes;
  // Per-worker archive handles, and the queue finished jobs come back through. Jobs hold both
  // themselves: a worker still stuck in a read when the system goes is left behind, and must
  // find them alive when it returns.
  std::shared_ptr<std::vector<JarReader>> jarReaders;
  struct Channel {
    std::mutex mutex;
    std::vector<std::shared_ptr<LocalJob>> completed;
  };
  std::shared_ptr<Channel> channel;
  WorkerPool pool;
  long maxHostConnections;
  long maxTotalConnections;
  CURLM* multi = nullptr;  // made with the first HTTP transfer
  std::shared_ptr<ResponseBufferPool> buffers = std::make_shared<ResponseBufferPool>();
  static constexpr std::chrono::seconds kKeepSpareBuffers{3};
  // Since when spare buffers have waited with no HTTP transfer running.
  std::chrono::steady_clock::time_point idleSince;
  std::unordered_map<const Transfer*, std::unique_ptr<Transfer>> active;
  size_t curlCount = 0;
  size_t localCount = 0;
  uint64_t nextCurlId = 0;

  // The network thread runs the multi handle; the main thread hands it transfers to add and to
  // drop, and takes back the finished ones, through these queues.
  struct CurlDone {
    CurlTransfer* transfer;
    uint64_t id;
    CURLcode code;
  };
  std::thread network;
  std::mutex netMutex;
  bool netStopping = false;
  std::vector<CurlTransfer*> toAdd;
  size_t maxInMulti = 64;  // transfers beyond it wait on the network thread, not inside libcurl
  std::vector<std::unique_ptr<Transfer>> toDrop;
  std::vector<CurlDone> curlDone;
  std::vector<CURL*> idleEasy;  // network thread only (then the destructor)
  void StartNetwork();
  void NetworkLoop();
  bool Configure(CurlTransfer* t);
  void Release(CurlTransfer* t);
  void WakeNetwork() {
    if (multi) Curl().multi_wakeup(multi);
  }

  struct Failure {
    WebRequestPtr request;
    WebRequestResult result;
    std::string error;
  };
  std::vector<Failure> failures;  // requests refused at start, completed at the next Poll

  void Start(const WebRequestPtr& request);
  void Fail(const WebRequestPtr& request, std::string error,
            WebRequestResult result = WebRequestResult::ConnectionError) {
    failures.push_back({request, result, std::move(error)});
  }
  void StartCurl(const WebRequestPtr& request);
  void StartLocal(const WebRequestPtr& request, std::shared_ptr<LocalJob> job);
  void Poll();
  void FinishCurl(CurlTransfer* t, CURLcode code);
  void FinishLocal(LocalJob& job);
  // Drops the record of a transfer and hands back the request it served.
  WebRequestPtr Remove(const Transfer* t);
  void Cancel(WebRequest& request);

  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnWrite(char* data, size_t size, size_t count, void* user);
};

}  // namespace engine
