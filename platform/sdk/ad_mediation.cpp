/*
 * Simulates ad units whose load and show calls become queued work that raises listener events. An
 * operation builds a key from kind and id and hands its work to Post, which puts it on the
 * frame-stepped queue or on the worker chosen by the key's hash. When the work runs, it reads the
 * configured behaviour, updates the set of loaded units and calls the listener with no lock of
 * this code held. Separately, RaiseEvent looks an event up by name in a per-listener table and
 * calls it directly on the caller's thread.
 */
#include "platform/sdk/ad_mediation.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "platform/engine/base/profiler.h"

namespace sdk {
namespace {

// One thread's queue and its state; `mutex` guards both `queue` and `busy`. `wake` tells the
// thread that work has arrived, `idle` tells WaitIdle that it has run out.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::pair<std::string, std::function<void()>>> queue;  // ad unit key, work
  // True while a popped item is running. The queue alone can be empty while a listener is still
  // being called, so WaitIdle checks both.
  bool busy = false;
};

// The trace's name for work on an ad unit ("rewardedVideo:placement" from "0:placement").
uint32_t WorkName(const std::string& key) {
  // Indexed by the AdKind number at the front of the key, so the order must follow that enum. A
  // number outside 0 to 3 or a key without a colon gives "?": "7:home" becomes "Ad SDK ?:home".
  static const char* kinds[] = {"rewardedVideo", "native", "banner", "interstitial"};
  const size_t colon = key.find(':');
  const int kind = colon == std::string::npos ? -1 : std::atoi(key.substr(0, colon).c_str());
  return engine::Profiler::Intern(std::string("Ad SDK ") +
                                      (kind >= 0 && kind < 4 ? kinds[kind] : "?") +
                                      (colon == std::string::npos ? key : key.substr(colon)),
                                  engine::ProfileCategory::Sdk);
}

// The SDK's threads. Created on first use and never torn down: a device's SDK lives as long as
// the process, and a worker blocked on its queue costs nothing at exit.
struct Workers {
  // The threads keep references to these elements, so this object must outlive them; TheWorkers
  // never deletes it.
  Worker workers[AdMediation::kWorkerCount];
  Workers() {
    for (int i = 0; i < AdMediation::kWorkerCount; ++i)
      std::thread([&w = workers[i], i] { Run(w, i); }).detach();
  }
  static void Run(Worker& w, int index) {
    engine::Profiler::SetThreadName("Ad SDK " + std::to_string(index + 1));
    std::unique_lock lock(w.mutex);
    for (;;) {
      // The predicate covers spurious wakeups and also work posted before the thread got here,
      // whose notification nobody was waiting for.
      w.wake.wait(lock, [&w] { return !w.queue.empty(); });
      // The item is moved out of the deque before the pop, so it stays valid once the lock is
      // released.
      auto [key, work] = std::move(w.queue.front());
      w.queue.pop_front();
      w.busy = true;
      // Listeners may start another operation from a callback. That can post to this same worker
      // and take this mutex, so holding it here would deadlock.
      lock.unlock();
      {
        APPHOST_PROFILE_SCOPE_ID(WorkName(key));
        work();
      }
      work = nullptr;  // the work's captures die off the lock too
      lock.lock();
      w.busy = false;
      // Checked under the lock after `busy` is cleared, so a waiter that wakes finds both halves
      // of its condition settled.
      if (w.queue.empty()) w.idle.notify_all();
    }
  }
};

Workers& TheWorkers() {
  static Workers* workers = new Workers();
  return *workers;
}

// State shared by callers and workers, guarded by `mutex`. `units` holds the configured
// behaviours, with an empty id as the kind's default; `loaded` holds the units that a load has
// filled and nothing has used up or closed yet.
struct Config {
  std::mutex mutex;
  std::map<std::pair<AdKind, std::string>, AdUnitBehaviour, std::less<>> units;
  std::set<std::pair<AdKind, std::string>, std::less<>> loaded;
};

// Allocated once and not destroyed, because the detached workers may still use it while the
// process is exiting.
Config& TheConfig() {
  static Config* config = new Config();
  return *config;
}

std::string KeyOf(AdKind kind, std::string_view id) {
  return std::to_string(static_cast<int>(kind)) + ":" + std::string(id);
}

// Loads are not counted: filling the same unit twice leaves one entry, which serves one rewarded
// or interstitial show. Clearing a unit that is not loaded does nothing.
void SetLoaded(AdKind kind, const std::string& id, bool loaded) {
  Config& c = TheConfig();
  std::lock_guard lock(c.mutex);
  if (loaded)
    c.loaded.emplace(kind, id);
  else
    c.loaded.erase({kind, id});
}

// Takes the load; false when there was none.
bool UseLoad(AdKind kind, const std::string& id) {
  Config& c = TheConfig();
  std::lock_guard lock(c.mutex);
  // Test and removal happen under one lock, so a single load cannot satisfy two shows.
  return c.loaded.erase({kind, id}) > 0;
}

// Makes a fresh copy for the operation, so a listener that changes it does not alter the
// configuration. Only empty names are filled in: with the default behaviour and id "home", both
// placement and adUnitId become "home".
CallbackInfoPtr InfoFor(const AdUnitBehaviour& b, const std::string& id) {
  auto info = std::make_shared<CallbackInfo>(b.info);
  if (info->placement.empty()) info->placement = id;
  if (info->adUnitId.empty()) info->adUnitId = id;
  return info;
}

// ---- raising events by name --------------------------------------------------------------------

bool ArgTo(const EventArg& a, Text& out) {
  // The ArgTo overloads are chosen by the event's parameter type. Here nil becomes a null string;
  // a number or bool is refused, not turned into text.
  if (std::holds_alternative<std::monostate>(a)) {
    out.reset();
    return true;
  }
  if (auto* s = std::get_if<std::string>(&a)) {
    out = *s;
    return true;
  }
  return false;
}
bool ArgTo(const EventArg& a, bool& out) {
  // Nil is not accepted for a bool, so an event with a bool parameter must be given that argument
  // explicitly.
  if (auto* b = std::get_if<bool>(&a)) {
    out = *b;
    return true;
  }
  return false;
}
bool ArgTo(const EventArg& a, int& out) {
  // The range check comes before the cast: 50.0 passes as 50, while 2.5 and NaN are refused.
  if (auto* d = std::get_if<double>(&a); d && IsAdProgress(*d)) {
    out = static_cast<int>(*d);
    return true;
  }
  return false;
}
bool ArgTo(const EventArg& a, CallbackInfoPtr& out) {
  if (std::holds_alternative<std::monostate>(a)) {
    out.reset();
    return true;
  }
  if (auto* p = std::get_if<CallbackInfoPtr>(&a)) {
    out = *p;
    return true;
  }
  return false;
}

// Converts args to the member's parameter types and calls it; missing trailing arguments are
// nil (a null string or callback info), as a Java caller may pass them.
template <class L, class... P>
bool Apply(L& l, void (L::*m)(P...), const std::vector<EventArg>& args) {
  // Extra arguments are an error, not ignored.
  if (args.size() > sizeof...(P)) return false;
  std::tuple<std::remove_cvref_t<P>...> values;
  bool ok = true;
  size_t i = 0;
  // The fold runs left to right, pairing parameter i with argument i and using nil past the end. A
  // load-fail event given only "home" gets a null code and message, but onAdVideoProgress given
  // only "home" fails, since its int cannot be nil.
  std::apply(
      [&](auto&... v) {
        ((ok = ok && ArgTo(i < args.size() ? args[i] : EventArg{}, v), ++i), ...);
      },
      values);
  // The listener is called only once all the conversions have succeeded, so a bad argument never
  // causes a partial event.
  if (!ok) return false;
  std::apply([&](auto&... v) { (l.*m)(v...); }, values);
  return true;
}

// Maps an event name to a plain function that unpacks the arguments. The keys are views, which is
// fine for the string literals the macro produces.
template <class L>
using EventTable = std::map<std::string_view, bool (*)(L&, const std::vector<EventArg>&)>;

// Uses the one token `name` both as the lookup string and as the member to call, so the two cannot
// drift apart. The lambda captures nothing, which lets it convert to the table's function pointer.
#define APPHOST_SDK_EVENT(L, name)                                                      \
  {                                                                                     \
#name, [](L & l, const std::vector <EventArg>& a) { return Apply(l, &L::name, a); } \
  }

template <class L>
bool Raise(const EventTable<L>& table, L& l, std::string_view event,
           const std::vector<EventArg>& args) {
  // The second test runs only when the name is known, so an unknown event calls nothing and
  // returns false.
  auto it = table.find(event);
  return it != table.end() && it->second(l, args);
}

}  // namespace

