// The request managers against a real HTTP server on 127.0.0.1, driven as the game drives them:
// an engine ticking frames, the request system polled in EarlyUpdate, the managers on a scene
// object, and scripts that prepare requests and read the outcome in their callbacks. Every wait
// ticks frames until a deadline, so a broken request fails the test instead of hanging it.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/services/services_lua.h"
#include "host/services/web_request_manager.h"
#include "host/services/www_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/web/web_request.h"
#include "platform/engine/web/web_request_system.h"
#include "platform/engine/web/www.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback.h"
#include "tests/support/zip_fixture.h"

namespace AppFramework {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Handlers run on the server's worker threads while the test thread ticks frames, so state shared
// between the two is either atomic (hits_, hangs_) or guarded by mutex_. The blocking routes wait
// on released_, which a test opens gate by gate and the destructor opens for good.
class LoopbackServer : public apphost_test::LoopbackHttpServer {
 public:
  // A handler that sleeps or waits occupies its worker thread until it answers. One test holds
  // eight requests at gates and another leaves five in /hang, so the pool must be well above those
  // numbers or later requests would queue behind them.
  LoopbackServer() : LoopbackHttpServer(48) {
    routes().Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_;
      res.set_header("X-Echo-Token", req.get_header_value("X-Token"));
      res.set_content("hello world", "text/plain");
    });
    // Multipart fields arrive in req.files rather than req.body, so each part is flattened to
    // name=content(filename); and a file field 'file' with the name b.bin and the content abc
    // comes back as "file=abc(b.bin);". A plain field has nothing between the parentheses.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Method", req.method);
      res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
      if (!req.files.empty()) {
        std::string parts;
        for (const auto& [name, file] : req.files)
          parts += name + "=" + file.content + "(" + file.filename + ");";
        res.set_content(parts, "text/plain");
      } else {
        res.set_content(req.body, "text/plain");
      }
    };
    routes().Post("/echo", echo);
    routes().Put("/echo", echo);
    routes().Patch("/echo", echo);
    routes().Delete("/echo", echo);
    routes().Get("/echo", echo);  // also answers HEAD
    // The digits in the path become the status: /status/404 answers 404 but still sends a body,
    // which lets a test check that the text of an HTTP error is readable.
    routes().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    // The first number is the text to answer with and the second the delay in milliseconds:
    // /delay/2/100 answers "2" after 100 ms. Unlike the waits below, this sleep is not cut short
    // by release_.
    routes().Get(R"(/delay/(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[2])));
      res.set_content(req.matches[1].str(), "text/plain");
    });
    // Holds the response until the server is torn down (or a bound passes).
    routes().Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait, so a test can see that the request has arrived while its response
      // is still held back.
      ++hangs_;
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 10s, [this] { return release_; });
      res.set_content("late", "text/plain");
    });
    // Answers once the test opens gate N, so the test decides the order of completion.
    routes().Get(R"(/gate/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int gate = std::stoi(req.matches[1]);
      std::unique_lock lock(mutex_);
      // The count changes under the same lock that the wait gives up. A test that reads it through
      // waitingAtGates() therefore sees handlers that have already reached their wait, not ones
      // about to take the lock.
      ++waiting_;
      // The predicate also holds when the gate was opened before the request came, so OpenGate and
      // the request may happen in either order.
      released_.wait_for(lock, 10s, [&] { return release_ || open_.count(gate) > 0; });
      --waiting_;
      res.set_content(req.matches[1].str(), "text/plain");
    });
    // Starting comes last because worker threads look routes up as soon as the server listens. The
    // members the handlers use through this are already constructed when the constructor body
    // runs.
    Start();
  }
  // Waiting handlers are released first, or Stop() could be held up until their 10 s bound passes.
  // Stop() is called here and not left to the base destructor, because mutex_, released_ and open_
  // are destroyed before the base destructor runs and the handlers still use them. The base then
  // calls Stop() again, finds no joinable thread and returns.
  ~LoopbackServer() {
    {
      // Setting the flag under the mutex keeps a handler from checking its predicate, missing the
      // notification and then sleeping on.
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    Stop();
  }

  // A gate stays open once opened, for the whole suite as the server is shared, so a test that
  // needs closed gates must use numbers of its own.
  void OpenGate(int gate) {
    {
      std::lock_guard lock(mutex_);
      open_.insert(gate);
    }
    // Handlers for different gates share one condition variable, so all of them are woken and each
    // checks its own gate; waking just one could pick a handler whose gate is still closed.
    released_.notify_all();
  }
  int waitingAtGates() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // The total runs over the whole suite, so tests take a reading first and compare the difference.
  int hits() const { return hits_; }
  int hangs() const { return hangs_; }

 private:
  std::atomic<int> hits_{0};
  std::atomic<int> hangs_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::set<int> open_;
  int waiting_ = 0;
};

