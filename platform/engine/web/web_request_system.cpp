#include "platform/engine/web/web_request_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/engine/web/curl_library.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/web/jar_reader.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/web/response_buffer_pool.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/web/web_url.h"
#include "platform/engine/base/worker_pool.h"

namespace engine {
namespace {

WebRequestSystem* gCurrent = nullptr;

// Only code serving an HTTP transfer calls it, and such a transfer exists only once the library
// has been found.
const CurlLibrary& Curl() { return *CurlLibrary::Get(); }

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

// "HTTP/1.1 404 Not Found" from the final status line; the reason phrase filled in where the
// server sent none (HTTP/2 has none).
std::string StatusError(const std::string& statusLine, long code) {
  std::string line = statusLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
  std::string version = "HTTP/1.1";
  std::string reason;
  if (line.starts_with("HTTP/")) {
    size_t sp = line.find(' ');
    version = line.substr(0, sp);
    if (sp != std::string::npos) {
      size_t sp2 = line.find(' ', sp + 1);
      if (sp2 != std::string::npos) reason = line.substr(sp2 + 1);
    }
  }
  if (reason.empty()) reason = ReasonPhrase(code);
  std::string text = version + " " + std::to_string(code);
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
      return Curl().easy_strerror(code);
  }
}

// Pixels decoded on a worker; the Texture2D itself is an engine object and is made on the main
// thread.
struct DecodedTexture {
  Image image;
  TextureFormat format = TextureFormat::RGBA32;
};

bool DecodeTexture(const std::string& data, DecodedTexture* out, std::string* error) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  ImageFileFormat kind = DetectImageFormat(bytes);
  if (std::string why; !DecodeImage(bytes, out->image, 4, nullptr, &why)) {
    *error = "Failed to decode texture data (" + std::to_string(data.size()) + " bytes): " + why;
    return false;
  }
  out->format = kind == ImageFileFormat::Jpeg ? TextureFormat::RGB24 : TextureFormat::RGBA32;
  return true;
}

// Texture rows run bottom-up; decoded images top-down.
std::shared_ptr<Texture2D> MakeTexture(const DecodedTexture& decoded) {
  const Image& image = decoded.image;
  auto texture = std::make_shared<Texture2D>(image.width, image.height, decoded.format, false);
  std::vector<Color32> pixels(static_cast<size_t>(image.width) * image.height);
  for (int row = 0; row < image.height; ++row) {
    Color32* out = pixels.data() + static_cast<size_t>(image.height - 1 - row) * image.width;
    for (int col = 0; col < image.width; ++col) {
      const uint8_t* p = image.Pixel(col, row);
      out[col] = Color32(p[0], p[1], p[2], p[3]);
    }
  }
  texture->SetPixels32(pixels);
  texture->Apply(false);
  return texture;
}

std::string TempPathFor(const std::string& path) {
  return path + ".download";
}

// The whole body at path, durably (see WriteFileDurably), its folder made first.
bool WriteDownload(const std::string& path, const std::string& data, std::string* error) {
  std::error_code ec;
  std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  return WriteFileDurably(path, data, error);
}

std::string TooLargeError(const std::string& what, uint64_t limit) {
  return what + " is larger than the response size limit of " + std::to_string(limit) + " bytes";
}

// Why a file that is not a regular file cannot be read as a response body; "" for one that can.
std::string NonRegularReason(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
  if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
  return "Not a regular file";
}

// Reads a whole local file of at most `limit` bytes. Returns the response code: 200, 404
// (missing), 403, or 500. Only regular files are read: a FIFO or a device could block the
// worker for ever or never end. The open does not wait for a FIFO's writer.
long ReadLocalFile(const std::string& path, uint64_t limit, std::string* out,
                   std::string* error, bool* tooLarge) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      *error = "File not found: " + path;
      return 404;
    }
    *error = "Cannot open " + path + ": " + std::strerror(err);
    return err == EACCES || err == EPERM ? 403 : 500;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = "Cannot read " + path + ": " + std::strerror(errno);
    ::close(fd);
    return 500;
  }
  if (std::string reason = NonRegularReason(st.st_mode); !reason.empty()) {
    *error = "Cannot read " + path + ": " + reason;
    ::close(fd);
    return 500;
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    *error = TooLargeError(path, limit);
    *tooLarge = true;
    ::close(fd);
    return 500;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "Cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return 500;
    }
    if (n == 0) break;
    if (out->size() + static_cast<uint64_t>(n) > limit) {  // the file grew while read
      *error = TooLargeError(path, limit);
      *tooLarge = true;
      ::close(fd);
      return 500;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return 200;
}

