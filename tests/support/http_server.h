// A loopback HTTP server for tests that talk to a real server they start themselves: each suite
// registers its routes on routes(), then calls Start().
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace apphost_test {

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(int threads) {
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  }
  ~LoopbackHttpServer() { Stop(); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  httplib::Server& routes() { return server_; }

  // Listens on 127.0.0.1 at a free port, on a thread of its own; returns once it answers.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace apphost_test
