#include "platform/lua/state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include <luajit.h>

#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/core/clock.h"
#include "platform/engine/core/time.h"
#include "platform/lua/c_stack.h"
#include "platform/lua/class.h"
#include "platform/lua/class_registry.h"
#include "platform/lua/error_log.h"
#include "platform/lua/file_reader.h"
#include "platform/lua/profile_lua.h"
#include "platform/lua/value_types.h"

namespace lua {

namespace detail {
// Generated from platform/lua/base/*.lua at configure time.
struct BaseScript {
  const char* name;
  const unsigned char* text;
  size_t size;
};
extern const BaseScript kBaseScripts[];
extern const size_t kBaseScriptCount;

// Registry keys of the value-type shapes, and each kind's field names (value_types.cpp).
extern char kValueMetaKeys[static_cast<int>(ValueKind::Count)];
const char* const* ValueFieldNames(ValueKind kind, int* count);
}  // namespace detail

namespace {

char kStateKey;
char kLooperKey;
std::atomic<bool> g_compilerEnabled{true};  // SetCompilerEnabled

// Instructions an error object's __tostring may run inside the message handler.
constexpr int kToStringBudget = 1000000;
constexpr int kToStringHookEvery = 1000;
thread_local int tToStringRan = 0;

// Past the budget the hook fires at every instruction, so a __tostring that catches the error
// and goes on cannot outlast it.
void ToStringBudgetHook(lua_State* L, lua_Debug*) {
  tToStringRan += kToStringHookEvery;
  if (tToStringRan < kToStringBudget) return;
  lua_sethook(L, &ToStringBudgetHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "__tostring ran too long");
}

// The error object's __tostring, run protected and bounded: one that raises, recurses or loops
// leaves the message to the caller's fallback. The compiler is off meanwhile, as compiled code
// does not see the hook that bounds it.
const char* ErrorObjectText(lua_State* L, int obj) {
  if (!luaL_getmetafield(L, obj, "__tostring")) return nullptr;
  lua_pushvalue(L, obj);
  lua_Hook oldHook = lua_gethook(L);
  int oldMask = lua_gethookmask(L);
  int oldCount = lua_gethookcount(L);
  tToStringRan = 0;
  lua_sethook(L, &ToStringBudgetHook, LUA_MASKCOUNT, kToStringHookEvery);
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  int status = lua_pcall(L, 1, 1, 0);
  if (g_compilerEnabled.load()) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
  lua_sethook(L, oldHook, oldMask, oldCount);
  if (status != 0 || lua_type(L, -1) != LUA_TSTRING) return nullptr;
  return lua_tostring(L, -1);
}

// Lua cuts a long chunk name at the front ("...ui/Shop.lua") in the location of a message: the
// message's leading location is given back its whole source name.
std::string WholeLocation(lua_State* L, const char* msg) {
  if (std::strncmp(msg, "...", 3) != 0) return msg;
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "S", &ar) || ar.source[0] != '@') continue;
    const size_t n = std::strlen(ar.short_src);
    if (std::strncmp(msg, ar.short_src, n) == 0 && msg[n] == ':')
      return std::string(ar.source + 1) + (msg + n);
  }
  return msg;
}

// A load error's message with the chunk's whole name where Lua cut it at the front.
std::string WholeChunkName(const char* msg, std::string_view chunkName) {
  if (std::strncmp(msg, "...", 3) != 0 || chunkName.empty() || chunkName[0] != '@') return msg;
  const std::string_view name = chunkName.substr(1);
  const char* colon = std::strchr(msg + 3, ':');
  if (!colon) return msg;
  const std::string_view tail(msg + 3, static_cast<size_t>(colon - msg - 3));
  if (name.size() < tail.size() || name.substr(name.size() - tail.size()) != tail) return msg;
  return std::string(name) + colon;
}

}  // namespace

std::string State::CallerLocation() const {
  if (!L_) return {};
  lua_Debug ar;
  for (int level = 0; lua_getstack(L_, level, &ar); ++level) {
    if (!lua_getinfo(L_, "Sl", &ar) || ar.currentline <= 0 || *ar.what == 'C') continue;
    const char* src = ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
    return std::string(src) + ":" + std::to_string(ar.currentline);
  }
  return {};
}

