// Web requests against a real HTTP server on 127.0.0.1, local files and zip packages in a
// temporary directory. Every wait polls the system like frames do, bounded by a deadline so a
// broken request fails the test instead of hanging it.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/engine/base/worker_pool.h"
#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/web/web_request.h"
#include "platform/engine/web/web_request_system.h"
#include "platform/engine/web/www.h"
#include "platform/engine/web/www_form.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback.h"
#include "tests/support/zip_fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until pred holds or the deadline passes; returns pred's final value.
bool PollUntil(WebRequestSystem& system, const std::function<bool()>& pred,
               std::chrono::milliseconds limit = 60s) {
  // A steady clock keeps the limit right when the system's wall time is changed during a run.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the first Poll, so one that already holds costs no Poll. The
  // deadline is looked at only after the condition has failed, so a condition that comes true late
  // still counts as success.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    system.Poll();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// True only says that the request ended, well or badly. Callers check result() themselves, and
// wrap this in ASSERT_TRUE because the values read afterwards mean nothing for a request still
// running.
bool Finish(WebRequestSystem& system, const WebRequestPtr& request) {
  return PollUntil(system, [&] { return request->isDone(); });
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string and not as an error, so callers compare sizes or contents to notice a missing one.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces earlier contents and writes by the string's length, so embedded zero bytes survive. The
// stream is flushed and closed when the function returns, which lets a request read the file
// straight after. The parent directory must exist: a failed open is not reported.
void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

using apphost_test::ClosedPort;

// Four different colours make a flipped or mirrored decode visible. The bytes come back as a
// std::string because both the server's set_content and WriteFile take one.
std::string Png2x2() {
  Image image;
  image.width = 2;
  image.height = 2;
  image.channels = 4;
  // Top row red, green; bottom row blue, white.
  image.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::vector<uint8_t> png = EncodePNG(image);
  return std::string(png.begin(), png.end());
}

// The HTTP peer for the tests. Handlers run on the server's threads while the test thread reads
// the counters, so shared state is either atomic or guarded by mutex_. Routes are all registered
// before Start, because the table must not change while requests are being matched against it.
class LoopbackServer : public apphost_test::LoopbackHttpServer {
 public:
  LoopbackServer() : LoopbackHttpServer(160) {
    // httplib closes a kept-alive connection after this many requests. A small number would make
    // the client open new connections and upset the test that counts distinct client ports.
    routes().set_keep_alive_max_count(1000);

    routes().Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
      Track(req);
      // A request header that was not sent comes back as an empty value, which is how a test
      // proves that a header from an earlier request did not leak into this one.
      res.set_header("X-Echo-Token", req.get_header_value("X-Token"));
      res.set_header("X-Agent", req.get_header_value("User-Agent"));
      res.set_content("hello world", "text/plain");
    });
    // One handler for five verbs reports what arrived: verb, content type and parsed fields in
    // headers, the raw body as the body. httplib keeps params and files in containers ordered by
    // name, so fields sent as q then n are listed as n then q.
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      Track(req);
      res.set_header("X-Method", req.method);
      res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
      std::string fields;
      for (const auto& [name, value] : req.params) fields += name + "=" + value + ";";
      for (const auto& [name, file] : req.files) {
        fields += name + "=" + file.content + "(" + file.filename + "," + file.content_type + ");";
      }
      res.set_header("X-Fields", req.files.empty() ? fields : std::string());
      // Multipart parts may be binary: they come back in the body rather than in a header.
      res.set_content(req.files.empty() ? req.body : fields, "application/octet-stream");
    };
    routes().Post("/echo", echo);
    routes().Put("/echo", echo);
    routes().Patch("/echo", echo);
    routes().Delete("/echo", echo);
    routes().Get("/echo", echo);
    routes().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The route pattern admits digits only, so stoi gets a number. The body is the same for each
      // code, which lets a test check that it stays readable on an error status.
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    routes().Get(
        R"(/delay/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
          // Counts this handler in before the sleep and out after it, so concurrent_ is the number
          // of /delay requests being held at the same moment.
          int now = ++concurrent_;
          int seen = maxConcurrent_.load();
          // Raises the maximum without a lock. A failed exchange reloads seen: with now 5 and seen
          // 3, if another thread has just stored 6, the exchange fails, seen becomes 6 and the
          // loop ends without lowering the maximum. A spurious failure simply tries again.
          while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[2])));
          --concurrent_;
          // Sends back the first number of the path, so the caller can tell that each answer
          // reached the request that asked for it.
          res.set_content(req.matches[1].str(), "text/plain");
        });
    // Holds its answer until the test lets it go (a minute at most): a request that must still
    // be in flight, or time out first, is then so however long a loaded machine stalls the test.
    routes().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Remembering the generation at arrival ties each request to the next release. A request
      // that arrives at generation 4 wakes when the value becomes 5, and one arriving after that
      // waits for 6. A plain flag would have to be reset, and a waiter could miss it in between.
      const int generation = slowGeneration_;
      slowReleased_.wait_for(lock, 60s, [&] { return slowGeneration_ != generation; });
      // Counted under the lock that wait_for has taken again, and counted also when the minute
      // runs out, so a count of zero means that no /slow request has got past its wait.
      ++slowAnswers_;
      res.set_content("late", "text/plain");
    });
    routes().Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      // Promises 1000 bytes, sends 10, then drops the connection.
      res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        // Returning false after the ten bytes makes httplib give up the response. The client has
        // by then seen a complete header with status 200, so only the body is short.
        sink.write("0123456789", 10);
        return false;
      });
    });
    routes().Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      // Without a status argument httplib answers 302, the code the redirect test expects when it
      // does not follow.
      res.set_redirect("/hello");
    });
    routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop");
    });
    routes().Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/secret");
    });
    routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
      std::string body(256 * 1024, 'x');
      // The letter depends on the position, so a body with missing, repeated or shifted blocks
      // differs from the expected one; a single repeated letter would hide that.
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
      res.set_content(body, "application/octet-stream");
    });
    routes().Get("/chunked-big", [](const httplib::Request&, httplib::Response& res) {
      // No Content-Length: 40 chunks of 4 KiB.
      res.set_chunked_content_provider("application/octet-stream",
                                       [n = 0](size_t, httplib::DataSink& sink) mutable {
                                         std::string chunk(4096, 'c');
                                         // The counter belongs to the lambda made for this one
                                         // response, so each request starts from zero. Calls 1 to
                                         // 40 write 4096 bytes each, 163840 in all, and the 41st
                                         // ends the body with done().
                                         if (n++ < 40) {
                                           sink.write(chunk.data(), chunk.size());
                                         } else {
                                           sink.done();
                                         }
                                         return true;
                                       });
    });
    routes().Get("/image.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Png2x2(), "image/png");
    });
    routes().Get("/not-an-image", [](const httplib::Request&, httplib::Response& res) {
      // The content type claims a PNG on purpose: the failure must come from decoding the bytes,
      // not from looking at the header.
      res.set_content("plain words", "image/png");
    });

    Start();
  }
  // Waiting /slow handlers are released first, so Stop does not have to sit out their minute. Stop
  // has to be called here and not be left to the base destructor: by then mutex_, slowReleased_
  // and the other members used by the handlers would already be destroyed.
  ~LoopbackServer() {
    ReleaseSlow();
    Stop();
  }

  // Lets every /slow request waiting so far answer.
  void ReleaseSlow() {
    std::lock_guard lock(mutex_);
    // Changing the generation under the mutex means a handler is either already waiting and gets
    // the notification, or has not yet tested its condition and sees the new value. Without the
    // lock the wake-up could fall between the two.
    ++slowGeneration_;
    slowReleased_.notify_all();
  }
  int slowAnswers() {
    std::lock_guard lock(mutex_);
    return slowAnswers_;
  }

  // The highest value since the server started; nothing resets it between tests. Only /delay
  // requests are counted.
  int maxConcurrent() const { return maxConcurrent_; }
  // Returns a copy made under the lock, so the caller can keep it and compare it with a later one
  // while handlers go on inserting.
  std::set<int> remotePorts() {
    std::lock_guard lock(mutex_);
    return remotePorts_;
  }

 private:
  // Records the client's port, which stands for one TCP connection: requests on a kept-alive
  // connection insert the same port again and the set does not grow. Of the routes, only /hello
  // and /echo call this.
  void Track(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    remotePorts_.insert(req.remote_port);
  }

  std::atomic<int> concurrent_{0};
  std::atomic<int> maxConcurrent_{0};
  std::mutex mutex_;
  std::set<int> remotePorts_;
  std::condition_variable slowReleased_;
  // Grows by one per ReleaseSlow and is compared only for inequality. Guarded by mutex_, like
  // slowAnswers_ and remotePorts_.
  int slowGeneration_ = 0;
  int slowAnswers_ = 0;
};

