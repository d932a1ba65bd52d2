// Stops a run that is stuck in Lua code. SIGINT and SIGTERM ask the run to stop; when the main
// thread is inside a script that does not return (an endless loop), the watchdog interrupts the
// running Lua code (it raises "interrupted") and, if even that does not bring the main thread
// back within the grace period, or a second signal arrives, ends the process with a message and
// the signal's exit status. A run's deadline (--seconds) is enforced the same way.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace apphost {

class Watchdog {
 public:
  // deadlineSeconds 0: no deadline.
  explicit Watchdog(double deadlineSeconds = 0);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The signal that asked the run to stop (SIGINT, SIGTERM), or 0.
  static int StopSignal();
  bool stopRequested() const { return StopSignal() != 0; }
  // --seconds has passed.
  bool deadlinePassed() const {
    return deadline_ > 0 &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() >
               deadline_;
  }
  // The main loop calls it once per frame: proof that it is not stuck.
  void Beat() { beats_.fetch_add(1, std::memory_order_relaxed); }
  // Lua code that runs this long without a Beat is interrupted with an error naming its file and
  // line (0: never). States opened afterwards then run interpreted, where the interrupt always
  // lands.
  void SetLuaTimeout(double seconds);
  // The watchdog of the run, for Host.Step's beats; null outside one.
  static Watchdog* Current();

  // The run's own work is over (shutdown follows): the deadline no longer applies.
  void Finish() { finished_.store(true, std::memory_order_relaxed); }

  static constexpr double kGraceSeconds = 2.0;

 private:
  void Watch();

  double deadline_;
  std::atomic<double> luaTimeout_{0};
  char timeoutWhy_[128] = {};
  std::chrono::steady_clock::time_point start_;
  std::atomic<unsigned long> beats_{0};
  std::atomic<bool> finished_{false};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace apphost