using apphost_test::ClosedPort;

// The server lives for the whole suite, while the engine, the managers and the Lua state are built
// anew for each test. Scripts leave their outcomes in Lua globals, which the C++ side reads back
// with Str() after ticking frames.
class WebRequestManagerTest : public ::testing::Test {
 protected:
  // One server per suite also means that a /hang handler left behind by one test does not hold up
  // the teardown of that test.
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static LoopbackServer& Server() { return *server_; }

  void SetUp() override {
    engine_.AddHook(engine::FramePhase::EarlyUpdate, [this] { system_.Poll(); });
    gameManager_ = engine::GameObject::Create("GameManager");
    manager_ = gameManager_->AddComponent<WebRequestManager>();
    wwwManager_ = gameManager_->AddComponent<WWWManager>();
    state_.OpenLibs();
    lua::RegisterEngineTypes(state_);
    RegisterServicesTypes(state_);
    state_.Start();
    // The base URL has no trailing slash, since scripts append paths such as '/hello' to it.
    Run("base = '" + Server().Url("") + "'");
    // Taken after all registration and setup, so that a later count above this value means that a
    // request or callback still holds a Lua reference.
    baseRefs_ = state_.LiveReferenceCount();

    // The process id and the test name keep test processes that run side by side apart. A leftover
    // folder of the same name is cleared before use.
    dir_ = fs::temp_directory_path() /
           ("apphost_webmgr_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each call is a chunk of its own, so locals end with it and anything a later call needs must be
  // global. A failed ASSERT_TRUE returns from Run only; the calling test goes on.
  void Run(const std::string& code) {
    auto r = state_.DoString(code, "=test");
    ASSERT_TRUE(r.has_value()) << LastError();
  }
  // Runs code that must raise; returns the logged message.
  std::string RunFails(const std::string& code) {
    // Old entries are dropped first, so the message returned belongs to this chunk and not to an
    // earlier error.
    log_.sink().Clear();
    auto r = state_.DoString(code, "=test");
    EXPECT_FALSE(r.has_value()) << "expected an error from: " << code;
    return LastError();
  }
  // Wrapping the expression in tostring() makes the result a string whatever its type: nil reads
  // as "nil" and true as "true". An expression that raises yields "<error: ...>", which fails the
  // caller's comparison and shows the reason.
  std::string Str(const std::string& expr) {
    auto r = state_.DoString("return tostring(" + expr + ")", "=test");
    if (!r || r->empty()) return "<error: " + LastError() + ">";
    return std::get<std::string>((*r)[0]);
  }
  // Later entries overwrite earlier ones, so the newest error wins. With no error logged the
  // result is empty, which a test can use to show that nothing went wrong.
  std::string LastError() {
    std::string last;
    for (const auto& e : log_.sink().Entries())
      if (e.level == engine::LogLevel::Error) last = e.message;
    return last;
  }

  // Ticks frames until pred holds or the deadline passes; returns pred's final value.
  bool TickUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 60s) {
    // The steady clock keeps the deadline independent of changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the first tick, so one that already holds runs no frame at
    // all.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_.Tick(0.016);
      // The server's threads and the transfers need real time to make progress; the 0.016 s passed
      // to Tick is only the frame's simulated length.
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  bool LuaTrue(const std::string& expr) { return Str(expr) == "true"; }
  // This also holds when nothing has been sent yet, so requests must be handed to the managers
  // before waiting on it.
  bool AllDone() { return manager_->pendingCount() == 0 && wwwManager_->pendingCount() == 0; }

  fs::path MakePackage(const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::path path = dir_ / "game.apk";
    apphost_test::WriteZip(path.string(), entries);
    return path;
  }

  static LoopbackServer* server_;
  // Members are destroyed in reverse order: state_ goes first, then engine_, then system_, which
  // the engine's hook refers to, and the log capture last.
  engine::ScopedLogCapture log_;
  engine::WebRequestSystem system_;
  engine::Engine engine_;
  // The fixture does not delete the object or its components. Tests that destroy them look at
  // Instanse() and system_ afterwards and leave these pointers alone.
  engine::GameObject* gameManager_ = nullptr;
  WebRequestManager* manager_ = nullptr;
  WWWManager* wwwManager_ = nullptr;
  lua::State state_;
  int64_t baseRefs_ = 0;
  fs::path dir_;
};

LoopbackServer* WebRequestManagerTest::server_ = nullptr;

TEST_F(WebRequestManagerTest, InstanseFollowsTheComponent) {
  EXPECT_EQ(WebRequestManager::Instanse(), manager_);
  EXPECT_EQ(WWWManager::Instanse(), wwwManager_);
  EXPECT_EQ(Str("WebRequestManager.Instanse == AppFramework.WebRequestManager.Instanse"), "true");
  EXPECT_EQ(Str("WWWManager.Instanse ~= nil"), "true");
  // DestroyImmediate takes effect within the call, so the instances are checked without ticking a
  // frame.
  engine::Object::DestroyImmediate(manager_);
  engine::Object::DestroyImmediate(wwwManager_);
  EXPECT_EQ(WebRequestManager::Instanse(), nullptr);
  EXPECT_EQ(WWWManager::Instanse(), nullptr);
  EXPECT_EQ(Str("WebRequestManager.Instanse"), "nil");

  // Scripts can add the managers as components; the newest one is the instance.
  Run("local go = GameObject.New('Net')\n"
      "added = go:AddComponent(WebRequestManager)\n"
      "addedWWW = go:AddComponent(AppFramework.WWWManager)\n"
      "found = go:GetComponent(WebRequestManager)");
  EXPECT_EQ(Str("added == WebRequestManager.Instanse and found == added"), "true");
  EXPECT_EQ(Str("addedWWW == WWWManager.Instanse"), "true");
  EXPECT_NE(WebRequestManager::Instanse(), nullptr);
  EXPECT_EQ(Str("added.gameObject.name"), "Net");
}

struct RoundTrip {
  const char* name;
  const char* make;  // Lua expression building the request
  const char* method;
  // A std::string and not a C string, because some bodies contain a NUL byte that would cut a C
  // string short.
  std::string body;  // what the server echoed back; for multipart, a part it must contain
  // Compared exactly, except for multipart, where only the start is checked because the boundary
  // that follows is not fixed. An empty string skips the check.
  const char* contentType;
};

TEST_F(WebRequestManagerTest, RoundTripsReadTheOutcomeInsideTheCallback) {
  // The field table expects "name=a+b&score=10" from {score = 10, name = 'a b'}: keys in sorted
  // order, as Lua leaves table order open, and the space sent as a plus sign.
  const RoundTrip cases[] = {
      {"get with header", "WebRequest.Get(base .. '/hello')", "GET", "hello world", ""},
      {"post raw body", "WebRequest.Post(base .. '/echo', 'a=1&b=2')", "POST", "a=1&b=2",
       "application/x-www-form-urlencoded"},
      {"post body with type", "WebRequest.Post(base .. '/echo', '{\"k\":1}', 'application/json')",
       "POST", "{\"k\":1}", "application/json"},
      {"post field table", "WebRequest.Post(base .. '/echo', {score = 10, name = 'a b'})", "POST",
       "name=a+b&score=10", "application/x-www-form-urlencoded"},
      {"post multipart form",
       "(function() local f = WWWForm.New(); f:AddField('x', 'y')\n"
       "f:AddBinaryData('file', 'B\\0D', 'b.bin'); return WebRequest.Post(base .. '/echo', f) "
       "end)()",
       "POST", "file=B\0D(b.bin);"s, "multipart/form-data; boundary="},
      {"put bytes", "WebRequest.Put(base .. '/echo', 'raw\\0bytes')", "PUT", "raw\0bytes"s,
       "application/octet-stream"},
      {"delete", "WebRequest.Delete(base .. '/echo')", "DELETE", "", ""},
      {"head", "WebRequest.Head(base .. '/echo')", "HEAD", "", ""},
      {"custom method", "WebRequest.New(base .. '/echo', 'PATCH')", "PATCH", "", ""},
  };
  Run("results = {}");
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i + 1);
    Run("local req = " + std::string(cases[i].make) + "\nreq:SetRequestHeader('X-Token', 'tok" + n +
        "')\nreq.timeout = 5\nWebRequestManager.Instanse:Request(req, function(r)\n"
        "  results[" +
        n +
        "] = {code = r.responseCode, err = r.error, method = r.method,"
        "    result = r.result, body = r.downloadHandler.data, text = r.downloadHandler.text,"
        "    echoMethod = r:GetResponseHeader('X-Method'),"
        "    echoType = r:GetResponseHeader('X-Content-Type'),"
        "    token = r:GetResponseHeader('X-Echo-Token'), self = r}\n"
        "end)");
  }
  // No frame has run yet, so every request must still be pending; none may complete inside the
  // Request call.
  EXPECT_EQ(manager_->pendingCount(), std::size(cases));
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const RoundTrip& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string r = "results[" + std::to_string(i + 1) + "]";
    std::string method = c.method;
    EXPECT_EQ(Str(r + ".code"), "200");
    EXPECT_EQ(Str(r + ".err"), "nil");
    EXPECT_EQ(Str(r + ".result == WebRequest.Result.Success"), "true");
    EXPECT_EQ(Str(r + ".method"), method);
    // The one GET case goes to /hello, which returns the token but not the method. As the first
    // case it was sent with 'tok1'. The others go to /echo, which reports the method instead.
    if (method == "GET") {
      EXPECT_EQ(Str(r + ".token"), "tok1");
    } else {
      EXPECT_EQ(Str(r + ".echoMethod"), method);
    }
    // The echoed body holds both form parts, so each is searched for separately and their order
    // does not matter.
    if (std::string(c.contentType).rfind("multipart/", 0) == 0) {
      EXPECT_NE(Str(r + ".body").find(c.body), std::string::npos);
      EXPECT_NE(Str(r + ".body").find("x=y("), std::string::npos);
      EXPECT_EQ(Str(r + ".echoType").rfind(c.contentType, 0), 0u);
    } else {
      EXPECT_EQ(Str(r + ".body"), c.body);
      if (*c.contentType) {
        EXPECT_EQ(Str(r + ".echoType"), c.contentType);
      }
    }
    // The manager disposed of the request once the callback returned.
    EXPECT_EQ(Str(r + ".self:IsDisposed()"), "true");
  }
  // The results table still keeps every request through its self field, yet the count is back at
  // its start, so the callbacks' references were released and not merely left to the script.
  EXPECT_EQ(state_.LiveReferenceCount(), baseRefs_);
}