// ---- records of transfers in flight (main thread) ----

struct Transfer {
  enum class Kind { Curl, Local };
  explicit Transfer(Kind k, WebRequestPtr r) : kind(k), request(std::move(r)) {}
  virtual ~Transfer() = default;
  Kind kind;
  WebRequestPtr request;
};

// Work for the pool. Inputs are fixed before submission; outputs are written by the worker and
// read by the main thread only after the job came back through the locked completion queue.
struct LocalJob {
  enum class Op { ReadFile, ReadJar, Decode };
  Op op = Op::ReadFile;
  std::string path;  // file path, or package path for jar reads
  std::string entry;
  DownloadHandlerKind handler = DownloadHandlerKind::Buffer;
  std::string downloadPath;
  long decodedCode = 0;         // Decode: the HTTP status to keep
  uint64_t limit = 0;           // most bytes read into memory
  bool tooLarge = false;        // failed for the limit
  const void* owner = nullptr;  // the Transfer that waits for it; compared, never followed
  std::atomic<bool> cancelled{false};

  WebRequestResult result = WebRequestResult::Success;
  long code = 200;
  std::string error;
  std::string body;  // Decode: the input as well
  uint64_t size = 0;
  std::unique_ptr<DecodedTexture> decoded;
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
  uint64_t id = 0;  // tells this transfer from a later one at the same address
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

// A package entry downloaded to a file streams from the archive to the disk: the installer's
// archive parts are as large as the game, and memory must not follow them.
void CopyJarEntry(LocalJob& job, JarReader& jar) {
  std::error_code ec;
  const std::filesystem::path target(job.downloadPath);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::string temp = TempPathFor(job.downloadPath);
  switch (jar.CopyTo(job.path, job.entry, temp, &job.size, &job.error)) {
    case JarReader::Status::Ok:
      job.code = 200;
      if (!CommitFileDurably(temp, job.downloadPath, &job.error))
        job.result = WebRequestResult::DataProcessingError;
      return;
    case JarReader::Status::PackageNotFound:
    case JarReader::Status::EntryNotFound:
      job.code = 404;
      break;
    default:
      job.code = 500;
      break;
  }
  job.result = WebRequestResult::ConnectionError;
  job.size = 0;
}

void RunLocalJob(LocalJob& job, JarReader& jar) {
  if (job.cancelled.load(std::memory_order_relaxed)) return;
  if (job.op == LocalJob::Op::ReadJar && job.handler == DownloadHandlerKind::File) {
    CopyJarEntry(job, jar);
    return;
  }
  if (job.op == LocalJob::Op::ReadFile) {
    job.code = ReadLocalFile(job.path, job.limit, &job.body, &job.error, &job.tooLarge);
  } else if (job.op == LocalJob::Op::ReadJar) {
    switch (jar.Read(job.path, job.entry, job.limit, &job.body, &job.error)) {
      case JarReader::Status::Ok:
        job.code = 200;
        break;
      case JarReader::Status::PackageNotFound:
      case JarReader::Status::EntryNotFound:
        job.code = 404;
        break;
      case JarReader::Status::TooLarge:
        job.tooLarge = true;
        job.code = 500;
        break;
      case JarReader::Status::NotAZip:
      case JarReader::Status::ReadError:
        job.code = 500;
        break;
    }
  } else {
    job.code = job.decodedCode;
  }
  if (job.op != LocalJob::Op::Decode && job.code != 200) {
    job.result =
        job.tooLarge ? WebRequestResult::DataProcessingError : WebRequestResult::ConnectionError;
    job.body.clear();
    return;
  }
  job.size = job.body.size();
  switch (job.handler) {
    case DownloadHandlerKind::Buffer:
      break;
    case DownloadHandlerKind::None:
      job.body.clear();
      break;
    case DownloadHandlerKind::File:
      if (!WriteDownload(job.downloadPath, job.body, &job.error)) {
        job.result = WebRequestResult::DataProcessingError;
      }
      job.body.clear();
      break;
    case DownloadHandlerKind::Texture: {
      auto decoded = std::make_unique<DecodedTexture>();
      if (DecodeTexture(job.body, decoded.get(), &job.error)) {
        job.decoded = std::move(decoded);
      } else {
        job.result = WebRequestResult::DataProcessingError;
      }
      break;
    }
  }
}

// A job never lets an exception out (it would end the worker thread and the process): the
// request completes with the failure instead.
void RunLocalJobGuarded(LocalJob& job, JarReader& jar) {
  APPHOST_PROFILE_SCOPE_ID(Profiler::Intern(
      (job.op == LocalJob::Op::ReadJar ? "Read jar " + job.entry : "Read file " + job.path),
      ProfileCategory::Network));
  try {
    RunLocalJob(job, jar);
  } catch (const std::exception& e) {
    job.body.clear();
    job.body.shrink_to_fit();
    job.decoded.reset();
    job.code = 500;
    job.result = WebRequestResult::ConnectionError;
    job.error = job.op == LocalJob::Op::Decode
                    ? std::string("Cannot decode texture: ") + e.what()
                    : "Cannot read " + (job.entry.empty() ? job.path : job.entry) + ": " + e.what();
  }
}

}  // namespace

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