namespace {

// The traceback Lua writes, with whole source names where it would cut them.
void PushTraceback(lua_State* L, const std::string& msg) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addlstring(&b, msg.data(), msg.size());
  luaL_addstring(&b, "\nstack traceback:");
  lua_Debug ar;
  constexpr int kFirst = 12, kLast = 10;  // frames shown at each end of a deep stack
  int depth = 0;
  while (lua_getstack(L, depth + 1, &ar)) ++depth;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    if (level == kFirst + 1 && depth - kLast > level) {
      luaL_addstring(&b, "\n\t...");
      level = depth - kLast;
      continue;
    }
    lua_getinfo(L, "Snl", &ar);
    const char* src = ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
    luaL_addstring(&b, "\n\t");
    luaL_addstring(&b, src);
    luaL_addchar(&b, ':');
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%d:", ar.currentline);
      luaL_addvalue(&b);
    }
    if (ar.name && *ar.name) {
      lua_pushfstring(L, " in function '%s'", ar.name);
    } else if (*ar.what == 'm') {
      lua_pushliteral(L, " in main chunk");
    } else if (*ar.what == 'C') {
      lua_pushliteral(L, " ?");
    } else {
      lua_pushfstring(L, " in function <%s:%d>", src, ar.linedefined);
    }
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
}

// Message handler: the error message with a traceback of where it was raised.
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) msg = ErrorObjectText(L, 1);
  if (!msg) msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  PushTraceback(L, WholeLocation(L, msg));
  return 1;
}

int LuaLogError(lua_State* L) {
  size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  LogLuaError(s ? std::string_view(s, len) : std::string_view("(error object is not a string)"));
  return 0;
}

// Global lookup of a dotted name, run as a protected call so a raising __index cannot escape.
int LookupPath(lua_State* L) {
  size_t len = 0;
  const char* name = lua_tolstring(L, 1, &len);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= len) {
    const char* dot = static_cast<const char*>(std::memchr(name + start, '.', len - start));
    size_t end = dot ? static_cast<size_t>(dot - name) : len;
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, name + start, end - start);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (!dot) break;
    start = end + 1;
  }
  return 1;
}

// package.loaders entry: finds module files through the file reader.
int Loader(lua_State* L) {
  size_t len = 0;
  const char* name = luaL_checklstring(L, 1, &len);
  int status = 0;
  {
    FileReader& reader = FileReader::Instance();
    const std::string_view module(name, len);
    std::string path = reader.FindFile(module);
    std::optional<std::string> bytes = path.empty() ? std::nullopt : reader.ReadFile(module);
    if (!bytes) {
      // What require lists after "module 'x' not found:": where this loader looked.
      const std::string detail = reader.NotFoundDetail(module);
      lua_pushlstring(L, detail.data(), detail.size());
      return 1;
    }
    std::string chunk = "@" + reader.SourceName(path);
    status = luaL_loadbuffer(L, bytes->data(), bytes->size(), chunk.c_str());
    if (status != 0) {
      const std::string msg = WholeChunkName(lua_tostring(L, -1), chunk);
      lua_pop(L, 1);
      lua_pushlstring(L, msg.data(), msg.size());
    }
  }
  // No C++ object is alive past this point: luaL_error does not return.
  if (status != 0) {
    return luaL_error(L, "error loading module '%s':\n\t%s", name, lua_tostring(L, -1));
  }
  return 1;
}

// Library functions that call back into Lua from C (gsub with a function, coroutines) recurse
// on the C stack; wrapped, they raise "C stack overflow" before it runs out.
int StackCheckedCall(lua_State* L) {
  if (CStackExhausted()) RaiseCStackOverflow(L);
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

int StackCheckedWrap(lua_State* L) {
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, 1);
  lua_pushcclosure(L, &StackCheckedCall, 1);
  return 1;
}