// Each test gets its own directory and its own WebRequestSystem, while the server is shared by the
// whole suite. What a test leaves behind on the server, such as a blocked /slow handler, therefore
// has to be cleared in TearDown.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries running side by side apart, and the test name does so for
    // tests within one process. Process ids are used again in time, so leftovers under the same
    // name are removed before the directory is made.
    dir_ = fs::temp_directory_path() /
           ("apphost_web_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test may end with its /slow requests aborted on the client side while their handlers still
    // wait. Releasing them here frees those server threads for the next test.
    Server().ReleaseSlow();
    fs::remove_all(dir_);
  }

  // One server for the suite, stopped before the process exits so no handler thread outlives it.
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static LoopbackServer& Server() { return *server_; }
  static LoopbackServer* server_;

  std::string FileUrl(const fs::path& path) const { return "file://" + path.string(); }

  // A zip package with the given entries.
  fs::path MakePackage(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::path path = dir_ / name;
    apphost_test::WriteZip(path.string(), entries);
    return path;
  }

  fs::path dir_;
  WebRequestSystem system_;
};

LoopbackServer* WebRequestTest::server_ = nullptr;

// ---- http ----

TEST_F(WebRequestTest, GetCompletesAtALaterPollWithHeadersBothWays) {
  auto request = WebRequest::Get(Server().Url("/hello"));
  request->SetRequestHeader("X-Token", "abc 123");
  AsyncOperationPtr op = request->SendWebRequest(system_);
  // Sending must not complete anything by itself: operation and request both change to done inside
  // a Poll, so the caller can still attach to them after this call.
  EXPECT_FALSE(op->isDone());
  EXPECT_FALSE(request->isDone());
  ASSERT_TRUE(Finish(system_, request));

  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(request->result(), WebRequestResult::Success);
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "hello world");
  EXPECT_EQ(request->downloadedBytes(), 11u);
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  // The three lookups spell the names in lower, upper and mixed case, since HTTP header names are
  // matched without regard to case. A header that was not sent reads as an empty string.
  EXPECT_EQ(request->GetResponseHeader("x-echo-token"), "abc 123");
  EXPECT_EQ(request->GetResponseHeader("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(request->GetResponseHeader("X-Agent"), "AppHost");
  EXPECT_EQ(request->GetResponseHeader("X-Absent"), "");
  EXPECT_EQ(system_.inFlightCount(), 0u);
}

TEST_F(WebRequestTest, MethodsSendTheirBodiesAndContentTypes) {
  WWWForm multipart;
  multipart.AddField("name", "Ann");
  // The length is given explicitly because the data starts with a zero byte; built from the bare
  // literal, the string would be empty.
  multipart.AddBinaryData("upload", std::string("\x00\x01zz", 4), "a.bin");

  struct Case {
    std::string label;
    WebRequestPtr request;
    std::string method, contentType, fields, body;
  };
  // Columns are label, request, verb, content type, fields as the server parsed them, and raw
  // body. The two form columns differ in order: the body keeps the order given,
  // q=a+b%26c&n=%C3%BC, while the server lists its parsed fields by name, n before q.
  std::vector<Case> cases = {
      {"raw post", WebRequest::Post(Server().Url("/echo"), "{\"a\":1}", "application/json"), "POST",
       "application/json", "", "{\"a\":1}"},
      {"form fields", WebRequest::Post(Server().Url("/echo"), {{"q", "a b&c"}, {"n", "ü"}}), "POST",
       "application/x-www-form-urlencoded", "n=ü;q=a b&c;", "q=a+b%26c&n=%C3%BC"},
      {"put", WebRequest::Put(Server().Url("/echo"), "payload"), "PUT", "application/octet-stream",
       "", "payload"},
      {"empty put", WebRequest::Put(Server().Url("/echo"), ""), "PUT", "application/octet-stream",
       "", ""},
      {"delete", WebRequest::Delete(Server().Url("/echo")), "DELETE", "", "", ""},
      {"custom verb", WebRequest::Create(Server().Url("/echo"), "PATCH"), "PATCH", "", "", ""},
  };
  // Index 5 is the "custom verb" row, the last in the table. Its body can be set only once the
  // request exists, so the expectations are filled in here too. A row inserted above it would
  // shift this index.
  cases[5].request->SetUploadData("patched", "text/plain");
  cases[5].contentType = "text/plain";
  cases[5].body = "patched";
  // Kept out of the table because a multipart content type contains a boundary, so it cannot be
  // compared with a fixed string, and because the server returns its parsed parts in the body
  // instead of in X-Fields.
  auto multipartRequest = WebRequest::Post(Server().Url("/echo"), multipart);
  // All requests are started before any is waited for, so different verbs and bodies are in flight
  // together and a mix-up between them would show in the echoed headers.
  for (auto& c : cases) c.request->SendWebRequest(system_);
  multipartRequest->SendWebRequest(system_);
  auto head = WebRequest::Head(Server().Url("/hello"));
  head->SendWebRequest(system_);

  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    const WebRequest& r = *c.request;
    EXPECT_EQ(r.result(), WebRequestResult::Success) << r.error();
    EXPECT_EQ(r.GetResponseHeader("X-Method"), c.method);
    EXPECT_EQ(r.GetResponseHeader("X-Content-Type"), c.contentType);
    EXPECT_EQ(r.GetResponseHeader("X-Fields"), c.fields);
    EXPECT_EQ(r.bytes(), c.body);
  }
  EXPECT_EQ(multipartRequest->result(), WebRequestResult::Success);
  EXPECT_EQ(multipartRequest->bytes(),
            "name=Ann(,text/plain; charset=utf-8);upload=" + std::string("\x00\x01zz", 4) +
                "(a.bin,application/octet-stream);");
  EXPECT_EQ(head->responseCode(), 200);
  // HEAD announces the length GET would have, 11 for "hello world", while the body stays empty. A
  // client that waited for those 11 bytes would never finish.
  EXPECT_EQ(head->GetResponseHeader("Content-Length"), "11");
  EXPECT_EQ(head->bytes(), "");
}

