#include "app/watchdog.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/lua/state.h"

namespace apphost {
namespace {

std::atomic<int> g_signal{0};
std::atomic<Watchdog*> g_current{nullptr};
std::atomic<int> g_signals{0};

void Record(int sig) {
  int expected = 0;
  g_signal.compare_exchange_strong(expected, sig);
  g_signals.fetch_add(1);
}

// The stop signals, and the one the destructor uses to end the watch at once. They are blocked in
// every thread started after the watchdog and taken synchronously by its own thread: a signal
// delivered to a thread stuck in compiled Lua code would otherwise wait for it forever under
// runtimes that defer handlers to safe points.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR2);
  return set;
}

[[noreturn]] void Abandon(const char* why, int code) {
  // Only async-safe calls: the main thread is stuck somewhere we cannot reason about.
  const std::string line = std::string("apphost: ") + why + "\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
  }
  // Straight to the kernel: nothing in this process (sanitizer runtimes included) may run exit
  // work that waits on the stuck thread.
  ::syscall(SYS_exit_group, code);
  ::_exit(code);
}

}  // namespace

Watchdog::Watchdog(double deadlineSeconds)
    : deadline_(deadlineSeconds), start_(std::chrono::steady_clock::now()) {
  // A thread that does not block them (one started before the watchdog) still records them.
  std::signal(SIGINT, Record);
  std::signal(SIGTERM, Record);
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] { Watch(); });
  g_current.store(this);
}

Watchdog* Watchdog::Current() {
  return g_current.load();
}

void Watchdog::SetLuaTimeout(double seconds) {
  std::snprintf(timeoutWhy_, sizeof timeoutWhy_,
                "Lua code ran for more than %g s without returning (--lua-timeout); interrupted",
                seconds);
  lua::State::SetCompilerEnabled(seconds <= 0);
  luaTimeout_.store(seconds);
}

Watchdog::~Watchdog() {
  g_current.store(nullptr);
  quit_.store(true);
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

int Watchdog::StopSignal() {
  return g_signal.load();
}

void Watchdog::Watch() {
  using namespace std::chrono;
  bool stopping = false;  // a signal or the deadline asked the run to stop
  bool hooked = false;    // running Lua code was asked to raise "interrupted"
  unsigned long lastBeats = 0;
  steady_clock::time_point lastBeatAt = steady_clock::now();
  // The runaway check: the beats last seen and when, and whether this stall was reported.
  unsigned long runBeats = 0;
  steady_clock::time_point runBeatAt = lastBeatAt;
  bool runawayReported = false;
  const sigset_t set = WatchedSignals();
  const timespec tick{0, 20 * 1000 * 1000};
  for (;;) {
    siginfo_t info;
    const int sig = sigtimedwait(&set, &info, &tick);
    if (quit_.load()) return;
    if (sig == SIGINT || sig == SIGTERM) Record(sig);
    const auto now = steady_clock::now();
    const int stop = g_signal.load();
    if (g_signals.load() >= 2) Abandon("stopped by a second signal", 128 + stop);
    if (finished_.load(std::memory_order_relaxed)) continue;
    if (const double limit = luaTimeout_.load(); limit > 0 && !stopping) {
      if (const unsigned long beats = beats_.load(); beats != runBeats) {
        runBeats = beats;
        runBeatAt = now;
        runawayReported = false;
      } else if (!runawayReported && duration<double>(now - runBeatAt).count() > limit) {
        runawayReported = true;
        lua::State::InterruptAll(timeoutWhy_);
      }
    }
    if (!stopping) {
      const bool late = deadline_ > 0 && duration<double>(now - start_).count() > deadline_;
      if (stop == 0 && !late) continue;
      stopping = true;
      lastBeats = beats_.load();
      lastBeatAt = now;
      continue;
    }
    // The main loop stops at its next frame; only a frame that does not end needs help.
    if (const unsigned long beats = beats_.load(); beats != lastBeats) {
      lastBeats = beats;
      lastBeatAt = now;
      continue;
    }
    const double stuck = duration<double>(now - lastBeatAt).count();
    if (stuck > 0.1 && !hooked) {
      hooked = true;
      lua::State::InterruptAll();
    }
    if (stuck > kGraceSeconds) {
      Abandon(stop != 0 ? "the game's Lua code did not stop after the signal; exiting"
                        : "--seconds reached while the game's Lua code was running; exiting",
              stop != 0 ? 128 + stop : 1);
    }
  }
}

}  // namespace apphost