void WrapLibraryFunction(lua_State* L, const char* lib, const char* name, lua_CFunction wrapper) {
  lua_getfield(L, LUA_GLOBALSINDEX, lib);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, name);
    if (lua_isfunction(L, -1)) {
      lua_pushcclosure(L, wrapper, 1);
      lua_setfield(L, -2, name);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// ---- text-only loading (see State::RefuseScriptByteCode) -------------------------------------

constexpr const char* kByteCodeRefused =
    "byte code refused: scripts may load byte code only in development mode";

// After a wrapped loader: a nil result whose message says the chunk was not text gets a message
// naming the input.
int NameRefusal(lua_State* L, int results, const char* input) {
  if (results == 2 && lua_isnil(L, -2) && lua_isstring(L, -1) &&
      std::strstr(lua_tostring(L, -1), "wrong mode") != nullptr) {
    lua_pop(L, 1);
    lua_pushfstring(L, "%s: %s", input, kByteCodeRefused);
  }
  return results;
}

// load(chunk [, chunkname [, mode [, env]]]) and loadstring, called with mode "t" (upvalue 1:
// the library function).
int TextOnlyLoad(lua_State* L) {
  const bool isString = lua_type(L, 1) == LUA_TSTRING;
  const char* name = luaL_optstring(L, 2, nullptr);
  if (isString) {
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    if (n > 0 && s[0] == LUA_SIGNATURE[0]) {
      lua_pushnil(L);
      if (name)
        lua_pushfstring(L, "%s: %s", name, kByteCodeRefused);
      else
        lua_pushfstring(L, "a binary string of %d bytes: %s", static_cast<int>(n),
                        kByteCodeRefused);
      return 2;
    }
  }
  lua_settop(L, std::max(lua_gettop(L), 4));
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 4, LUA_MULTRET);
  std::string input = name ? name : "the chunk read by the function";
  return NameRefusal(L, lua_gettop(L), input.c_str());
}

// loadfile([filename [, mode [, env]]]) with mode "t".
int TextOnlyLoadFile(lua_State* L) {
  std::string input = luaL_optstring(L, 1, "stdin");
  lua_settop(L, std::max(lua_gettop(L), 3));
  lua_pushliteral(L, "t");
  lua_replace(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 3, LUA_MULTRET);
  return NameRefusal(L, lua_gettop(L), input.c_str());
}

// dofile([filename]) through the text-only loadfile (upvalue 1).
int TextOnlyDoFile(lua_State* L) {
  if (CStackExhausted()) RaiseCStackOverflow(L);
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_call(L, 1, 2);
  if (lua_isnil(L, -2)) lua_error(L);
  lua_pop(L, 1);
  const int base = lua_gettop(L) - 1;
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// Calls the wrapped library function (upvalue 1) with the arguments on the stack.
int CallWrapped(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// os.time, os.date and os.clock read the engine's wall clock, so a replayed session sees the
// calendar of its recording; unpinned, that clock is the system's.
int WallTime(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) return CallWrapped(L);
  lua_pushnumber(L, std::floor(engine::WallClock::Now()));
  return 1;
}

int WallDate(lua_State* L) {
  if (!lua_isnoneornil(L, 2)) return CallWrapped(L);
  lua_settop(L, 1);
  if (lua_isnil(L, 1)) {
    lua_pop(L, 1);
    lua_pushliteral(L, "%c");
  }
  lua_pushnumber(L, std::floor(engine::WallClock::Now()));
  return CallWrapped(L);
}

int WallCpuClock(lua_State* L) {
  if (!engine::WallClock::IsPinned()) return CallWrapped(L);
  lua_pushnumber(L, static_cast<lua_Number>(engine::Time::realtimeSinceStartup()));
  return 1;
}

}  // namespace

void GuardCStack(lua_State* L, const char* lib, const char* name) {
  WrapLibraryFunction(L, lib, name, &StackCheckedCall);
}

