// The one Lua state of the host: creation and disposal, libraries and preloads, module loading
// through the file reader, protected calls, the reference release queue, and the start step that
// runs the binding layer's own base scripts.
//
// Main thread only, except that references may be dropped on any thread (see reference.h).
// Every error raised inside Lua is logged with its traceback (engine::Log::Error) and reported as
// a failed result; nothing here lets a Lua error escape into the host.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "platform/lua/reference.h"

namespace lua {

namespace detail {
struct ClassRegistry;
}

class State {
 public:
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Closes the Lua state. References made from it turn dead; calling Dispose again does nothing.
  // Asked while Lua code runs (a script closing its own state, in any callback), the state turns
  // dead at once (nothing calls into it any more) and the real close waits until no Lua frame
  // is active: a later Dispose, the destructor or FreeRetired() performs it.
  void Dispose();
  bool IsAlive() const { return L_ != nullptr && link_->alive.load(std::memory_order_relaxed); }
  // A host-to-Lua call is running (the state must not be freed now).
  bool InCall() const { return link_->activeCalls > 0; }

  // Makes the Lua code running in any live state raise the error "interrupted" at its next hook
  // point (a call, a return, or every thousand interpreted instructions); the hook removes
  // itself when it fires. Safe from any thread; compiled loops may never reach a hook point.
  static void InterruptAll();
  // The same, raising "<file>:<line>: <why>" where the code was ("runaway" reports): `why` must
  // stay valid until the next call.
  static void InterruptAll(const char* why);
  // States opened from now on run Lua interpreted only (the interrupt hook then always fires,
  // where a compiled loop would never see it), or with the compiler (the default).
  static void SetCompilerEnabled(bool on);

  // Keeps a state that may still have Lua frames running until they have ended; FreeRetired
  // frees every retired state that no longer has any. Main thread only.
  static void Retire(std::unique_ptr<State> state);
  static void FreeRetired();
  lua_State* L() const { return L_; }
  // The State that owns L (any thread of it), or nullptr.
  static State* From(lua_State* L);

  // "Assets/GameRes/Lua/Game.lua:43": the innermost Lua function running on this state (the
  // caller of the host function being run), for warnings; empty when no Lua code runs.
  std::string CallerLocation() const;

  // The standard libraries, plus the module loader that finds files through the file reader.
  void OpenLibs();
  // Makes the scripts' own load, loadstring, loadfile and dofile take source text only: byte
  // code handed to them is refused with nil and a message naming the input. LuaJIT's byte code
  // loader trusts its input (jump targets, slots, constant indices), so damaged byte code can
  // crash the process, and no structural check short of a full verifier makes it safe; byte
  // code the host itself loads (installed, checksummed files) is not affected.
  void RefuseScriptByteCode();
  // Pushes the open function and calls it (protected); false (logged) when it raised an error.
  bool OpenLibrary(lua_CFunction open);
  // Registers package.preload entries: BeginPreLoad(); RegFunction(name, fn)...; EndPreLoad().
  void BeginPreLoad();
  void RegFunction(std::string_view name, lua_CFunction fn);
  void EndPreLoad();

  // Search directories of the file reader ("\" becomes "/", a closing "/" is added, then "?.lua"
  // in development mode or "?.lua.bytes" otherwise).
  void AddSearchPath(std::string_view dir);

  // require(name) from the host; the module's value, or nullopt (logged) on failure.
  std::optional<Value> Require(std::string_view name);
  // Runs the file found for a module name ("Main", "a.b") and returns what the chunk returned;
  // nullopt (logged) when it is missing, does not compile or raises an error.
  std::optional<std::vector<Value>> DoFile(std::string_view name);
  std::optional<std::vector<Value>> DoString(std::string_view code,
                                             std::string_view chunkName = "chunk");

  // A global looked up by a dotted name ("a.b.c"). Missing functions are logged (warning) when
  // logMissing is set. The reference is kept in the state's cache.
  Function GetFunction(std::string_view name, bool logMissing = true);
  Table GetTable(std::string_view name);
  // Calls a global function by name with the arguments; false when missing or it failed.
  template <class... A>
  bool Call(std::string_view name, A&&... args) {
    Function f = GetFunction(name);
    return f.IsSet() && f.Call(std::forward<A>(args)...);
  }
  // Calls a global function and returns all of its results; nullopt when missing or failed.
  std::optional<std::vector<Value>> CallFunction(std::string_view name,
                                                 const std::vector<Value>& args);