// An HTTP error carries a status and a body, while a refused connection, an unknown scheme and a
// timeout give code 0 and a network error. For the timeout, the server would answer after 3000 ms
// but the request gives up after 1 second.
TEST_F(WebRequestManagerTest, FailuresStillReachTheCallbackWithTheirOutcome) {
  Run("out = {}\n"
      "local function send(key, req)\n"
      "  WebRequestManager.Instanse:Request(req, function(r)\n"
      "    out[key] = {code = r.responseCode, err = r.error, net = r.isNetworkError,"
      "      http = r.isHttpError, text = r.downloadHandler.text}\n"
      "  end)\n"
      "end\n"
      "send('status', WebRequest.Get(base .. '/status/404'))\n"
      "send('refused', WebRequest.Get('http://127.0.0.1:" +
      std::to_string(ClosedPort()) +
      "/x'))\n"
      "send('scheme', WebRequest.Get('gopher://127.0.0.1/x'))\n"
      "local slow = WebRequest.Get(base .. '/delay/1/3000'); slow.timeout = 1\n"
      "send('timeout', slow)\n");
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  EXPECT_EQ(Str("out.status.code"), "404");
  EXPECT_EQ(Str("out.status.http"), "true");
  EXPECT_EQ(Str("out.status.err"), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Str("out.status.text"), "status body");
  for (const char* key : {"refused", "scheme", "timeout"}) {
    SCOPED_TRACE(key);
    std::string r = std::string("out.") + key;
    EXPECT_EQ(Str(r + ".code"), "0");
    EXPECT_EQ(Str(r + ".net"), "true");
    EXPECT_EQ(Str("type(" + r + ".err)"), "string");
  }
}