namespace {

// Every open state, for InterruptAll from other threads; guarded by LiveMutex.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
std::vector<lua_State*>& LiveStates() {
  static std::vector<lua_State*> live;
  return live;
}

std::atomic<const char*> g_interruptWhy{"interrupted"};

// Raised at the line the code was at, so a runaway loop is named by its file and line.
void InterruptHook(lua_State* L, lua_Debug*) {
  lua_sethook(L, nullptr, 0, 0);
  const char* why = g_interruptWhy.load(std::memory_order_acquire);
  lua_Debug here;
  if (lua_getstack(L, 0, &here) && lua_getinfo(L, "Sl", &here) && here.currentline > 0)
    lua_pushfstring(L, "%s:%d: %s", here.source[0] == '@' ? here.source + 1 : here.short_src,
                    here.currentline, why);
  else
    lua_pushstring(L, why);
  lua_error(L);
}

}  // namespace

void LogLuaError(std::string_view message) {
  engine::Log::Error(std::string("LuaException: ") + std::string(message));
  ErrorLog::Record(message);
}

State::State() {
  L_ = luaL_newstate();
  link_ = std::make_shared<detail::StateLink>();
  link_->L = L_;
  link_->owner = this;
  link_->mainThread = std::this_thread::get_id();
  classes_ = std::make_unique<detail::ClassRegistry>();
  if (!L_) {
    engine::Log::Error("lua: cannot create a Lua state");
    link_->alive = false;
    return;
  }
  InstallInternals();
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveStates().push_back(L_);
}

State::~State() {
  Dispose();
  if (L_) {
    // Freed while its own code runs: leaking the Lua state is the only safe way out.
    engine::Log::Error("lua: a state was freed while Lua code was running; call State::Retire");
  }
}

void State::InterruptAll() {
  InterruptAll("interrupted");
}

void State::SetCompilerEnabled(bool on) {
  g_compilerEnabled.store(on);
}

void State::InterruptAll(const char* why) {
  g_interruptWhy.store(why, std::memory_order_release);
  std::lock_guard<std::mutex> lock(LiveMutex());
  for (lua_State* L : LiveStates())
    lua_sethook(L, &InterruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1000);
}

namespace {
std::vector<std::unique_ptr<State>>& Retired() {
  static std::vector<std::unique_ptr<State>> retired;
  return retired;
}
}  // namespace

void State::Retire(std::unique_ptr<State> state) {
  if (!state) return;
  state->Dispose();
  if (state->InCall()) {
    Retired().push_back(std::move(state));
  }
}

void State::FreeRetired() {
  auto& retired = Retired();
  for (size_t i = 0; i < retired.size();) {
    if (retired[i]->InCall()) {
      ++i;
      continue;
    }
    std::unique_ptr<State> done = std::move(retired[i]);
    retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
    done.reset();
  }
}

void State::InstallInternals() {
  lua_pushlightuserdata(L_, &kStateKey);
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);
  lua_pushcfunction(L_, &Traceback);
  link_->tracebackRef = luaL_ref(L_, LUA_REGISTRYINDEX);
  link_->callThread = lua_newthread(L_);
  luaL_ref(L_, LUA_REGISTRYINDEX);  // anchored for the life of the state
  lua_rawgeti(link_->callThread, LUA_REGISTRYINDEX, link_->tracebackRef);
  detail::InstallClassRegistry(L_, *classes_);
}

