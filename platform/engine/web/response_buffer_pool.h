// Response buffers that finished requests no longer need, kept for later transfers of the web
// request system that filled them. The network thread fills them instead of asking the allocator
// for fresh memory, and the main thread stops freeing, a frame's worth at a time, memory the
// network thread allocated while that thread is allocating more: such bursts held up every
// transfer under way. Bounded; the system empties it once it has had no transfer running for a
// few seconds, so a burst of requests that follows another soon fills memory already in use
// rather than memory the allocator gave back and must fault in again. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace engine {

class ResponseBufferPool {
 public:
  // Keeps `buffer`'s memory (leaving `buffer` empty) while under the bounds; otherwise leaves
  // it as it is.
  void Give(std::string& buffer);
  // Moves into `out` a spare buffer with room for `size` bytes, emptied; false when none has.
  bool Take(size_t size, std::string* out);
  void Clear();
  // Without the lock: whether anything was kept as of a moment ago.
  bool HasSpare() const { return bytes_.load(std::memory_order_relaxed) != 0; }

 private:
  static constexpr size_t kMinBytes = 4096;  // smaller ones are cheap to allocate
  static constexpr size_t kMaxBytes = 32u << 20;
  std::mutex mutex_;
  // Taken oldest first: a buffer just given was just read on the main thread, and filling it
  // on the network thread at once takes its memory back from that core's caches.
  std::deque<std::string> spare_;
  std::atomic<size_t> bytes_{0};  // written under the lock
};

}  // namespace engine