TEST_F(WebRequestManagerTest, CallbacksRunInOrderOfCompletion) {
  // All eight are in flight at once; the server answers them in an order unrelated to the order
  // of sending, and each callback must come as its own request completes.
  Run("order = {}; kept = {}\n"
      "for i = 1, 8 do\n"
      "  WebRequestManager.Instanse:Request(WebRequest.Get(base .. '/gate/' .. (100 + i)),\n"
      "    function(r) order[#order + 1] = r.downloadHandler.text; kept[#kept + 1] = r end)\n"
      "end");
  EXPECT_EQ(manager_->pendingCount(), 8u);
  // Waiting for all eight at their gates proves that they are in flight together; otherwise the
  // order of arrival could decide the outcome.
  ASSERT_TRUE(TickUntil([&] { return Server().waitingAtGates() == 8; }));
  const int answers[] = {105, 108, 101, 107, 102, 106, 103, 104};
  std::string expected;
  int n = 0;
  for (int gate : answers) {
    // One gate is opened at a time and its callback awaited before the next. Two answers in flight
    // together could finish in the same poll, and their order would then be a matter of chance.
    Server().OpenGate(gate);
    ++n;
    ASSERT_TRUE(TickUntil([&] { return Str("#order") == std::to_string(n); })) << gate;
    expected += (expected.empty() ? "" : ",") + std::to_string(gate);
  }
  EXPECT_EQ(Str("table.concat(order, ',')"), expected);
  // The last callback has run by now, but disposal follows the callback, so the managers must be
  // idle before IsDisposed() is checked.
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  Run("for _, r in ipairs(kept) do assert(r:IsDisposed()) end");
  EXPECT_EQ(state_.LiveReferenceCount(), baseRefs_);
}

