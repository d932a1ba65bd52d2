// A small fixed set of worker threads that run queued jobs in order of submission.
//
// Used for blocking work the frame loop must not wait on (local file and package reads, image
// decoding). Jobs must not touch main-thread state; they hand their results back through their
// own synchronised channel. The destructor drops jobs that have not started and joins the threads
// after the running ones finish.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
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
  // Drops the jobs not yet started and joins the threads once the running ones have finished.
  // Later submissions are ignored. Idempotent; the destructor calls it.
  void Stop();
  size_t threadCount() const { return threads_.size(); }

 private:
  void Run(size_t index);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace engine