bool AdMediation::RaiseEvent(RewardedVideoListener& l, std::string_view event,
                             const std::vector<EventArg>& args) {
  using L = RewardedVideoListener;
  // Built on the first call and only read afterwards. A listener method can be raised by name only
  // if it is listed here.
  static const EventTable<L> table = {
      APPHOST_SDK_EVENT(L, onRewardedVideoAdLoaded),
      APPHOST_SDK_EVENT(L, onRewardedVideoAdLoadFail),
      APPHOST_SDK_EVENT(L, onRewardedVideoAdPlayStart),
      APPHOST_SDK_EVENT(L, onRewardedVideoAdPlayEnd),
      APPHOST_SDK_EVENT(L, onRewardedVideoAdPlayFail),
      APPHOST_SDK_EVENT(L, onRewardedVideoAdPlayClosed),
      APPHOST_SDK_EVENT(L, onRewardedVideoAdPlayClicked),
      APPHOST_SDK_EVENT(L, onReward),
  };
  return Raise(table, l, event, args);
}

// The listener's type picks the table, so names shared between listeners, such as onAdLoadFail, do
// not clash. Near matches are not forgiven: native ads use onAdLoaded, banners onAdLoad.
bool AdMediation::RaiseEvent(NativeAdListener& l, std::string_view event,
                             const std::vector<EventArg>& args) {
  using L = NativeAdListener;
  static const EventTable<L> table = {
      APPHOST_SDK_EVENT(L, onAdLoaded),        APPHOST_SDK_EVENT(L, onAdLoadFail),
      APPHOST_SDK_EVENT(L, onAdImpressed),     APPHOST_SDK_EVENT(L, onAdClicked),
      APPHOST_SDK_EVENT(L, onAdVideoStart),    APPHOST_SDK_EVENT(L, onAdVideoEnd),
      APPHOST_SDK_EVENT(L, onAdVideoProgress), APPHOST_SDK_EVENT(L, onAdCloseButtonClicked),
  };
  return Raise(table, l, event, args);
}

