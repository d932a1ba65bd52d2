// A small fixed set of worker threads that run queued jobs in order of submission.
//
// Used for blocking work the frame loop must not wait on (local file and package reads, image
// decoding). Jobs must not touch main-thread state; they hand their results back through their
// own synchronised channel, which they keep alive themselves (see Stop). A job that throws is
// contained: the exception ends that job, never the thread or the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class WorkerPool {
 public:
  // The job receives the index of the worker running it (0 .. threadCount-1), so jobs can keep
  // per-worker state such as open archive handles.
  using Job = std::function<void(size_t workerIndex)>;

  explicit WorkerPool(size_t threadCount);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(Job job);
  // Drops the jobs not yet started and joins the threads whose running job finishes within
  // `grace`. A thread still inside a job after that (a read that never returns) is left to end
  // on its own: it holds only the pool's shared queue and what its job captured. Later
  // submissions are ignored. Idempotent; the destructor calls it.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));
  size_t threadCount() const { return threads_.size(); }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;  // a worker finished a job or exited
    std::deque<Job> queue;
    bool stopping = false;
    size_t busy = 0;
  };
  static void Run(std::shared_ptr<Shared> shared, size_t index);

  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace engine