WebRequestSystem::Impl::~Impl() {
  // Workers first: no job may change a request once it is completed here. A worker blocked in a
  // read is not waited for; its job was cancelled below and its result goes nowhere.
  for (auto& [key, t] : active) {
    if (t->kind == Transfer::Kind::Local) static_cast<LocalTransfer*>(t.get())->job->cancelled = true;
  }
  pool.Stop();
  if (network.joinable()) {
    {
      std::lock_guard lock(netMutex);
      netStopping = true;
    }
    WakeNetwork();
    network.join();
  }
  auto leaveMulti = [this](Transfer& t) {
    auto& c = static_cast<CurlTransfer&>(t);
    if (c.easy) Curl().multi_remove_handle(multi, c.easy);
  };
  for (auto& t : toDrop) leaveMulti(*t);
  toDrop.clear();
  std::vector<WebRequestPtr> aborted;
  for (auto& [key, t] : active) {
    if (t->kind == Transfer::Kind::Curl) leaveMulti(*t);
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
  job->owner = t.get();
  r.transfer_ = t.get();
  active.emplace(t.get(), std::move(t));
  ++localCount;
  job->limit = maxResponseBytes;
  pool.Submit([readers = jarReaders, channel = channel, job](size_t worker) {
    RunLocalJobGuarded(*job, (*readers)[worker]);
    if (job->cancelled.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(channel->mutex);
    channel->completed.push_back(job);
  });
}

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
  t->downloaded.store(t->downloaded.load(std::memory_order_relaxed) + n,
                      std::memory_order_relaxed);
  return n;
}

void WebRequestSystem::Impl::Poll() {
  if (curlCount > 0 || !buffers->HasSpare()) {
    idleSince = {};  // a frame of a game making no requests reads no clock
  } else {
    // Nothing running would take the spare buffers; they go once that has lasted a while.
    auto now = std::chrono::steady_clock::now();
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
      done.swap(curlDone);
    }
    for (const CurlDone& d : done) {
      auto it = active.find(d.transfer);
      if (it == active.end() || it->second->kind != Transfer::Kind::Curl ||
          static_cast<CurlTransfer*>(it->second.get())->id != d.id) {
        continue;  // aborted meanwhile
      }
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

void WebRequestSystem::Impl::FinishLocal(LocalJob& job) {
  auto it = active.find(static_cast<const Transfer*>(job.owner));
  if (it == active.end() || it->second->kind != Transfer::Kind::Local ||
      static_cast<LocalTransfer*>(it->second.get())->job.get() != &job) {
    return;  // aborted: its record is gone
  }
  WebRequestPtr request = Remove(it->first);
  WebRequest& r = *request;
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

uint64_t WebRequestSystem::maxResponseBytes() const { return impl_->maxResponseBytes; }

size_t WebRequestSystem::runningCount() const {
  const size_t active = impl_->active.size();
  const size_t finished = readyCount();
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
  if (system_) system_->Cancel(*this);
  Complete(WebRequestResult::ConnectionError, 0, "Request aborted");
}

}  // namespace engine