State* State::From(lua_State* L) {
  lua_pushlightuserdata(L, &kStateKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  State* s = static_cast<State*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

void State::Dispose() {
  if (!L_) return;
  if (link_->alive.load(std::memory_order_relaxed) || link_->suspended.load()) {
    functionCache_.clear();  // released while the state is still open
    std::lock_guard<std::mutex> lock(link_->pendingMutex);
    link_->suspended.store(false, std::memory_order_release);
    link_->alive.store(false, std::memory_order_release);
    link_->pending.clear();
    link_->hasPending.store(false, std::memory_order_release);
  }
  // Lua frames of this state are on the C stack: closing now would free them under their feet.
  if (link_->activeCalls > 0) return;
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    std::erase(LiveStates(), L_);
  }
  StopGcSampling();
  lua_close(L_);
  L_ = nullptr;
  link_->L = nullptr;
  link_->callThread = nullptr;
  classes_ = std::make_unique<detail::ClassRegistry>();
}

void State::OpenLibs() {
  if (!IsAlive()) return;
  luaL_openlibs(L_);
  if (!g_compilerEnabled.load()) luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  classes_->compiled = g_compilerEnabled.load();
  WrapLibraryFunction(L_, "string", "gsub", &StackCheckedCall);
  WrapLibraryFunction(L_, "coroutine", "resume", &StackCheckedCall);
  WrapLibraryFunction(L_, "coroutine", "wrap", &StackCheckedWrap);
  WrapLibraryFunction(L_, "os", "time", &WallTime);
  WrapLibraryFunction(L_, "os", "date", &WallDate);
  WrapLibraryFunction(L_, "os", "clock", &WallCpuClock);
  detail::WrapCollectGarbage(L_);
  // The file reader's loader goes right after the preload searcher.
  lua_getfield(L_, LUA_GLOBALSINDEX, "package");
  lua_getfield(L_, -1, "loaders");
  if (lua_istable(L_, -1)) {
    int n = static_cast<int>(lua_objlen(L_, -1));
    for (int i = n; i >= 2; --i) {
      lua_rawgeti(L_, -1, i);
      lua_rawseti(L_, -2, i + 1);
    }
    lua_pushcfunction(L_, &Loader);
    lua_rawseti(L_, -2, 2);
  }
  lua_pop(L_, 2);
}

void State::RefuseScriptByteCode() {
  if (!IsAlive()) return;
  WrapLibraryFunction(L_, "_G", "load", &TextOnlyLoad);
  WrapLibraryFunction(L_, "_G", "loadstring", &TextOnlyLoad);
  WrapLibraryFunction(L_, "_G", "loadfile", &TextOnlyLoadFile);
  lua_getfield(L_, LUA_GLOBALSINDEX, "loadfile");
  lua_pushcclosure(L_, &TextOnlyDoFile, 1);
  lua_setfield(L_, LUA_GLOBALSINDEX, "dofile");
}

bool State::OpenLibrary(lua_CFunction open) {
  if (!IsAlive()) return false;
  lua_pushcfunction(L_, open);
  return ProtectedCall(0, 0);
}

void State::BeginPreLoad() {
  if (!IsAlive()) return;
  lua_getfield(L_, LUA_GLOBALSINDEX, "package");
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 1);
    engine::Log::Error("lua: BeginPreLoad before OpenLibs (no package table)");
    preloadTop_ = -1;
    return;
  }
  lua_getfield(L_, -1, "preload");
  lua_remove(L_, -2);
  preloadTop_ = lua_gettop(L_);
}

void State::RegFunction(std::string_view name, lua_CFunction fn) {
  if (!IsAlive() || preloadTop_ < 0) return;
  lua_pushcfunction(L_, fn);
  lua_setfield(L_, preloadTop_, std::string(name).c_str());
}

void State::EndPreLoad() {
  if (!IsAlive() || preloadTop_ < 0) return;
  lua_settop(L_, preloadTop_ - 1);
  preloadTop_ = -1;
}

void State::AddSearchPath(std::string_view dir) {
  FileReader::Instance().AddSearchPath(dir);
}

bool State::ProtectedCall(int nargs, int nresults) {
  if (!IsAlive()) {
    if (L_) lua_pop(L_, nargs + 1);
    return false;
  }
  int fn = lua_gettop(L_) - nargs;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, link_->tracebackRef);
  lua_insert(L_, fn);
  ++link_->activeCalls;
  detail::LuaCallScope profiled(L_, fn + 1, nullptr);
  const int status = lua_pcall(L_, nargs, nresults, fn);
  --link_->activeCalls;
  if (status != 0) {
    LogLuaError(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(error object is not a string)");
    lua_settop(L_, fn - 1);
    return false;
  }
  lua_remove(L_, fn);
  return true;
}

