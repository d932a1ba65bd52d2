// 2,000 GETs of 64 KB from a loopback server with 32 in flight: through WebRequest and
// WebRequestSystem::Poll() called in a tight loop (frames running unthrottled), against a bare
// libcurl multi loop fetching the same URLs in the same run. Prints the ratio of the two times
// and, as info lines, requests per second and the time Poll() costs per request in flight.
#include <curl/curl.h>
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/web_request.h"
#include "platform/engine/web_request_system.h"

namespace {

constexpr int kRequests = 2000;
constexpr int kInFlight = 32;
constexpr size_t kBodySize = 64 * 1024;

using Clock = std::chrono::steady_clock;

class Server {
 public:
  Server() : body_(kBodySize, 'x') {
    for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>('a' + i % 26);
    server_.new_task_queue = [] { return new httplib::ThreadPool(kInFlight * 2); };
    server_.set_keep_alive_max_count(100000);
    server_.Get(R"(/data/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/data/" + std::to_string(i);
  }

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

Server& TheServer() {
  static Server server;
  return server;
}

struct Figures {
  double bestSeconds = 1e30;
  double pollNanos = 0;      // time inside Poll() in the best run
  double inFlightPolls = 0;  // sum over polls of requests in flight
  long polls = 0;
};
Figures gEngine, gRaw;

void BM_WebRequestSystem(benchmark::State& state) {
  Server& server = TheServer();
  for (auto _ : state) {
    engine::WebRequestSystem system;
    std::vector<engine::WebRequestPtr> inFlight;
    int next = 0, done = 0;
    double pollNanos = 0, inFlightPolls = 0;
    long polls = 0;
    auto start = Clock::now();
    while (done < kRequests) {
      while (next < kRequests && static_cast<int>(inFlight.size()) < kInFlight) {
        auto request = engine::WebRequest::Get(server.Url(next++));
        request->SendWebRequest(system);
        inFlight.push_back(std::move(request));
      }
      auto t0 = Clock::now();
      system.Poll();
      pollNanos += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      inFlightPolls += static_cast<double>(inFlight.size());
      ++polls;
      for (size_t i = 0; i < inFlight.size();) {
        if (!inFlight[i]->isDone()) {
          ++i;
          continue;
        }
        if (inFlight[i]->result() != engine::WebRequestResult::Success ||
            inFlight[i]->bytes().size() != kBodySize) {
          state.SkipWithError(("request failed: " + inFlight[i]->error()).c_str());
          return;
        }
        inFlight[i]->Dispose();
        inFlight[i] = std::move(inFlight.back());
        inFlight.pop_back();
        ++done;
      }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < gEngine.bestSeconds) {
      gEngine = {seconds, pollNanos, inFlightPolls, polls};
    }
  }
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_RawCurlMulti(benchmark::State& state) {
  Server& server = TheServer();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    struct Transfer {
      CURL* easy;
      std::string body;
    };
    std::deque<Transfer> transfers;  // stable addresses
    int next = 0, done = 0, running = 0;
    auto start = Clock::now();
    auto add = [&] {
      transfers.push_back({curl_easy_init(), {}});
      Transfer& t = transfers.back();
      std::string url = server.Url(next++);
      curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(t.easy, CURLOPT_PROXY, "");
      curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &AppendBody);
      curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t.body);
      curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
      curl_multi_add_handle(multi, t.easy);
    };
    int active = 0;
    while (done < kRequests) {
      while (next < kRequests && active < kInFlight) {
        add();
        ++active;
      }
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (msg->data.result != CURLE_OK || t->body.size() != kBodySize) {
          state.SkipWithError("raw transfer failed");
          return;
        }
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        std::string().swap(t->body);
        --active;
        ++done;
      }
      curl_multi_wait(multi, nullptr, 0, 1, nullptr);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_multi_cleanup(multi);
    if (seconds < gRaw.bestSeconds) gRaw.bestSeconds = seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheServer();
  // Rounds alternate the two sides so both see the same machine load; the best round counts.
  for (int round = 1; round <= 3; ++round) {
    std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_RawCurlMulti" + suffix).c_str(), BM_RawCurlMulti)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_WebRequestSystem" + suffix).c_str(), BM_WebRequestSystem)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gEngine.bestSeconds >= 1e29 || gRaw.bestSeconds >= 1e29) {
    std::fprintf(stderr, "a side did not complete\n");
    return 1;
  }
  std::printf("info web_requests_2k engine %.0f req/s, raw curl multi %.0f req/s\n",
              kRequests / gEngine.bestSeconds, kRequests / gRaw.bestSeconds);
  std::printf("info web_requests_2k %ld polls, %.0f ns per poll, %.0f ns per request in flight\n",
              gEngine.polls, gEngine.pollNanos / static_cast<double>(gEngine.polls),
              gEngine.pollNanos / gEngine.inFlightPolls);
  std::printf("ratio web_requests_2k %.3f 1.3\n", gEngine.bestSeconds / gRaw.bestSeconds);
  return 0;
}