TEST_F(WebRequestTest, ErrorStatusIsAProtocolErrorAndTheBodyStaysReadable) {
  for (int code : {400, 404, 500, 503}) {
    auto request = WebRequest::Get(Server().Url("/status/" + std::to_string(code)));
    request->SendWebRequest(system_);
    ASSERT_TRUE(Finish(system_, request));
    EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(request->responseCode(), code);
    EXPECT_EQ(request->text(), "status body");
    // Only the status line's start is compared here, since the reason phrase differs from code to
    // code; the 404 request below pins one complete message.
    EXPECT_TRUE(request->error().starts_with("HTTP/1.1 " + std::to_string(code) + " "))
        << request->error();
  }
  auto notFound = WebRequest::Get(Server().Url("/status/404"));
  notFound->SendWebRequest(system_);
  ASSERT_TRUE(Finish(system_, notFound));
  EXPECT_EQ(notFound->error(), "HTTP/1.1 404 Not Found");
}

TEST_F(WebRequestTest, NetworkFailuresCompleteWithAConnectionError) {
  struct Case {
    std::string label, url;
    int timeout, redirectLimit;
    std::string error;
  };
  // Speaks TLS to the plain HTTP port. The server cannot answer the handshake, so the failure
  // arises before any HTTP status exists.
  const std::string https = "https://127.0.0.1:" + std::to_string(Server().port()) + "/hello";
  std::vector<Case> cases = {
      {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", 0, 32,
       "Cannot connect to destination host"},
      {"time-out", Server().Url("/slow"), 1, 32, "Request timeout"},
      {"truncated body", Server().Url("/truncated"), 0, 32, "Received incomplete data"},
      {"tls to a plain server", https, 0, 32, "Unable to complete SSL connection"},
      {"redirect loop", Server().Url("/loop"), 0, 3, "Redirect limit exceeded"},
      {"redirect to another scheme", Server().Url("/to-ftp"), 0, 32, "Unsupported protocol"},
  };
  std::vector<WebRequestPtr> requests;
  auto start = std::chrono::steady_clock::now();
  // The requests run side by side, so the test takes about as long as its slowest case, the
  // one-second time-out, and not the sum. Results are matched to cases by index, which relies on
  // pushing one request per case in order.
  for (const auto& c : cases) {
    auto r = WebRequest::Get(c.url);
    r->SetTimeout(c.timeout);
    r->SetRedirectLimit(c.redirectLimit);
    r->SendWebRequest(system_);
    requests.push_back(r);
  }
  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(requests[i]->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(requests[i]->error(), cases[i].error);
  }
  // The one-second time-out ended the slow request, long before the server would answer.
  EXPECT_EQ(Server().slowAnswers(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // Nothing ever answered on the closed port, so there is no status to report and the code stays
  // 0.
  EXPECT_EQ(requests[0]->responseCode(), 0);
  EXPECT_EQ(requests[2]->responseCode(), 200);  // the status arrived, the body did not
}

TEST_F(WebRequestTest, RedirectsFollowUpToTheLimitAndNotAtZero) {
  auto followed = WebRequest::Get(Server().Url("/redirect"));
  auto kept = WebRequest::Get(Server().Url("/redirect"));
  // A limit of zero means do not follow, which is different from running out of redirects: the 302
  // itself is then the final, successful response with its Location header. Exceeding a positive
  // limit, as in the /loop case with 3, is a connection error.
  kept->SetRedirectLimit(0);
  followed->SendWebRequest(system_);
  kept->SendWebRequest(system_);
  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));
  EXPECT_EQ(followed->responseCode(), 200);
  EXPECT_EQ(followed->text(), "hello world");
  EXPECT_EQ(followed->GetResponseHeader("Location"), "");  // only the final response's headers
  EXPECT_EQ(kept->result(), WebRequestResult::Success);
  EXPECT_EQ(kept->responseCode(), 302);
  EXPECT_EQ(kept->GetResponseHeader("Location"), "/hello");
}