bool State::LoadAndRun(std::string_view bytes, const std::string& chunkName,
                       std::vector<Value>* results) {
  int top = lua_gettop(L_);
  if (luaL_loadbuffer(L_, bytes.data(), bytes.size(), chunkName.c_str()) != 0) {
    LogLuaError(lua_tostring(L_, -1) ? WholeChunkName(lua_tostring(L_, -1), chunkName)
                                     : std::string("load failed"));
    lua_settop(L_, top);
    return false;
  }
  if (!ProtectedCall(0, LUA_MULTRET)) return false;
  if (results) {
    int n = lua_gettop(L_);
    results->clear();
    results->reserve(static_cast<size_t>(n - top));
    for (int i = top + 1; i <= n; ++i) results->push_back(Stack<Value>::Get(L_, i));
  }
  lua_settop(L_, top);
  return true;
}

std::optional<std::vector<Value>> State::DoFile(std::string_view name) {
  if (!IsAlive()) return std::nullopt;
  FileReader& reader = FileReader::Instance();
  std::string path = reader.FindFile(name);
  std::optional<std::string> bytes = reader.ReadFile(name);
  if (!bytes) {
    engine::Log::Error("lua: cannot open " + std::string(name) + ":" + reader.NotFoundDetail(name));
    return std::nullopt;
  }
  std::vector<Value> results;
  if (!LoadAndRun(*bytes, "@" + (path.empty() ? std::string(name) : reader.SourceName(path)),
                  &results))
    return std::nullopt;
  return results;
}

std::optional<std::vector<Value>> State::DoString(std::string_view code,
                                                  std::string_view chunkName) {
  if (!IsAlive()) return std::nullopt;
  std::vector<Value> results;
  if (!LoadAndRun(code, std::string(chunkName), &results)) return std::nullopt;
  return results;
}

std::optional<Value> State::Require(std::string_view name) {
  if (!IsAlive()) return std::nullopt;
  lua_getfield(L_, LUA_GLOBALSINDEX, "require");
  if (!lua_isfunction(L_, -1)) {
    lua_pop(L_, 1);
    engine::Log::Error("lua: require is not available (OpenLibs not called)");
    return std::nullopt;
  }
  lua_pushlstring(L_, name.data(), name.size());
  if (!ProtectedCall(1, 1)) return std::nullopt;
  Value v = Stack<Value>::Get(L_, -1);
  lua_pop(L_, 1);
  return v;
}

Function State::GetFunction(std::string_view name, bool logMissing) {
  if (!IsAlive()) return Function();
  lua_pushcfunction(L_, &LookupPath);
  lua_pushlstring(L_, name.data(), name.size());
  if (!ProtectedCall(1, 1)) return Function();
  if (!lua_isfunction(L_, -1)) {
    lua_pop(L_, 1);
    if (logMissing) engine::Log::Warning("Lua function " + std::string(name) + " not exists");
    return Function();
  }
  std::string key(name);
  auto it = functionCache_.find(key);
  if (it != functionCache_.end() && it->second.IsAlive()) {
    it->second.Ref::Push(L_);
    bool same = lua_rawequal(L_, -1, -2) != 0;
    lua_pop(L_, 1);
    if (same) {
      lua_pop(L_, 1);
      return it->second;
    }
  }
  Function f = Function::FromStack(L_, -1);
  lua_pop(L_, 1);
  functionCache_[key] = f;
  return f;
}

Table State::GetTable(std::string_view name) {
  if (!IsAlive()) return Table();
  lua_pushcfunction(L_, &LookupPath);
  lua_pushlstring(L_, name.data(), name.size());
  if (!ProtectedCall(1, 1)) return Table();
  Table t = Table::FromStack(L_, -1);
  lua_pop(L_, 1);
  return t;
}

std::optional<std::vector<Value>> State::CallFunction(std::string_view name,
                                                      const std::vector<Value>& args) {
  Function f = GetFunction(name);
  if (!f.IsSet()) return std::nullopt;
  if (!f.BeginPCall()) return std::nullopt;
  for (const Value& v : args) f.Push(v);
  std::optional<std::vector<Value>> out;
  if (f.PCall()) {
    out.emplace();
    int n = f.ResultCount();
    for (int i = 1; i <= n; ++i) out->push_back(f.CheckValue<Value>(i));
  }
  f.EndPCall();
  return out;
}