// Covers the three ways to give no callback: an empty lua::Function from C++, an omitted argument
// and an explicit nil.
TEST_F(WebRequestManagerTest, NoCallbackStillSendsAndDisposes) {
  int before = Server().hits();
  auto fromHost = engine::WebRequest::Get(Server().Url("/hello"));
  manager_->Request(fromHost, lua::Function());
  Run("a = WebRequest.Get(base .. '/hello'); WebRequestManager.Instanse:Request(a)\n"
      "b = WebRequest.Get(base .. '/hello'); WebRequestManager.Instanse:Request(b, nil)");
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  EXPECT_EQ(Server().hits() - before, 3);
  EXPECT_TRUE(fromHost->IsDisposed());
  EXPECT_EQ(Str("a:IsDisposed() and b:IsDisposed()"), "true");
}

TEST_F(WebRequestManagerTest, CallbackOfAClosedStateIsSkippedAndTheRequestDisposed) {
  lua::State other;
  other.OpenLibs();
  lua::RegisterEngineTypes(other);
  RegisterServicesTypes(other);
  other.Start();
  auto fn = other.DoString("return function(r) error('must not run') end");
  ASSERT_TRUE(fn && fn->size() == 1);
  // The function handle is copied out while its state is alive and deliberately outlives it, which
  // leaves the manager with a callback that can no longer be called.
  lua::Function callback = std::get<lua::Function>((*fn)[0]);
  other.Dispose();
  ASSERT_FALSE(callback.IsAlive());

  auto request = engine::WebRequest::Get(Server().Url("/hello"));
  manager_->Request(request, callback);
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  EXPECT_TRUE(request->IsDisposed());
  // The callback would raise if it ran, so an empty error log shows that it was skipped and that
  // skipping it logged no error.
  EXPECT_EQ(LastError(), "");
}