bool AdMediation::RaiseEvent(BannerListener& l, std::string_view event,
                             const std::vector<EventArg>& args) {
  using L = BannerListener;
  static const EventTable<L> table = {
      APPHOST_SDK_EVENT(L, onAdAutoRefresh), APPHOST_SDK_EVENT(L, onAdAutoRefreshFail),
      APPHOST_SDK_EVENT(L, onAdClick),       APPHOST_SDK_EVENT(L, onAdClose),
      APPHOST_SDK_EVENT(L, onAdImpress),     APPHOST_SDK_EVENT(L, onAdLoad),
      APPHOST_SDK_EVENT(L, onAdLoadFail),    APPHOST_SDK_EVENT(L, onAdCloseButtonTapped),
  };
  return Raise(table, l, event, args);
}

bool AdMediation::RaiseEvent(InterstitialListener& l, std::string_view event,
                             const std::vector<EventArg>& args) {
  using L = InterstitialListener;
  // onInterstitialAdFailedToShow takes the id alone, so passing a code or message with it makes
  // the raise return false.
  static const EventTable<L> table = {
      APPHOST_SDK_EVENT(L, onInterstitialAdClick),
      APPHOST_SDK_EVENT(L, onInterstitialAdClose),
      APPHOST_SDK_EVENT(L, onInterstitialAdEndPlayingVideo),
      APPHOST_SDK_EVENT(L, onInterstitialAdFailedToPlayVideo),
      APPHOST_SDK_EVENT(L, onInterstitialAdLoad),
      APPHOST_SDK_EVENT(L, onInterstitialAdLoadFail),
      APPHOST_SDK_EVENT(L, onInterstitialAdShow),
      APPHOST_SDK_EVENT(L, onInterstitialAdStartPlayingVideo),
      APPHOST_SDK_EVENT(L, onInterstitialAdFailedToShow),
  };
  return Raise(table, l, event, args);
}