int State::LuaGC(int what, int data) {
  return L_ ? lua_gc(L_, what, data) : 0;
}

namespace {

// The state LuaJIT's profiler samples (it runs one session per process).
lua_State* gSampledState = nullptr;

// Called by the VM between instructions, on the state's thread, with the samples taken since
// the last call and what the VM was doing at them ('G': collecting garbage).
void OnProfileSamples(void* data, lua_State*, int samples, int vmstate) {
  auto* counts = static_cast<State::GcSamples*>(data);
  counts->all += static_cast<uint64_t>(samples);
  if (vmstate == 'G') counts->gc += static_cast<uint64_t>(samples);
}

// The state being sampled and its counts (main thread only).
State* gSampledOwner = nullptr;
State::GcSamples* gSampledCounts = nullptr;

void PushCycleSentinel(lua_State* L);

// The finalizer of the sentinel: a full cycle has found it unreachable. The next sentinel
// waits for the next cycle. It runs on whichever thread of the state the collector runs on.
int OnCycleEnd(lua_State* L) {
  if (!gSampledOwner || State::From(L) != gSampledOwner) return 0;
  ++gSampledCounts->cycles;
  if (engine::Profiler::Enabled()) {
    static const uint32_t name =
        engine::Profiler::Intern("Lua GC cycle", engine::ProfileCategory::Gc);
    engine::Profiler::Instant(name);
  }
  PushCycleSentinel(L);
  lua_pop(L, 1);
  return 0;
}

void PushCycleSentinel(lua_State* L) {
  lua_newuserdata(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &OnCycleEnd);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
}

}  // namespace

void State::StartGcSampling() {
  if (!L_ || gcSamples_ || gSampledState) return;
  gcSamples_ = std::make_unique<GcSamples>();
  const std::string mode = "i" + std::to_string(kGcSampleMs);
  luaJIT_profile_start(L_, mode.c_str(), &OnProfileSamples, gcSamples_.get());
  gSampledState = L_;
  gSampledOwner = this;
  gSampledCounts = gcSamples_.get();
  // The first sentinel is made on the host's call thread, which runs nothing now (the main
  // thread may be inside a script that is driving frames); unreachable once popped.
  if (link_->callThread && link_->callDepth == 0) {
    PushCycleSentinel(link_->callThread);
    lua_pop(link_->callThread, 1);
  }
}

void State::StopGcSampling() {
  if (!gcSamples_) return;
  if (L_) luaJIT_profile_stop(L_);
  gSampledState = nullptr;
  gSampledOwner = nullptr;
  gSampledCounts = nullptr;
  gcSamples_.reset();
}

bool State::IsGcSampling() const {
  return gcSamples_ != nullptr;
}

State::GcSamples State::TakeGcSamples() {
  if (!gcSamples_) return {};
  return std::exchange(*gcSamples_, GcSamples{});
}

void State::Start() {
  if (!L_ || started_) return;
  started_ = true;
  int top = lua_gettop(L_);
  // Each base script gets the layer's internal helpers as its chunk argument.
  lua_createtable(L_, 0, 2);
  lua_pushcfunction(L_, &LuaLogError);
  lua_setfield(L_, -2, "logError");
  lua_rawgeti(L_, LUA_REGISTRYINDEX, link_->tracebackRef);
  lua_setfield(L_, -2, "traceback");
  detail::AddProfileInternals(L_);
  int internals = lua_gettop(L_);
  RunBaseScripts(internals, nullptr);
  // The value-type metatables are the class tables the base scripts define; each kind's shape
  // holds its metatable and field names.
  for (int k = 0; k < static_cast<int>(ValueKind::Count); ++k) {
    const ValueKind kind = static_cast<ValueKind>(k);
    lua_getfield(L_, LUA_GLOBALSINDEX, ValueKindName(kind));
    if (!lua_istable(L_, -1)) {
      lua_pop(L_, 1);
      continue;
    }
    int count = 0;
    const char* const* names = detail::ValueFieldNames(kind, &count);
    lua_createtable(L_, count + 1, 0);
    lua_insert(L_, -2);
    lua_rawseti(L_, -2, 1);
    for (int i = 0; i < count; ++i) {
      lua_pushstring(L_, names[i]);
      lua_rawseti(L_, -2, i + 2);
    }
    lua_pushlightuserdata(L_, &detail::kValueMetaKeys[k]);
    lua_insert(L_, -2);
    lua_rawset(L_, LUA_REGISTRYINDEX);
  }
  lua_settop(L_, top);
  detail::WrapPendingValueReturns(L_, *classes_);
}

