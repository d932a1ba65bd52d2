#include "platform/engine/base/worker_pool.h"

#include <string>

#include "platform/engine/base/profiler.h"

namespace engine {

WorkerPool::WorkerPool(size_t threadCount) : shared_(std::make_shared<Shared>()) {
  if (threadCount == 0) threadCount = 1;
  threads_.reserve(threadCount);
  for (size_t i = 0; i < threadCount; ++i) threads_.emplace_back(&WorkerPool::Run, shared_, i);
}

WorkerPool::~WorkerPool() {
  Stop();
}

void WorkerPool::Stop(std::chrono::milliseconds grace) {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->queue.clear();
  shared_->wake.notify_all();
  shared_->idle.wait_for(lock, grace, [this] { return shared_->busy == 0; });
  bool stuck = shared_->busy > 0;
  lock.unlock();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    // With none busy every thread is on its way out; otherwise the stuck ones cannot be told
    // apart, so none is waited for.
    if (stuck)
      t.detach();
    else
      t.join();
  }
}

void WorkerPool::Submit(Job job) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->queue.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

void WorkerPool::Run(std::shared_ptr<Shared> shared, size_t index) {
  // The pool serves the web request system: file and jar reads.
  Profiler::SetThreadName("Web reader " + std::to_string(index + 1));
  for (;;) {
    Job job;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
      if (shared->stopping) return;
      job = std::move(shared->queue.front());
      shared->queue.pop_front();
      ++shared->busy;
    }
    try {
      job(index);
    } catch (...) {
      // Jobs report their own failures; one that escapes must not take the process down.
    }
    job = nullptr;  // what the job captured goes before the pool may be gone
    std::lock_guard lock(shared->mutex);
    --shared->busy;
    shared->idle.notify_all();
  }
}

}  // namespace engine
