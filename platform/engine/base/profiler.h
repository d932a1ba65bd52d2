// Scoped timing that stays compiled in: APPHOST_PROFILE_SCOPE("Render") records a begin and an
// end on the calling thread's ring buffer while profiling is on; while it is off a scope costs
// one relaxed load and a branch. A consumer (ProfileSession) drains the rings from its own thread.
//
// Names are interned once into small ids with a category (the trace's "cat", and what --stats
// groups by). Events of one thread nest: every recorded begin has its end on the same thread,
// and a ring that fills up drops whole scopes (a begin and everything up to its end), never one
// half of a pair.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class ProfileCategory : uint8_t {
  Engine,   // frame phases, render, physics
  Lua,      // calls from the host into Lua
  Script,   // the game's own samples (Profiler.BeginSample)
  Asset,    // bundle, asset and scene loads, installer steps
  Network,  // the network thread's transfers
  Sdk,      // the SDK threads' events
  Gc,       // Lua garbage collection
  Counter,  // per-frame counters
};
std::string_view ProfileCategoryName(ProfileCategory category);

struct ProfileEvent {
  enum class Kind : uint8_t { Begin, End, Instant, Counter, AsyncBegin, AsyncEnd };
  uint64_t ns = 0;  // Profiler::Now()
  uint32_t name = 0;
  Kind kind = Kind::Begin;
  double value = 0;  // the counter's value, or the async span's key
};

// A build with APPHOST_PROFILE_SCOPES_OFF has no scopes at all (Enabled() is constant false and
// every scope folds away): the baseline the overhead benchmark measures the scopes against.
#ifdef APPHOST_PROFILE_SCOPES_OFF
inline constexpr bool kProfileScopes = false;
#else
inline constexpr bool kProfileScopes = true;
#endif

class Profiler {
 public:
  static bool Enabled() { return kProfileScopes && enabled_.load(std::memory_order_relaxed); }
  // Scopes that begin from now on are recorded (or, off, are not); scopes already open keep
  // what they started with, so their ends still match.
  static void SetEnabled(bool on);

  // The id of a name (never 0), the same for the same name and category. Any thread.
  static uint32_t Intern(std::string_view name, ProfileCategory category = ProfileCategory::Engine);
  struct NameInfo {
    std::string name;
    ProfileCategory category = ProfileCategory::Engine;
  };
  static NameInfo Name(uint32_t id);

  // Recording on the calling thread; callers check Enabled() first (the macros do).
  static void Begin(uint32_t name);
  static void End();
  static void Instant(uint32_t name);
  static void Counter(uint32_t name, double value);
  // A span that starts and ends at different times on one thread, and may overlap others
  // (a transfer); key tells overlapping spans of one name apart.
  static void AsyncBegin(uint32_t name, uint64_t key);
  static void AsyncEnd(uint32_t name, uint64_t key);
  // The calling thread's name in the trace. Cheap enough to call at every thread start.
  static void SetThreadName(std::string_view name);
  // Steady nanoseconds.
  static uint64_t Now();

  // The object whose callback runs on this thread (a behaviour), for naming script calls made
  // from it; null outside one. Set through ProfileContext while profiling is on.
  static const Object* CallContext() { return context_; }

  // --- consumer side (one consumer at a time) ---
  struct ThreadEvents {
    uint32_t tid = 0;
    std::string threadName;
    std::vector<ProfileEvent> events;  // appended in the order recorded
    bool exited = false;               // the thread has ended; nothing more will come
  };
  // Appends every thread's recorded events to out (one entry per thread that has a buffer).
  static void Drain(std::vector<ThreadEvents>& out);
  // Events dropped because a ring was full.
  static uint64_t DroppedEvents();

 private:
  friend class ProfileContext;
  static std::atomic<bool> enabled_;
  static thread_local const Object* context_;
};

// One scope: records begin now and end at destruction when profiling was on at its start.
class ProfileScope {
 public:
  explicit ProfileScope(uint32_t name) : active_(name != 0) {
    if (active_) Profiler::Begin(name);
  }
  ~ProfileScope() {
    if (active_) Profiler::End();
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  bool active_;
};

// A span that may outlive a frame (a routine's step across frames): an async begin now and its
// end at destruction, when profiling was on at its start.
class ProfileSpan {
 public:
  explicit ProfileSpan(uint32_t name) : name_(name) {
    if (name_) {
      key_ = NextKey();
      Profiler::AsyncBegin(name_, key_);
    }
  }
  ~ProfileSpan() {
    if (name_) Profiler::AsyncEnd(name_, key_);
  }
  ProfileSpan(const ProfileSpan&) = delete;
  ProfileSpan& operator=(const ProfileSpan&) = delete;

 private:
  static uint64_t NextKey();
  uint32_t name_;
  uint64_t key_ = 0;
};

// Names the object whose callback runs, for the script calls it makes (see CallContext).
class ProfileContext {
 public:
  explicit ProfileContext(const Object* object) : active_(Profiler::Enabled()) {
    if (active_) {
      saved_ = Profiler::context_;
      Profiler::context_ = object;
    }
  }
  ~ProfileContext() {
    if (active_) Profiler::context_ = saved_;
  }
  ProfileContext(const ProfileContext&) = delete;
  ProfileContext& operator=(const ProfileContext&) = delete;

 private:
  bool active_;
  const Object* saved_ = nullptr;
};

}  // namespace engine

#define APPHOST_PROFILE_CAT2(a, b) a##b
#define APPHOST_PROFILE_CAT(a, b) APPHOST_PROFILE_CAT2(a, b)
// A scope named by a string literal (interned on first use while profiling is on).
#define APPHOST_PROFILE_SCOPE_CAT(literal, category) \
  ::engine::ProfileScope APPHOST_PROFILE_CAT(profileScope_, __LINE__)(                      \
      ::engine::Profiler::Enabled() ? [] {                                                  \
        static const uint32_t id = ::engine::Profiler::Intern(literal, category);           \
        return id;                                                                          \
      }()                                                                                   \
                                    : 0u)
#define APPHOST_PROFILE_SCOPE(literal) \
  APPHOST_PROFILE_SCOPE_CAT(literal, ::engine::ProfileCategory::Engine)
// An async span named by a literal (see ProfileSpan).
#define APPHOST_PROFILE_SPAN(literal, category) \
  ::engine::ProfileSpan APPHOST_PROFILE_CAT(profileSpan_, __LINE__)(              \
      ::engine::Profiler::Enabled() ? [] {                                        \
        static const uint32_t id = ::engine::Profiler::Intern(literal, category); \
        return id;                                                                \
      }()                                                                         \
                                    : 0u)
// A scope whose name id is computed (only evaluated while profiling is on).
#define APPHOST_PROFILE_SCOPE_ID(expr)        \
  ::engine::ProfileScope APPHOST_PROFILE_CAT( \
      profileScope_, __LINE__)(::engine::Profiler::Enabled() ? static_cast<uint32_t>(expr) : 0u)