void State::RunBaseScripts(int internals, const std::vector<std::string_view>* only) {
  for (size_t i = 0; i < detail::kBaseScriptCount; ++i) {
    const detail::BaseScript& s = detail::kBaseScripts[i];
    if (only && std::find(only->begin(), only->end(), std::string_view(s.name)) == only->end())
      continue;
    std::string chunk = std::string("@base/") + s.name + ".lua";
    if (luaL_loadbuffer(L_, reinterpret_cast<const char*>(s.text), s.size, chunk.c_str()) != 0) {
      LogLuaError(lua_tostring(L_, -1));
      lua_settop(L_, internals);
      continue;
    }
    lua_pushvalue(L_, internals);
    if (!ProtectedCall(1, 1)) continue;
    if (std::strcmp(s.name, "looper") == 0 && lua_istable(L_, -1)) {
      lua_pushlightuserdata(L_, &kLooperKey);
      lua_pushvalue(L_, -2);
      lua_rawset(L_, LUA_REGISTRYINDEX);
    }
    lua_settop(L_, internals);
  }
}

namespace {
std::vector<void (*)()>& RestartHooks() {
  static auto* hooks = new std::vector<void (*)()>();
  return *hooks;
}
}  // namespace

void State::AddRestartHook(void (*forget)()) {
  auto& hooks = RestartHooks();
  if (std::find(hooks.begin(), hooks.end(), forget) == hooks.end()) hooks.push_back(forget);
}

void State::ForgetGameState() {
  for (void (*forget)() : RestartHooks()) forget();
}

void State::RestartGameScripts() {
  if (!IsAlive() || !started_) return;
  ForgetGameState();
  functionCache_.clear();
  const int top = lua_gettop(L_);
  lua_createtable(L_, 0, 2);
  lua_pushcfunction(L_, &LuaLogError);
  lua_setfield(L_, -2, "logError");
  lua_rawgeti(L_, LUA_REGISTRYINDEX, link_->tracebackRef);
  lua_setfield(L_, -2, "traceback");
  detail::AddProfileInternals(L_);
  // The value types hold no game state and keep their class tables (values made before compare
  // equal to values made after); the frame loop's events and the plugin's listeners start empty.
  const std::vector<std::string_view> stateful = {"looper", "reward_plugin"};
  RunBaseScripts(lua_gettop(L_), &stateful);
  lua_settop(L_, top);
}

void State::Suspend(bool on) {
  if (!L_) return;
  link_->suspended.store(on, std::memory_order_release);
  link_->alive.store(!on, std::memory_order_release);
}

void State::PushLooperTable() {
  if (!IsAlive()) return;
  lua_pushlightuserdata(L_, &kLooperKey);
  lua_rawget(L_, LUA_REGISTRYINDEX);
}

void State::ProcessPendingReleases() {
  if (!L_ || !link_->hasPending.load(std::memory_order_acquire)) return;
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lock(link_->pendingMutex);
    refs.swap(link_->pending);
    link_->hasPending.store(false, std::memory_order_release);
  }
  for (int ref : refs) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
  link_->liveRefs -= static_cast<int64_t>(refs.size());
}

void State::SetUnknownMemberWarnings(bool on) {
  if (L_) detail::SetUnknownMemberWarnings(L_, *classes_, on);
}

}  // namespace lua