#undef APPHOST_SDK_EVENT

// ---- configuration -----------------------------------------------------------------------------

void AdMediation::Configure(AdKind kind, std::string_view placementId, AdUnitBehaviour behaviour) {
  Config& c = TheConfig();
  std::lock_guard lock(c.mutex);
  // Replaces any earlier setting for this unit and leaves its loaded state alone. Queued
  // operations that have not started yet will see the new setting.
  c.units[{kind, std::string(placementId)}] = std::move(behaviour);
}

// Also forgets the loads, so a show needs a new load first. Work already queued is not cancelled;
// it runs with the default behaviour unless something is configured again before then.
void AdMediation::ResetConfiguration() {
  Config& c = TheConfig();
  std::lock_guard lock(c.mutex);
  c.units.clear();
  c.loaded.clear();
}

// Tries the exact placement, then the kind's entry under the empty id, then the built-in defaults.
// The first match is used whole; fields are not merged between levels. It returns a copy, so the
// caller can use it after the lock is gone.
AdUnitBehaviour AdMediation::BehaviourOf(AdKind kind, std::string_view placementId) {
  Config& c = TheConfig();
  std::lock_guard lock(c.mutex);
  if (auto it = c.units.find(std::make_pair(kind, std::string(placementId))); it != c.units.end())
    return it->second;
  if (auto it = c.units.find(std::make_pair(kind, std::string())); it != c.units.end())
    return it->second;
  return AdUnitBehaviour{};
}

bool AdMediation::IsReady(AdKind kind, std::string_view placementId) {
  Config& c = TheConfig();
  std::lock_guard lock(c.mutex);
  return c.loaded.count({kind, std::string(placementId)}) > 0;
}

// ---- workers -----------------------------------------------------------------------------------

namespace {

// The frame-stepped queue.
struct Stepped {
  // Guards both the mode flag and the queue, so Post reads the mode and appends in one step.
  std::mutex mutex;
  bool on = false;
  std::deque<std::pair<std::string, std::function<void()>>> queue;
};

Stepped& TheStepped() {
  static Stepped* stepped = new Stepped();
  return *stepped;
}

}  // namespace

// Affects later posts only. Work already waiting stays in the stepped queue until RunPosted or
// WaitIdle runs it.
void AdMediation::SetFrameStepped(bool on) {
  Stepped& s = TheStepped();
  std::lock_guard lock(s.mutex);
  s.on = on;
}

void AdMediation::RunPosted(const std::function<void(std::string_view key)>& observe) {
  std::deque<std::pair<std::string, std::function<void()>>> now;
  {
    Stepped& s = TheStepped();
    std::lock_guard lock(s.mutex);
    // Taking the whole queue lets the work run without the lock, which it needs because a callback
    // may call Post and lock this same mutex.
    now.swap(s.queue);
  }
  // Work posted while these run waits for the next call.
  for (auto& [key, work] : now) {
    if (observe) observe(key);
    APPHOST_PROFILE_SCOPE_ID(WorkName(key));
    work();
  }
}