TEST_F(WebRequestManagerTest, DestroyingTheManagersAbandonsRequestsInFlight) {
  int hangsBefore = Server().hangs();
  Run("called = 0\n"
      "for i = 1, 3 do\n"
      "  WebRequestManager.Instanse:Request(WebRequest.Get(base .. '/hang'),"
      "    function() called = called + 1 end)\n"
      "end\n"
      "WWWManager.Instanse:WWWRequest(WWW.New(base .. '/hang'), function() called = called + 1 "
      "end)");
  std::weak_ptr<engine::WebRequest> hostRequest;
  {
    // The request is moved into the manager and only a weak pointer stays here, so its expiry
    // later proves that nothing on the host side still owns it.
    auto request = engine::WebRequest::Get(Server().Url("/hang"));
    hostRequest = request;
    manager_->Request(std::move(request), lua::Function());
  }
  // The server holds all of them, so they are really in flight.
  ASSERT_TRUE(TickUntil([&] { return Server().hangs() - hangsBefore == 5; }));
  EXPECT_EQ(system_.inFlightCount(), 5u);
  EXPECT_GT(state_.LiveReferenceCount(), baseRefs_);

  engine::Object::Destroy(gameManager_);
  // Destroy is deferred, unlike DestroyImmediate, so one frame must run before the managers are
  // gone.
  engine_.Tick(0.016);
  EXPECT_EQ(WebRequestManager::Instanse(), nullptr);
  EXPECT_EQ(WWWManager::Instanse(), nullptr);
  // Transfers stopped, frames and their references gone, nothing called back.
  EXPECT_EQ(system_.inFlightCount(), 0u);
  EXPECT_TRUE(hostRequest.expired());
  EXPECT_EQ(state_.LiveReferenceCount(), baseRefs_);
  // A few more frames give a stray completion the chance to call back before the counter is read.
  for (int i = 0; i < 5; ++i) engine_.Tick(0.016);
  EXPECT_EQ(Str("called"), "0");
}

TEST_F(WebRequestManagerTest, ReadingARequestAfterItsCallbackRaisesAClearError) {
  Run("WebRequestManager.Instanse:Request(WebRequest.Get(base .. '/hello'), function(r)\n"
      "  kept = r; handler = r.downloadHandler; inside = r.downloadHandler.text end)\n"
      "WWWManager.Instanse:WWWRequest(WWW.New(base .. '/hello'), function(w)\n"
      "  keptWWW = w; insideWWW = w.text end)");
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  EXPECT_EQ(Str("inside"), "hello world");
  EXPECT_EQ(Str("insideWWW"), "hello world");
  // Strings copied inside the callbacks stay readable, but the objects do not. The download
  // handler fails too, since it depends on its request, and so does sending a disposed request
  // again.
  const std::pair<const char*, const char*> reads[] = {
      {"return kept.responseCode", "WebRequest has been disposed"},
      {"return kept.error", "WebRequest has been disposed"},
      {"return kept.url", "WebRequest has been disposed"},
      {"return kept:GetResponseHeader('Content-Type')", "WebRequest has been disposed"},
      {"return kept.downloadHandler", "WebRequest has been disposed"},
      {"return handler.text", "WebRequest has been disposed"},
      {"kept.timeout = 3", "WebRequest has been disposed"},
      {"return keptWWW.text", "WWW has been disposed"},
      {"return keptWWW.bytes", "WWW has been disposed"},
      {"WebRequestManager.Instanse:Request(kept, nil)", "WebRequest has been disposed"},
  };
  for (const auto& [code, message] : reads) {
    SCOPED_TRACE(code);
    EXPECT_NE(RunFails(code).find(message), std::string::npos) << LastError();
  }
  EXPECT_EQ(Str("kept:IsDisposed()"), "true");
}

TEST_F(WebRequestManagerTest, ScriptMisuseRaisesLuaErrors) {
  // An empty message matches any error text, so that case checks only that the call raises.
  const std::pair<const char*, const char*> cases[] = {
      {"WebRequestManager.Instanse:Request(nil, nil)", "request is nil"},
      {"WWWManager.Instanse:WWWRequest(nil)", "www is nil"},
      {"local r = WebRequest.Get(base .. '/hello'); WebRequestManager.Instanse:Request(r)\n"
       "WebRequestManager.Instanse:Request(r)",
       "already been sent"},
      {"WebRequest.Get(base):SetRequestHeader('', 'x')", ""},
      {"WebRequest.Post(base, {{}})", "form fields must be strings or numbers"},
  };
  for (const auto& [code, message] : cases) {
    SCOPED_TRACE(code);
    EXPECT_NE(RunFails(code).find(message), std::string::npos) << LastError();
  }
  // In the double send the first Request succeeds and only the second raises, so a real transfer
  // still has to finish.
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
}