// One at a time, each request runs on the libcurl handle the one before it left: nothing of the
// earlier request's settings may carry over.
TEST_F(WebRequestTest, EachRequestRunsWithItsOwnSettingsOnlyOneAfterAnother) {
  // Waits for each request before returning, so the next one cannot start until this one has
  // finished. It uses EXPECT because the ASSERT macros return without a value and do not compile
  // in a lambda that returns the request.
  auto run = [&](WebRequestPtr r) {
    r->SendWebRequest(system_);
    EXPECT_TRUE(Finish(system_, r)) << r->url();
    EXPECT_NE(r->result(), WebRequestResult::ConnectionError) << r->url() << ": " << r->error();
    return r;
  };
  // Loads the first request with a custom verb, a body, a header and a redirect limit of zero.
  // Each has a later check: the GET on /echo for verb, content type and body, X-Echo-Token for the
  // header, and the final status 200 for the redirect limit.
  auto patch = WebRequest::Create(Server().Url("/echo"), "PATCH");
  patch->SetUploadData("patched", "text/plain");
  patch->SetRequestHeader("X-Token", "secret");
  patch->SetRedirectLimit(0);
  EXPECT_EQ(run(patch)->GetResponseHeader("X-Method"), "PATCH");
  auto get = run(WebRequest::Get(Server().Url("/echo")));
  EXPECT_EQ(get->GetResponseHeader("X-Method"), "GET");
  EXPECT_EQ(get->GetResponseHeader("X-Content-Type"), "");
  EXPECT_EQ(get->text(), "");
  auto head = run(WebRequest::Head(Server().Url("/hello")));
  EXPECT_EQ(head->text(), "");
  // Follows a HEAD on purpose: if the no-body setting stayed on the handle, this GET would come
  // back with empty text.
  auto hello = run(WebRequest::Get(Server().Url("/hello")));
  EXPECT_EQ(hello->text(), "hello world");
  EXPECT_EQ(hello->GetResponseHeader("X-Echo-Token"), "");
  EXPECT_EQ(hello->GetResponseHeader("X-Agent"), "AppHost");
  auto redirected = run(WebRequest::Get(Server().Url("/redirect")));
  EXPECT_EQ(redirected->responseCode(), 200);
}

TEST_F(WebRequestTest, ManyConcurrentRequestsAllCompleteOutOfOrderOnCappedReusedConnections) {
  WebRequestSystem::Options options;
  options.maxHostConnections = 8;
  WebRequestSystem capped(options);
  // A fixed seed gives the same delays on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delay(0, 60);
  std::vector<WebRequestPtr> requests;
  for (int i = 0; i < 100; ++i) {
    requests.push_back(WebRequest::Get(
        Server().Url("/delay/" + std::to_string(i) + "/" + std::to_string(delay(rng)))));
    requests.back()->SendWebRequest(capped);
  }
  // order lists request indexes as they were first seen done, and seen stops an index from being
  // added again on the next check. Requests that finish in the same Poll are listed by index, so
  // any disorder in the list comes from different Polls.
  std::vector<int> order;
  std::vector<bool> seen(requests.size());
  ASSERT_TRUE(PollUntil(
      capped,
      [&] {
        for (size_t i = 0; i < requests.size(); ++i) {
          if (!seen[i] && requests[i]->isDone()) {
            seen[i] = true;
            order.push_back(static_cast<int>(i));
          }
        }
        return order.size() == requests.size();
      },
      30s));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]->result(), WebRequestResult::Success) << i << requests[i]->error();
    EXPECT_EQ(requests[i]->text(), std::to_string(i));
  }
  // With delays between 0 and 60 ms and up to eight running at once, later short requests overtake
  // earlier long ones. A sorted list would mean the requests were handled one after another.
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
  EXPECT_LE(Server().maxConcurrent(), 8);
  // Sequential requests on one system reuse one kept-alive connection.
  auto portsBefore = Server().remotePorts();
  for (int i = 0; i < 5; ++i) {
    auto r = WebRequest::Get(Server().Url("/hello"));
    r->SendWebRequest(system_);
    ASSERT_TRUE(Finish(system_, r));
  }
  auto portsAfter = Server().remotePorts();
  EXPECT_EQ(portsAfter.size() - portsBefore.size(), 1u);
}

// Transfers used to advance only inside Poll, a few steps per frame.
TEST_F(WebRequestTest, TransfersProgressBetweenPollsAndCompleteAtTheNextOne) {
  std::vector<WebRequestPtr> requests;
  for (const char* path : {"/hello", "/big", "/redirect"}) {
    requests.push_back(WebRequest::Get(Server().Url(path)));
    requests.back()->SendWebRequest(system_);
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Only reads the count and sleeps, never polls, so progress here can come only from outside the
  // calling thread.
  while (system_.readyCount() < requests.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(system_.readyCount(), requests.size()) << "no Poll, yet every transfer finished";
  // A request refused at start is not under way either: nothing is left to wait for.
  auto refused = WebRequest::Get("ftp://127.0.0.1/file");
  refused->SendWebRequest(system_);
  EXPECT_EQ(system_.runningCount(), 0u);
  for (auto& r : requests) EXPECT_FALSE(r->isDone()) << "completed outside a Poll";
  // One call has to deliver everything that is ready: the three transfers and the refused request.
  system_.Poll();
  EXPECT_TRUE(refused->isDone());
  for (auto& r : requests) {
    SCOPED_TRACE(r->url());
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), WebRequestResult::Success) << r->error();
  }
  EXPECT_EQ(requests[1]->bytes().size(), 256u * 1024);
  EXPECT_EQ(requests[1]->downloadedBytes(), 256u * 1024);
  EXPECT_EQ(requests[2]->text(), "hello world");
}