// In stepped mode no worker is involved and a single queue keeps the posting order across all
// keys. Otherwise order holds only within one worker.
void AdMediation::Post(std::string_view key, std::function<void()> work) {
  {
    Stepped& s = TheStepped();
    std::lock_guard lock(s.mutex);
    if (s.on) {
      s.queue.emplace_back(std::string(key), std::move(work));
      return;
    }
  }
  Workers& all = TheWorkers();
  // Equal keys hash to the same worker, which keeps one unit's events in order. Different keys may
  // share a worker too, so a slow listener can hold up other units.
  Worker& w = all.workers[std::hash<std::string_view>{}(key) % kWorkerCount];
  {
    std::lock_guard lock(w.mutex);
    w.queue.emplace_back(std::string(key), std::move(work));
  }
  // One notification is enough, since just one thread waits on each worker's `wake`.
  w.wake.notify_one();
}

// Must not be called from work running on a worker: that worker's `busy` stays true until the work
// returns, so the wait would never end.
void AdMediation::WaitIdle() {
  // Stepped work runs here on the calling thread, since the workers do not look at that queue.
  RunPosted();
  for (Worker& w : TheWorkers().workers) {
    std::unique_lock lock(w.mutex);
    w.idle.wait(lock, [&w] { return w.queue.empty() && !w.busy; });
  }
}

// ---- operations --------------------------------------------------------------------------------

void AdMediation::LoadRewardedVideo(std::string id, std::shared_ptr<RewardedVideoListener> l) {
  // With no listener nothing is posted, so the unit does not become loaded either.
  if (!l) return;
  // The key is built before `id` is moved into the lambda, which would leave it unusable here. The
  // other operations rely on the same order.
  const std::string key = KeyOf(AdKind::RewardedVideo, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    // Read when the work runs, not when the load was requested.
    const AdUnitBehaviour b = BehaviourOf(AdKind::RewardedVideo, id);
    if (!b.fill) {
      l->onRewardedVideoAdLoadFail(id, b.failCode, b.failMessage);
      return;
    }
    // Recorded before the callback, so a listener that asks IsReady or shows the ad from it finds
    // the unit loaded.
    SetLoaded(AdKind::RewardedVideo, id, true);
    l->onRewardedVideoAdLoaded(id);
  });
}

void AdMediation::ShowRewardedVideo(std::string id, std::shared_ptr<RewardedVideoListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::RewardedVideo, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::RewardedVideo, id);
    // The load is taken before playFails is looked at, so a failed play uses it up as well and
    // another show needs a new load.
    if (!UseLoad(AdKind::RewardedVideo, id)) {
      l->onRewardedVideoAdPlayFail(id, std::string("4002"), std::string("ad not ready"));
      return;
    }
    if (b.playFails) {
      l->onRewardedVideoAdPlayFail(id, b.playFailCode, b.playFailMessage);
      return;
    }
    // The events of this show share one info object. The reward comes after the end of play and
    // before the close, and the close repeats whether it was earned.
    CallbackInfoPtr info = InfoFor(b, id);
    l->onRewardedVideoAdPlayStart(id, info);
    if (b.click) l->onRewardedVideoAdPlayClicked(id, info);
    l->onRewardedVideoAdPlayEnd(id, info);
    if (b.reward) l->onReward(id, info);
    l->onRewardedVideoAdPlayClosed(id, b.reward, info);
  });
}

void AdMediation::LoadNative(std::string id, std::shared_ptr<NativeAdListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Native, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Native, id);
    if (!b.fill) {
      l->onAdLoadFail(id, b.failCode, b.failMessage);
      return;
    }
    SetLoaded(AdKind::Native, id, true);
    l->onAdLoaded(id);
  });
}