TEST_F(WebRequestManagerTest, ALuaErrorInTheCallbackIsLoggedAndDisposalGoesOn) {
  // The second request answers about 100 ms later, so its callback shows that the manager carries
  // on after the first one raised.
  Run("WebRequestManager.Instanse:Request(WebRequest.Get(base .. '/hello'), function(r)\n"
      "  kept = r; error('boom in callback') end)\n"
      "WebRequestManager.Instanse:Request(WebRequest.Get(base .. '/delay/2/100'),"
      "  function(r) second = r.downloadHandler.text end)");
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "boom in callback"));
  EXPECT_EQ(Str("kept:IsDisposed()"), "true");
  EXPECT_EQ(Str("second"), "2");
  EXPECT_EQ(state_.LiveReferenceCount(), baseRefs_);
}

TEST_F(WebRequestManagerTest, FileAndPackageUrlsThroughTheManagers) {
  { std::ofstream(dir_ / "local.txt", std::ios::binary) << "on disk"; }
  fs::path package = MakePackage({{"assets/config/config.json", "{\"v\":2}"}});
  // The part after "!/" is the path inside the archive: adding config/config.json to this prefix
  // names the entry assets/config/config.json written above.
  std::string jar = "jar:file://" + package.string() + "!/assets/";
  struct Case {
    const char* name;
    std::string url;
    const char* code;
    const char* text;  // nullptr: an error is expected
  };
  // Missing files and missing entries report 404 like a web server would, though no server takes
  // part.
  const Case cases[] = {
      {"file", "file://" + (dir_ / "local.txt").string(), "200", "on disk"},
      {"missing file", "file://" + (dir_ / "nope.txt").string(), "404", nullptr},
      {"package entry", jar + "config/config.json", "200", "{\"v\":2}"},
      {"missing entry", jar + "config/absent.json", "404", nullptr},
  };
  Run("got = {}; gotWWW = {}");
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i + 1);
    Run("WebRequestManager.Instanse:Request(WebRequest.Get('" + cases[i].url +
        "'), function(r)\n  got[" + n +
        "] = {code = r.responseCode, err = r.error, text = r.downloadHandler.text} end)\n"
        "WWWManager.Instanse:WWWRequest(WWW.New('" +
        cases[i].url + "'), function(w)\n  gotWWW[" + n +
        "] = {err = w.error, text = w.text} end)");
  }
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string n = std::to_string(i + 1);
    EXPECT_EQ(Str("got[" + n + "].code"), c.code);
    if (c.text) {
      EXPECT_EQ(Str("got[" + n + "].err"), "nil");
      EXPECT_EQ(Str("got[" + n + "].text"), c.text);
      EXPECT_EQ(Str("gotWWW[" + n + "].text"), c.text);
    } else {
      EXPECT_EQ(Str("type(got[" + n + "].err)"), "string");
      EXPECT_EQ(Str("type(gotWWW[" + n + "].err)"), "string");
    }
  }
}

TEST_F(WebRequestManagerTest, WWWPostsAFormAndAFinishedDownloadAnswersInALaterFrame) {
  Run("local f = WWWForm.New(); f:AddField('k', 'v w')\n"
      "WWWManager.Instanse:WWWRequest(WWW.New(base .. '/echo', f), function(w)\n"
      "  posted = w.text; code = w.responseCode end)");
  ASSERT_TRUE(TickUntil([&] { return AllDone(); }));
  EXPECT_EQ(Str("posted"), "k=v+w");
  EXPECT_EQ(Str("code"), "200");

  // A download that already finished is handed back in a later frame, never inside the call.
  auto www = engine::WWW::Create(Server().Url("/hello"), &system_);
  // The download must be finished before it is handed over, so that the manager has nothing left
  // to wait for and could answer at once.
  ASSERT_TRUE(TickUntil([&] { return www->isDone(); }));
  Run("finished = nil; function onFinished(w) finished = w.text end");
  wwwManager_->WWWRequest(www, state_.GetFunction("onFinished"));
  // Read before any tick: a callback made inside WWWRequest would already have set the value. A
  // single frame must then deliver it.
  EXPECT_EQ(Str("finished"), "nil");
  engine_.Tick(0.016);
  EXPECT_EQ(Str("finished"), "hello world");
  EXPECT_TRUE(www->IsDisposed());
}

}  // namespace
}  // namespace AppFramework