// The memory of a disposed request's body is filled again by later transfers; none of its bytes
// may show in them, nor may a body still held be touched.
TEST_F(WebRequestTest, BodiesOfDisposedRequestsAreRefilledWithoutTheirOldBytes) {
  auto fetch = [&](const char* path) {
    auto r = WebRequest::Get(Server().Url(path));
    r->SendWebRequest(system_);
    return r;
  };
  // Builds the same pattern as the /big route, 262144 letters running from a to z and over again,
  // and below it the 40 times 4096 letters of /chunked-big.
  std::string big(256 * 1024, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  const std::string chunked(40 * 4096, 'c');

  // This body is never disposed and is checked last. If its memory were handed to a later
  // transfer, its contents would no longer match.
  auto kept = fetch("/big");
  auto lengthKnown = fetch("/big");
  auto lengthUnknown = fetch("/chunked-big");
  ASSERT_TRUE(PollUntil(
      system_, [&] { return kept->isDone() && lengthKnown->isDone() && lengthUnknown->isDone(); }));
  // Kept only to compare addresses. Once the request is disposed the pointer must not be read
  // through.
  const char* knownMemory = lengthKnown->bytes().data();
  lengthKnown->Dispose();  // the first given is the first taken again
  lengthUnknown->Dispose();
  system_.Poll();  // a frame with nothing running: the spare memory stays for the next burst

  auto small = fetch("/hello");
  auto again = fetch("/big");
  ASSERT_TRUE(PollUntil(system_, [&] { return small->isDone() && again->isDone(); }));
  EXPECT_EQ(again->bytes().data(), knownMemory) << "the disposed body's memory was not reused";
  // Compared whole, not printed: a failure would print a quarter of a megabyte.
  EXPECT_TRUE(again->bytes() == big);
  EXPECT_EQ(small->text(), "hello world");
  auto unknownAgain = fetch("/chunked-big");
  ASSERT_TRUE(Finish(system_, unknownAgain));
  EXPECT_TRUE(unknownAgain->bytes() == chunked);
  EXPECT_TRUE(kept->bytes() == big);
}
TEST_F(WebRequestTest, BodiesPastTheSizeLimitFailWithoutFillingMemory) {
  WebRequestSystem::Options options;
  // The limit is 102400 bytes. small.bin has exactly that size and must pass, large.bin has 153600
  // and /chunked-big sends 163840, the latter without a length that could be checked beforehand.
  options.maxResponseBytes = 100 * 1024;
  WebRequestSystem capped(options);
  WriteFile(dir_ / "large.bin", std::string(150 * 1024, 'f'));
  WriteFile(dir_ / "small.bin", std::string(100 * 1024, 's'));
  fs::path package = MakePackage("big.apk", {{"assets/large.bin", std::string(150 * 1024, 'z')},
                                             {"assets/small.bin", "fits"}});
  std::string jar = "jar:file://" + package.string() + "!/assets/";
  // fits means that the request is expected to succeed, not that the body is below the limit: /big
  // is expected to succeed with the None and File handlers though it is larger.
  struct Case {
    std::string url;
    bool fits;
    DownloadHandlerKind handler = DownloadHandlerKind::Buffer;
  } cases[] = {
      {Server().Url("/big"), false},  // Content-Length says so at once
      {Server().Url("/chunked-big"), false},
      {Server().Url("/hello"), true},
      {Server().Url("/big"), true, DownloadHandlerKind::None},  // nothing kept in memory
      {FileUrl(dir_ / "large.bin"), false},
      {FileUrl(dir_ / "small.bin"), true},  // exactly the limit
      {jar + "large.bin", false},
      {jar + "small.bin", true},
      // Downloads to a file keep nothing in memory: the limit does not apply, the entry streams.
      {Server().Url("/big"), true, DownloadHandlerKind::File},
      {jar + "large.bin", true, DownloadHandlerKind::File},
  };
  std::vector<WebRequestPtr> requests;
  for (const Case& c : cases) {
    requests.push_back(WebRequest::Get(c.url));
    // The number is taken after push_back, so files count from 1: the request at index 8 saves to
    // download9. The check below uses i + 1 for the same reason.
    const std::string target = (dir_ / ("download" + std::to_string(requests.size()))).string();
    if (c.handler == DownloadHandlerKind::File)
      requests.back()->SetDownloadHandler(c.handler, target);
    else
      requests.back()->SetDownloadHandler(c.handler);
    requests.back()->SendWebRequest(capped);
  }
  ASSERT_TRUE(PollUntil(capped, [&] { return capped.inFlightCount() == 0; }));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    const WebRequest& r = *requests[i];
    if (cases[i].fits) {
      EXPECT_EQ(r.result(), WebRequestResult::Success) << r.error();
      if (cases[i].handler == DownloadHandlerKind::File) {
        const std::string saved = ReadFile(dir_ / ("download" + std::to_string(i + 1)));
        EXPECT_EQ(saved.size(), r.downloadedBytes());
        // Proves that the saved body really was over the limit; otherwise the case would pass
        // without showing that file downloads are exempt.
        EXPECT_GT(saved.size(), options.maxResponseBytes);
      }
    } else {
      EXPECT_EQ(r.result(), WebRequestResult::DataProcessingError);
      EXPECT_NE(r.error().find("larger than the response size limit of 102400 bytes"),
                std::string::npos)
          << r.error();
      // A refused body leaves nothing behind, not even the part that arrived before the limit was
      // reached.
      EXPECT_TRUE(r.bytes().empty());
    }
  }
}

