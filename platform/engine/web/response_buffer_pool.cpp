/*
 * Recycles string storage through a mutex-guarded queue: Give appends at the back, Take removes
 * from the front, and bytes_ follows the total capacity held.
 */
#include "platform/engine/web/response_buffer_pool.h"

#include <utility>

namespace engine {

void ResponseBufferPool::Give(std::string& buffer) {
  size_t capacity = buffer.capacity();
  if (capacity < kMinBytes) return;
  buffer.clear();
  std::lock_guard lock(mutex_);
  const size_t kept = bytes_.load(std::memory_order_relaxed);
  if (kept + capacity > kMaxBytes) return;
  spare_.push_back(std::move(buffer));
  // A moved-from string has an unspecified value; this makes it surely empty.
  buffer = std::string();
  bytes_.store(kept + capacity, std::memory_order_relaxed);
}

bool ResponseBufferPool::Take(size_t size, std::string* out) {
  std::string spare;
  {
    std::lock_guard lock(mutex_);
    if (spare_.empty() || spare_.front().capacity() < size) return false;
    spare = std::move(spare_.front());
    spare_.pop_front();
    bytes_.store(bytes_.load(std::memory_order_relaxed) - spare.capacity(),
                 std::memory_order_relaxed);
  }
  *out = std::move(spare);
  return true;
}

void ResponseBufferPool::Clear() {
  // Declared outside the lock's scope, so the buffers are freed after the mutex is released.
  std::deque<std::string> spare;
  {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return;
    spare.swap(spare_);
    bytes_.store(0, std::memory_order_relaxed);
  }
}

}  // namespace engine
