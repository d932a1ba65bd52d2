/*
 * Submitters and workers meet at one queue guarded by mutex_, and wake_ signals new work or
 * shutdown.
 */
#include "platform/engine/worker_pool.h"

namespace engine {

WorkerPool::WorkerPool(size_t threadCount) {
  // With no threads, submitted jobs would never run.
  if (threadCount == 0) threadCount = 1;
  threads_.reserve(threadCount);
  for (size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this, i] { Run(i); });
}

WorkerPool::~WorkerPool() {
  Stop();
}

void WorkerPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::Submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::Run(size_t index) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the lock released, so other workers can take jobs and a job can itself call
    // Submit. An exception leaving the job would end the process.
    job(index);
  }
}

}  // namespace engine