// A FIFO used to block a worker for ever (and the process at exit), /dev/zero to fill memory
// until the process died.
TEST_F(WebRequestTest, NonRegularFilesFailAtOnceAndNeverBlockAWorker) {
  fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(dir_ / "plain.txt", "plain");
  std::vector<WebRequestPtr> requests;
  auto start = std::chrono::steady_clock::now();
  {
    // The inner block destroys the system before the elapsed time is measured, so a worker that
    // held up the shutdown would fail the time check as well.
    WebRequestSystem system;
    for (int i = 0; i < 8; ++i) {  // more than there are workers
      requests.push_back(WebRequest::Get(FileUrl(fifo)));
      requests.back()->SendWebRequest(system);
    }
    for (const char* device : {"/dev/zero", "/dev/null"}) {
      requests.push_back(WebRequest::Get(std::string("file://") + device));
      requests.back()->SendWebRequest(system);
    }
    // Queued behind all the irregular files. It can be read only if those did not use up the
    // workers.
    requests.push_back(WebRequest::Get(FileUrl(dir_ / "plain.txt")));
    requests.back()->SendWebRequest(system);
    ASSERT_TRUE(PollUntil(
        system, [&] { return system.inFlightCount() == 0; }, 20s));
  }
  // A blocked open never returns; a few seconds is what a loaded machine takes for the rest.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // Leaves out the last request, the ordinary file, which is the only one that should succeed.
  // Indexes 0 to 7 are the FIFO and 8 is /dev/zero, which the two checks after the loop rely on.
  for (size_t i = 0; i + 1 < requests.size(); ++i) {
    SCOPED_TRACE(requests[i]->url());
    EXPECT_EQ(requests[i]->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(requests[i]->responseCode(), 500);
    EXPECT_NE(requests[i]->error().find("Not a regular file"), std::string::npos)
        << requests[i]->error();
  }
  EXPECT_NE(requests[0]->error().find("FIFO"), std::string::npos);
  EXPECT_NE(requests[8]->error().find("device"), std::string::npos);
  EXPECT_EQ(requests.back()->text(), "plain");
}

TEST_F(WebRequestTest, AbortAndDisposeEndARequestInFlight) {
  auto aborted = WebRequest::Get(Server().Url("/slow"));
  auto disposed = WebRequest::Get(Server().Url("/slow"));
  aborted->SendWebRequest(system_);
  disposed->SendWebRequest(system_);
  // Gives both transfers a little time to get under way. The outcome does not depend on how far
  // they get, because /slow does not answer before it is released.
  for (int i = 0; i < 20; ++i) {
    system_.Poll();
    std::this_thread::sleep_for(1ms);
  }
  // Abort completes the request on the spot, without a Poll. Both calls also take their request
  // out of the in-flight count, and the Poll that follows must not replace the outcome already
  // recorded.
  aborted->Abort();
  EXPECT_TRUE(aborted->isDone());
  EXPECT_EQ(aborted->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(aborted->error(), "Request aborted");
  disposed->Dispose();
  EXPECT_TRUE(disposed->IsDisposed());
  EXPECT_TRUE(disposed->isDone());
  EXPECT_EQ(system_.inFlightCount(), 0u);
  system_.Poll();
  EXPECT_EQ(aborted->error(), "Request aborted");

  // A disposed request refuses even reading. An aborted one still tells its error but can be
  // neither sent again nor changed: a request is good for one send.
  EXPECT_THROW(disposed->text(), std::logic_error);
  EXPECT_THROW(disposed->responseCode(), std::logic_error);
  EXPECT_THROW(disposed->SendWebRequest(system_), std::logic_error);
  EXPECT_THROW(aborted->SendWebRequest(system_), std::logic_error);
  EXPECT_THROW(aborted->SetUrl("http://127.0.0.1/"), std::logic_error);
  EXPECT_THROW(aborted->SetRequestHeader("A", "b"), std::logic_error);
  auto fresh = WebRequest::Get(Server().Url("/hello"));
  // A line break in a value would end the header line and let the rest be sent as a header of its
  // own, so the setter refuses it before anything is sent.
  EXPECT_THROW(fresh->SetRequestHeader("X-Bad", "a\r\nInjected: 1"), std::invalid_argument);
}

TEST_F(WebRequestTest, DestroyingTheSystemAbortsWhatIsInFlight) {
  // Declared outside the block so that they outlive the system they were sent on and can be
  // examined after it is gone.
  WebRequestPtr slow, local;
  {
    WebRequestSystem shortLived;
    slow = WebRequest::Get(Server().Url("/slow"));
    slow->SendWebRequest(shortLived);
    local = WebRequest::Get("file:///nonexistent-apphost-file");
    local->SendWebRequest(shortLived);
    shortLived.Poll();
  }
  EXPECT_TRUE(slow->isDone());
  EXPECT_EQ(slow->error(), "Request aborted");
  EXPECT_TRUE(local->isDone());
  // The single Poll may or may not already have delivered the missing file. Both outcomes, not
  // found and aborted, are connection errors, so only the result is checked and not the text.
  EXPECT_EQ(local->result(), WebRequestResult::ConnectionError);
}

TEST_F(WebRequestTest, DownloadToFileReplacesTheTargetOnlyOnSuccess) {
  // The directory "sub" does not exist yet, so the download has to create it.
  fs::path target = dir_ / "sub" / "big.bin";
  auto request = WebRequest::Get(Server().Url("/big"));
  request->SetDownloadHandler(DownloadHandlerKind::File, target.string());
  request->SendWebRequest(system_);
  ASSERT_TRUE(Finish(system_, request));
  EXPECT_EQ(request->result(), WebRequestResult::Success);
  EXPECT_EQ(request->downloadedBytes(), 256u * 1024u);
  std::string data = ReadFile(target);
  ASSERT_EQ(data.size(), 256u * 1024u);
  EXPECT_EQ(data.substr(0, 4), "abcd");
  EXPECT_EQ(request->bytes(), "");

  // A failed download leaves the earlier file alone and no temporary file behind.
  for (const std::string& path : {std::string("/status/404"), std::string("/truncated")}) {
    auto failed = WebRequest::Get(Server().Url(path));
    failed->SetDownloadHandler(DownloadHandlerKind::File, target.string());
    failed->SendWebRequest(system_);
    ASSERT_TRUE(Finish(system_, failed));
    EXPECT_NE(failed->result(), WebRequestResult::Success);
    EXPECT_EQ(ReadFile(target).size(), 256u * 1024u);
  }
  // Local sources download to files as well.
  fs::path copy = dir_ / "copy.bin";
  auto local = WebRequest::Get(FileUrl(target));
  local->SetDownloadHandler(DownloadHandlerKind::File, copy.string());
  local->SendWebRequest(system_);
  ASSERT_TRUE(Finish(system_, local));
  EXPECT_EQ(ReadFile(copy), data);

  std::vector<std::string> names;
  // Walks the subdirectory too. Any temporary file left by the failed downloads would appear as an
  // extra name; sorting is needed because directory order is unspecified.
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "copy.bin"}));
}