  template <class T>
  void SetGlobal(std::string_view name, T&& value);

  // lua_gc; LuaGC(LUA_GCCOLLECT, 0) is a full collection.
  int LuaGC(int what, int data);

  // The automatic collector runs inside allocations, with no hook to time it by. While sampling
  // is on, LuaJIT's own profiler looks at what the state is doing every kGcSampleMs of the
  // process's CPU time, and the samples that find the collector at work are counted. One state
  // of the process at a time can be sampled; Start does nothing when another one is. The end of
  // each full cycle is seen exactly, by an object with a finalizer that the cycle collects.
  struct GcSamples {
    uint64_t gc = 0;      // samples that found the collector running
    uint64_t all = 0;     // every sample
    uint64_t cycles = 0;  // full collection cycles finished (an instant "Lua GC cycle" each)
  };
  static constexpr int kGcSampleMs = 1;
  void StartGcSampling();
  void StopGcSampling();
  bool IsGcSampling() const;
  // The samples since the last call.
  GcSamples TakeGcSamples();

  // Runs the base scripts (value types, events, frame-loop dispatch). Call once after binding.
  void Start();
  // A game restarted inside this state: the base scripts that hold game state (the frame loop's
  // events, the plugin's listeners) run anew and cached global functions are forgotten.
  void RestartGameScripts();
  // Game state the bindings keep outside the Lua state (listener lists): `forget` clears it
  // when a game restarts (RestartGameScripts, ForgetGameState). Added once per function.
  static void AddRestartHook(void (*forget)());
  // Runs the restart hooks: a game restarting on a new state leaves nothing behind.
  static void ForgetGameState();
  // While suspended the state is dead to callers (every call into it is skipped), but references
  // dropped meanwhile still free their slots: a game torn down around a state that lives on.
  void Suspend(bool on);
  bool IsStarted() const { return started_; }

  // Releases registry slots of references dropped off the main thread. The frame loop calls it
  // at the end of every frame.
  void ProcessPendingReleases();
  // Registry slots held by live references (leak checks).
  int64_t LiveReferenceCount() const { return link_->liveRefs; }

  // Calls the function at the top of the stack (below its nargs arguments) with a traceback
  // handler; on failure logs the error and leaves nothing; on success leaves nresults values.
  bool ProtectedCall(int nargs, int nresults);

  // Development mode: a read of a member that a registered type does not have logs a warning
  // (once per type and name) with the closest names. Off by default, as on a device.
  void SetUnknownMemberWarnings(bool on);

  const std::shared_ptr<detail::StateLink>& link() const { return link_; }
  detail::ClassRegistry& classes() { return *classes_; }

  // Pushes the table the base scripts return for the frame-loop driver (nil before Start).
  void PushLooperTable();

 private:
  bool LoadAndRun(std::string_view bytes, const std::string& chunkName,
                  std::vector<Value>* results);
  void InstallInternals();
  // The base scripts in order (only those named, when `only` is given), each given the table at
  // `internals`.
  void RunBaseScripts(int internals, const std::vector<std::string_view>* only);

  lua_State* L_ = nullptr;
  std::shared_ptr<detail::StateLink> link_;
  std::unique_ptr<detail::ClassRegistry> classes_;
  std::unordered_map<std::string, Function> functionCache_;
  int preloadTop_ = -1;
  bool started_ = false;
  std::unique_ptr<GcSamples> gcSamples_;  // while sampling: the profiler's callback adds here
};

template <class T>
void State::SetGlobal(std::string_view name, T&& value) {
  if (!L_) return;
  lua::Push(L_, std::forward<T>(value));
  lua_setfield(L_, LUA_GLOBALSINDEX, std::string(name).c_str());
}

// Logs a Lua error message (with traceback when it has one) at error level and counts it in the
// run's ErrorLog.
void LogLuaError(std::string_view message);

}  // namespace lua
