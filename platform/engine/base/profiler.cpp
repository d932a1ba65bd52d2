#include "platform/engine/base/profiler.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace engine {

std::atomic<bool> Profiler::enabled_{false};
thread_local const Object* Profiler::context_ = nullptr;

std::string_view ProfileCategoryName(ProfileCategory category) {
  switch (category) {
    case ProfileCategory::Engine:
      return "engine";
    case ProfileCategory::Lua:
      return "lua";
    case ProfileCategory::Script:
      return "script";
    case ProfileCategory::Asset:
      return "asset";
    case ProfileCategory::Network:
      return "network";
    case ProfileCategory::Sdk:
      return "sdk";
    case ProfileCategory::Gc:
      return "gc";
    case ProfileCategory::Counter:
      return "counter";
  }
  return "engine";
}

namespace {

// One thread's ring: the thread writes at head, the consumer reads from tail.
struct ThreadRing {
  static constexpr size_t kCapacity = size_t{1} << 16;
  // Made at the first event: a thread that only names itself costs no buffer. Published to the
  // consumer by the release of head.
  std::unique_ptr<ProfileEvent[]> events;
  std::atomic<size_t> head{0};
  std::atomic<size_t> tail{0};
  std::atomic<bool> exited{false};
  uint32_t tid = 0;
  std::mutex nameMutex;
  std::string name;
  // Producer only: scopes whose begin was dropped, so their ends (and everything inside) go too.
  int droppedDepth = 0;
  int openDepth = 0;    // recorded begins whose ends are still to come
  size_t seenTail = 0;  // the consumer's tail as last read (never ahead of the real one)

  void Push(ProfileEvent::Kind kind, uint32_t nameId, double value);
};

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<ThreadRing>> rings;
  std::atomic<uint64_t> dropped{0};

  std::mutex namesMutex;
  std::vector<Profiler::NameInfo> names{Profiler::NameInfo{}};  // id 0 is no name
  std::unordered_map<std::string, uint32_t> ids;                // category byte + name
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // threads may record during static teardown
  return *registry;
}

struct RingHolder {
  std::shared_ptr<ThreadRing> ring;
  ~RingHolder() {
    if (ring) ring->exited.store(true, std::memory_order_release);
  }
};

ThreadRing& MyRing() {
  thread_local RingHolder holder;
  if (!holder.ring) [[unlikely]] {
    holder.ring = std::make_shared<ThreadRing>();
    holder.ring->tid = static_cast<uint32_t>(::syscall(SYS_gettid));
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.rings.push_back(holder.ring);
  }
  return *holder.ring;
}

void ThreadRing::Push(ProfileEvent::Kind kind, uint32_t nameId, double value) {
  using Kind = ProfileEvent::Kind;
  if (kind == Kind::End) {
    if (droppedDepth > 0) {
      --droppedDepth;
      TheRegistry().dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    --openDepth;  // its room was kept by its begin
  } else {
    if (droppedDepth > 0) {
      if (kind == Kind::Begin) ++droppedDepth;
      TheRegistry().dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    // Room stays for the ends of every open scope (and of this one), so no begin is ever
    // recorded without its end.
    // The consumer's tail is read again only when the copy seen last says the ring is full: it
    // sits on a line the consumer writes, and reading it on every event costs a cache miss.
    const size_t reserve = static_cast<size_t>(openDepth) + (kind == Kind::Begin ? 2 : 1);
    const size_t h0 = head.load(std::memory_order_relaxed);
    if (h0 - seenTail + reserve > kCapacity) seenTail = tail.load(std::memory_order_acquire);
    if (h0 - seenTail + reserve > kCapacity) {
      if (kind == Kind::Begin) droppedDepth = 1;
      TheRegistry().dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (kind == Kind::Begin) ++openDepth;
  }
  if (!events) [[unlikely]]
    events.reset(new ProfileEvent[kCapacity]);
  const size_t h = head.load(std::memory_order_relaxed);
  ProfileEvent& e = events[h & (kCapacity - 1)];
  e.ns = Profiler::Now();
  e.name = nameId;
  e.kind = kind;
  e.value = value;
  head.store(h + 1, std::memory_order_release);
}

}  // namespace

uint64_t ProfileSpan::NextKey() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void Profiler::SetEnabled(bool on) {
  enabled_.store(on, std::memory_order_relaxed);
}

uint64_t Profiler::Now() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t Profiler::Intern(std::string_view name, ProfileCategory category) {
  Registry& r = TheRegistry();
  std::string key;
  key.reserve(name.size() + 1);
  key.push_back(static_cast<char>(category));
  key.append(name);
  std::lock_guard lock(r.namesMutex);
  auto [it, added] = r.ids.try_emplace(std::move(key), static_cast<uint32_t>(r.names.size()));
  if (added) r.names.push_back({std::string(name), category});
  return it->second;
}

Profiler::NameInfo Profiler::Name(uint32_t id) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.namesMutex);
  return id < r.names.size() ? r.names[id] : NameInfo{};
}

void Profiler::Begin(uint32_t name) {
  MyRing().Push(ProfileEvent::Kind::Begin, name, 0);
}

void Profiler::End() {
  MyRing().Push(ProfileEvent::Kind::End, 0, 0);
}

void Profiler::Instant(uint32_t name) {
  MyRing().Push(ProfileEvent::Kind::Instant, name, 0);
}

void Profiler::Counter(uint32_t name, double value) {
  MyRing().Push(ProfileEvent::Kind::Counter, name, value);
}

void Profiler::AsyncBegin(uint32_t name, uint64_t key) {
  MyRing().Push(ProfileEvent::Kind::AsyncBegin, name, static_cast<double>(key));
}

void Profiler::AsyncEnd(uint32_t name, uint64_t key) {
  MyRing().Push(ProfileEvent::Kind::AsyncEnd, name, static_cast<double>(key));
}

void Profiler::SetThreadName(std::string_view name) {
  ThreadRing& ring = MyRing();
  std::lock_guard lock(ring.nameMutex);
  ring.name.assign(name);
}

void Profiler::Drain(std::vector<ThreadEvents>& out) {
  Registry& r = TheRegistry();
  std::vector<std::shared_ptr<ThreadRing>> rings;
  {
    std::lock_guard lock(r.mutex);
    rings = r.rings;
    // A thread that has ended and whose events were all taken leaves the registry.
    std::erase_if(r.rings, [](const std::shared_ptr<ThreadRing>& ring) {
      return ring->exited.load(std::memory_order_acquire) &&
             ring->tail.load(std::memory_order_relaxed) ==
                 ring->head.load(std::memory_order_acquire);
    });
  }
  for (const auto& ring : rings) {
    const bool exited = ring->exited.load(std::memory_order_acquire);
    const size_t h = ring->head.load(std::memory_order_acquire);
    size_t t = ring->tail.load(std::memory_order_relaxed);
    ThreadEvents* entry = nullptr;
    for (ThreadEvents& e : out)
      if (e.tid == ring->tid) entry = &e;
    if (!entry) {
      entry = &out.emplace_back();
      entry->tid = ring->tid;
    }
    {
      std::lock_guard lock(ring->nameMutex);
      entry->threadName = ring->name;
    }
    entry->exited = exited;
    for (; t != h; ++t) entry->events.push_back(ring->events[t & (ThreadRing::kCapacity - 1)]);
    ring->tail.store(t, std::memory_order_release);
  }
}

uint64_t Profiler::DroppedEvents() {
  return TheRegistry().dropped.load(std::memory_order_relaxed);
}

}  // namespace engine