TEST_F(WebRequestTest, TextureDownloadsDecodeIntoATextureWithRowsFromTheBottom) {
  auto good = WebRequest::GetTexture(Server().Url("/image.png"));
  auto bad = WebRequest::GetTexture(Server().Url("/not-an-image"));
  WriteFile(dir_ / "pic.png", Png2x2());
  auto local = WebRequest::GetTexture(FileUrl(dir_ / "pic.png"));
  for (auto& r : {good, bad, local}) r->SendWebRequest(system_);
  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));

  for (auto& r : {good, local}) {
    ASSERT_EQ(r->result(), WebRequestResult::Success) << r->error();
    std::shared_ptr<Texture2D> texture = r->texture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->height(), 2);
    // Pixels run left to right from the bottom row up, while the PNG stores the top row first. In
    // this 2x2 image index 0 is the bottom-left and index 2 the top-left, so the image's first
    // pixel, red, ends up at index 2.
    std::vector<Color32> pixels = texture->GetPixels32();
    EXPECT_EQ(pixels[0], Color32(0, 0, 255, 255));  // bottom-left: blue
    EXPECT_EQ(pixels[2], Color32(255, 0, 0, 255));  // top-left: red
  }
  std::shared_ptr<Texture2D> kept = good->texture();
  good->Dispose();
  EXPECT_EQ(kept->width(), 2);  // the texture outlives its request

  // The transfer itself went well, so the status stays 200; the failure belongs to decoding and is
  // reported as a data error with no texture.
  EXPECT_EQ(bad->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(bad->responseCode(), 200);
  EXPECT_FALSE(bad->error().empty());
  EXPECT_EQ(bad->texture(), nullptr);
}

// ---- local files and packages ----

TEST_F(WebRequestTest, FileUrlsReadLocalFilesOnWorkers) {
  // The file starts with the three-byte UTF-8 byte order mark. text() leaves it out, while bytes()
  // returns all 13 bytes: 3 for the mark and 10 for "local text".
  WriteFile(dir_ / "a b#c.txt", "\xEF\xBB\xBFlocal text");
  fs::create_directories(dir_ / "folder");
  struct Case {
    std::string label, url;
    WebRequestResult result;
    long code;
    std::string text, errorPart;
  };
  // %20 stands for the space and %23 for the hash sign. The localhost case names the same file
  // unencoded, so there the hash must be taken as part of the name and not as the start of a
  // fragment.
  std::string encoded = "file://" + (dir_ / "a%20b%23c.txt").string();
  std::vector<Case> cases = {
      {"percent-encoded", encoded, WebRequestResult::Success, 200, "local text", ""},
      {"localhost", "file://localhost" + (dir_ / "a b#c.txt").string(), WebRequestResult::Success,
       200, "local text", ""},
      {"missing", FileUrl(dir_ / "missing.txt"), WebRequestResult::ConnectionError, 404, "",
       "File not found"},
      {"directory", FileUrl(dir_ / "folder"), WebRequestResult::ConnectionError, 500, "",
       "Is a directory"},
      {"remote host", "file://example.org/etc/hosts", WebRequestResult::ConnectionError, 0, "",
       "remote host"},
  };
  std::vector<WebRequestPtr> requests;
  for (const auto& c : cases) {
    requests.push_back(WebRequest::Get(c.url));
    requests.back()->SendWebRequest(system_);
    // Holds for the refused remote host as well: even a failure known at once is reported no
    // earlier than the next Poll.
    EXPECT_FALSE(requests.back()->isDone()) << c.label;
  }
  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(requests[i]->result(), cases[i].result);
    EXPECT_EQ(requests[i]->responseCode(), cases[i].code);
    EXPECT_EQ(requests[i]->text(), cases[i].text);
    // An empty errorPart is found in any string, so for the successful rows this check passes
    // whatever the error text is.
    EXPECT_NE(requests[i]->error().find(cases[i].errorPart), std::string::npos)
        << requests[i]->error();
  }
  EXPECT_EQ(requests[0]->bytes().size(), 13u);  // bytes keep the byte order mark
}

TEST_F(WebRequestTest, JarUrlsReadEntriesOfTheZipPackage) {
  fs::path package = MakePackage("game.apk", {{"assets/config/config.json", "{\"main_version\":3}"},
                                              {"assets/a b.txt", "spaced"}});
  WriteFile(dir_ / "plain.apk", "this is not a zip archive at all");
  std::string jar = "jar:file://" + package.string() + "!/";
  struct Case {
    std::string label, url;
    long code;
    std::string text, errorPart;
  };
  // The codes separate the kinds of failure: 404 when the package or entry does not exist, 500
  // when the package cannot be read as a zip, 0 when the URL itself is turned down. The dotted
  // path assets/./config/../a%20b.txt resolves to "assets/a b.txt", while assets/../../etc/passwd
  // climbs above the package root.
  std::vector<Case> cases = {
      {"entry", jar + "assets/config/config.json", 200, "{\"main_version\":3}", ""},
      {"encoded, dotted", jar + "assets/./config/../a%20b.txt", 200, "spaced", ""},
      {"missing entry", jar + "assets/none.txt", 404, "", "Entry not found"},
      {"missing package", "jar:file://" + (dir_ / "gone.apk").string() + "!/assets/x", 404, "",
       "gone.apk"},
      {"not a zip", "jar:file://" + (dir_ / "plain.apk").string() + "!/assets/x", 500, "",
       "Not a zip archive"},
      {"climbs out", jar + "assets/../../etc/passwd", 0, "", "leaves the package"},
      {"no entry mark", "jar:file://" + package.string(), 0, "", "!/"},
      {"inner not a file", "jar:http://127.0.0.1/x.apk!/assets/x", 0, "", "local package"},
  };
  std::vector<WebRequestPtr> requests;
  for (const auto& c : cases) {
    requests.push_back(WebRequest::Get(c.url));
    requests.back()->SendWebRequest(system_);
  }
  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const WebRequest& r = *requests[i];
    EXPECT_EQ(r.result(),
              cases[i].code == 200 ? WebRequestResult::Success : WebRequestResult::ConnectionError);
    EXPECT_EQ(r.responseCode(), cases[i].code);
    EXPECT_EQ(r.text(), cases[i].text);
    EXPECT_NE(r.error().find(cases[i].errorPart), std::string::npos) << r.error();
  }

  // A rebuilt package is reopened, not served from the archive opened before.
  MakePackage("game.apk", {{"assets/config/config.json", "{\"main_version\":4,\"x\":1}"}});
  auto again = WebRequest::Get(jar + "assets/config/config.json");
  again->SendWebRequest(system_);
  ASSERT_TRUE(Finish(system_, again));
  EXPECT_EQ(again->text(), "{\"main_version\":4,\"x\":1}");
}

