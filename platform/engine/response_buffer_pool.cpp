/*
 * Recycles large string buffers under a mutex. bytes_ is the sum of the spares' capacities, which
 * Give keeps within kMaxBytes; a refused buffer stays unchanged with its caller.
 */
#include "platform/engine/response_buffer_pool.h"

#include <utility>

namespace engine {

void ResponseBufferPool::Give(std::string& buffer) {
  size_t capacity = buffer.capacity();
  if (capacity < kMinBytes) return;
  std::lock_guard lock(mutex_);
  if (bytes_ + capacity > kMaxBytes) return;
  buffer.clear();
  spare_.push_back(std::move(buffer));
  buffer = std::string();
  bytes_ += capacity;
}

bool ResponseBufferPool::Take(size_t size, std::string* out) {
  std::string spare;
  {
    std::lock_guard lock(mutex_);
    if (spare_.empty() || spare_.front().capacity() < size) return false;
    spare = std::move(spare_.front());
    spare_.pop_front();
    bytes_ -= spare.capacity();
  }
  *out = std::move(spare);
  return true;
}

void ResponseBufferPool::Clear() {
  std::deque<std::string> spare;
  {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return;
    // Swapped into a local declared outside the lock's scope, so the memory is freed after the
    // mutex is released.
    spare.swap(spare_);
    bytes_ = 0;
  }
}

}  // namespace engine