// Without a load the show ends silently, with no event raised. Otherwise the unit stays loaded
// until just before the close event.
void AdMediation::ShowNative(std::string id, std::shared_ptr<NativeAdListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Native, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Native, id);
    // A native ad stays on screen until closed, so a show keeps the load.
    if (!IsReady(AdKind::Native, id)) return;
    CallbackInfoPtr info = InfoFor(b, id);
    l->onAdImpressed(id, info);
    // An empty progress list means an ad without video, so the start and end events are left out
    // too. The default list gives start, 0, 50, 100, end.
    if (!b.progress.empty()) {
      l->onAdVideoStart(id);
      for (int p : b.progress) l->onAdVideoProgress(id, p);
      l->onAdVideoEnd(id);
    }
    if (b.click) l->onAdClicked(id, info);
    // Cleared before the close event, so the listener already sees the unit as not ready and can
    // load it again.
    SetLoaded(AdKind::Native, id, false);
    l->onAdCloseButtonClicked(id, info);
  });
}

void AdMediation::LoadBanner(std::string id, std::shared_ptr<BannerListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Banner, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Banner, id);
    if (!b.fill) {
      l->onAdLoadFail(id, b.failCode, b.failMessage);
      return;
    }
    SetLoaded(AdKind::Banner, id, true);
    l->onAdLoad(id);
  });
}

// The load is checked but not taken, so a banner can be shown repeatedly until HideBanner clears
// it. For banners playFails makes the refresh fail, not the show: the impression is still raised.
void AdMediation::ShowBanner(std::string id, std::shared_ptr<BannerListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Banner, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Banner, id);
    if (!IsReady(AdKind::Banner, id)) return;
    CallbackInfoPtr info = InfoFor(b, id);
    l->onAdImpress(id, info);
    if (b.click) l->onAdClick(id, info);
    // A banner on screen refreshes itself; one refresh stands for the cycle.
    if (b.playFails)
      l->onAdAutoRefreshFail(id, b.playFailCode, b.playFailMessage);
    else
      l->onAdAutoRefresh(id, info);
  });
}

void AdMediation::HideBanner(std::string id, std::shared_ptr<BannerListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Banner, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Banner, id);
    if (!IsReady(AdKind::Banner, id)) return;
    // Clearing first makes a second hide a no-op with no events. The tap is then reported before
    // the close.
    SetLoaded(AdKind::Banner, id, false);
    l->onAdCloseButtonTapped(id, InfoFor(b, id));
    l->onAdClose(id);
  });
}

void AdMediation::LoadInterstitial(std::string id, std::shared_ptr<InterstitialListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Interstitial, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Interstitial, id);
    if (!b.fill) {
      l->onInterstitialAdLoadFail(id, b.failCode, b.failMessage);
      return;
    }
    SetLoaded(AdKind::Interstitial, id, true);
    l->onInterstitialAdLoad(id);
  });
}

void AdMediation::ShowInterstitial(std::string id, std::shared_ptr<InterstitialListener> l) {
  if (!l) return;
  const std::string key = KeyOf(AdKind::Interstitial, id);
  Post(key, [id = std::move(id), l = std::move(l)] {
    const AdUnitBehaviour b = BehaviourOf(AdKind::Interstitial, id);
    // Takes the load, as rewarded video does, but the failure event carries only the id, with no
    // code or message.
    if (!UseLoad(AdKind::Interstitial, id)) {
      l->onInterstitialAdFailedToShow(id);
      return;
    }
    CallbackInfoPtr info = InfoFor(b, id);
    l->onInterstitialAdShow(id, info);
    // A failed video does not end the show, unlike for rewarded video: the ad is already on
    // screen, so the click, if configured, and the close still follow.
    if (b.playFails) {
      l->onInterstitialAdFailedToPlayVideo(id, b.playFailCode, b.playFailMessage);
    } else {
      l->onInterstitialAdStartPlayingVideo(id, info);
      l->onInterstitialAdEndPlayingVideo(id, info);
    }
    if (b.click) l->onInterstitialAdClick(id, info);
    l->onInterstitialAdClose(id, info);
  });
}

}  // namespace sdk