// The reader used to reserve whatever size an entry declared, on a worker that caught nothing.
TEST_F(WebRequestTest, AnEntryDeclaringAHugeSizeFailsWithoutReservingIt) {
  fs::path package = MakePackage("lying.apk", {{"assets/lie.bin", "only a few bytes"}});
  std::string bytes = ReadFile(package);
  // Declare 4 GiB in the central directory and the local header.
  auto patch = [&](const char* signature, size_t offset) {
    // The package has a single entry, so the first match of each signature is the right header.
    // The assertion leaves only this lambda when the signature is missing.
    size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    // Writes F0 FF FF FF, which in zip's little-endian order is 0xFFFFFFF0, or 4294967280. Four FF
    // bytes would instead mark the size as being held in a zip64 extra field.
    for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(i == 0 ? 0xF0 : 0xFF);
  };
  // The uncompressed size sits 24 bytes into a central directory header and 22 bytes into a local
  // header. Both are changed so that the two records agree.
  patch("PK\x01\x02", 24);
  patch("PK\x03\x04", 22);
  WriteFile(package, bytes);
  auto request = WebRequest::Get("jar:file://" + package.string() + "!/assets/lie.bin");
  request->SendWebRequest(system_);
  ASSERT_TRUE(Finish(system_, request));
  EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(request->responseCode(), 500);
  EXPECT_NE(request->error().find("larger than the response size limit"), std::string::npos)
      << request->error();
}

TEST(WorkerPoolTest, AThrowingJobEndsOnlyItselfAndStopDoesNotWaitOnAStuckOne) {
  // The jobs hold the flags through shared pointers because the stuck one outlives the pool and
  // may still read its flag while the test is returning. References to locals would dangle.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto ran = std::make_shared<std::atomic<int>>(0);
  std::chrono::steady_clock::time_point start;
  {
    WorkerPool pool(2);
    pool.Submit([](size_t) { throw std::bad_alloc(); });
    pool.Submit([ran](size_t) { ++*ran; });
    // Occupies one of the two workers for good. The last job can then run only if the worker that
    // met the exception is still alive, which is what a count of 2 proves.
    pool.Submit([release](size_t) {  // a read that does not come back
      while (!release->load()) std::this_thread::sleep_for(1ms);
    });
    pool.Submit([ran](size_t) { ++*ran; });
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ran->load() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ran->load(), 2);
    // Timed from the stop alone: a loaded machine may start the pool's threads late.
    start = std::chrono::steady_clock::now();
    // Waits at most about 100 ms for the stuck job. The pool's destructor runs at the end of the
    // block and is inside the measured time, so it must not wait for that job either.
    pool.Stop(100ms);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  release->store(true);  // the left-behind worker ends on its own
}

TEST_F(WebRequestTest, UnservedUrlsFailAtTheNextPollWithoutThrowing) {
  // Covers a scheme that is known but not served, an empty string, a word without a scheme, an
  // empty scheme and an unknown one. None needs any network traffic, so a single Poll has to
  // finish them all.
  std::vector<std::string> urls = {"ftp://127.0.0.1/file", "", "garbage", "://x", "gopher:x"};
  std::vector<WebRequestPtr> requests;
  for (const auto& url : urls) {
    requests.push_back(WebRequest::Get(url));
    EXPECT_NO_THROW(requests.back()->SendWebRequest(system_));
    EXPECT_FALSE(requests.back()->isDone());
  }
  system_.Poll();
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    EXPECT_TRUE(requests[i]->isDone());
    EXPECT_EQ(requests[i]->result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(requests[i]->error().empty());
    EXPECT_EQ(requests[i]->responseCode(), 0);
  }
  EXPECT_EQ(requests[0]->error(), "Unsupported URL scheme \"ftp\": ftp://127.0.0.1/file");
}

// ---- the one-shot download object ----

TEST_F(WebRequestTest, WWWStartsWhenCreatedAndReportsLikeARequest) {
  WWWForm form;
  form.AddField("k", "v w");
  // Creating the object also sends it; there is no separate send call. A form with plain fields
  // only goes out URL-encoded, so "v w" arrives as k=v+w, whereas the form with binary data in the
  // earlier test went out as multipart.
  WWWPtr get = WWW::Create(Server().Url("/hello"), &system_);
  WWWPtr post = WWW::Create(Server().Url("/echo"), form, &system_);
  WWWPtr raw = WWW::Create(Server().Url("/echo"), "x=1", {{"X-Token", "t"}}, &system_);
  WWWPtr missing = WWW::Create(Server().Url("/status/404"), &system_);
  EXPECT_FALSE(get->isDone());
  ASSERT_TRUE(PollUntil(system_, [&] { return system_.inFlightCount() == 0; }));

  EXPECT_EQ(get->error(), "");
  EXPECT_EQ(get->text(), "hello world");
  EXPECT_EQ(get->progress(), 1.0f);
  EXPECT_EQ(post->text(), "k=v+w");
  EXPECT_EQ(post->GetResponseHeader("X-Method"), "POST");
  // No content type was given for the raw body, so it is sent as form data and the server parses
  // x=1 as a field.
  EXPECT_EQ(raw->GetResponseHeader("X-Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(raw->GetResponseHeader("X-Fields"), "x=1;");
  EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing->text(), "status body");
  missing->Dispose();
  EXPECT_THROW(missing->text(), std::logic_error);

  // Without an explicit system it uses the current one.
  WebRequestSystem* previous = WebRequestSystem::Current();
  WebRequestSystem::SetCurrent(&system_);
  WWWPtr byDefault = WWW::Create(Server().Url("/hello"));
  ASSERT_TRUE(PollUntil(system_, [&] { return byDefault->isDone(); }));
  EXPECT_EQ(byDefault->text(), "hello world");
  WebRequestSystem::SetCurrent(nullptr);
  // With no system to run on, the object is already done and carries an error when it is returned.
  // It cannot wait for a Poll, because nothing would ever poll it.
  WWWPtr orphan = WWW::Create(Server().Url("/hello"));
  EXPECT_TRUE(orphan->isDone());
  EXPECT_FALSE(orphan->error().empty());
  WebRequestSystem::SetCurrent(previous);
}

}  // namespace
}  // namespace engine
