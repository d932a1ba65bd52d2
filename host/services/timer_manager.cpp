#include "host/services/timer_manager.h"

#include <algorithm>
#include <thread>

#include "platform/engine/core/engine.h"

namespace AppFramework {

TimerManager::TimerManager() { instanse_.store(this); }

TimerManager::~TimerManager() {
  Retire();
  // Arrivals that never joined the list die with the manager.
  for (TimerInfo* p = arrivals_.exchange(nullptr); p;) {
    TimerInfo* next = p->arrivalNext_;
    p->arrivalKeep_.reset();
    p = next;
  }
}

void TimerManager::Retire() {
  TimerManager* self = this;
  instanse_.compare_exchange_strong(self, nullptr);
  while (dispatching_.load() != 0) std::this_thread::yield();
}

void TimerManager::Arrive(TimerInfoPtr info) {
  TimerInfo* raw = info.get();
  raw->arrivalKeep_ = std::move(info);
  raw->arrivalNext_ = arrivals_.load(std::memory_order_relaxed);
  while (!arrivals_.compare_exchange_weak(raw->arrivalNext_, raw, std::memory_order_release,
                                          std::memory_order_relaxed)) {
  }
}

TimerInfoPtr TimerManager::addSchedule(float second, int looptime, TimerInfo::Action func) {
  auto info = std::make_shared<TimerInfo>(second, looptime, std::move(func));
  Arrive(info);
  return info;
}

bool TimerManager::DispatchRecord(TimerInfoPtr info) {
  // Counted before the instance is read, so Retire, which clears the instance first, waits for
  // every dispatch that may have seen it.
  dispatching_.fetch_add(1);
  TimerManager* self = instanse_.load();
  if (self) {
    // The record lives in objects, which the instance owns, so `self` outlives it.
    info->func = [self](float) { self->RunOldestJob(); };
    self->Arrive(std::move(info));
  }
  dispatching_.fetch_sub(1);
  return self != nullptr;
}

void TimerManager::TakeArrivals() {
  TimerInfo* p = arrivals_.exchange(nullptr, std::memory_order_acquire);
  if (!p) return;
  // The stack is newest first; the list and the jobs keep scheduling order.
  const size_t first = objects.size();
  for (; p; p = p->arrivalNext_) objects.push_back(std::move(p->arrivalKeep_));
  std::reverse(objects.begin() + static_cast<std::ptrdiff_t>(first), objects.end());
  for (size_t i = first; i < objects.size(); ++i)
    if (objects[i]->job_) jobs_.push_back(objects[i]->job_);
}

void TimerManager::RunOldestJob() {
  // The job's record is older than the one firing, so it is still in the list.
  if (jobs_.empty()) return;
  TimerInfo::Job* job = jobs_.front();
  jobs_.pop_front();
  job->Run();
}

size_t TimerManager::count() const {
  // Only the main thread takes arrivals off the stack, so walking it from here is safe.
  size_t n = objects.size();
  for (TimerInfo* p = arrivals_.load(std::memory_order_acquire); p; p = p->arrivalNext_) ++n;
  return n;
}

void TimerManager::Update() {
  Tick(static_cast<float>(engine::Engine::Current()->time().unscaledDeltaTime));
}

void TimerManager::Tick(float unscaledDeltaTime) {
  TakeArrivals();
  bool dropAny = false;
  // Records scheduled during the pass wait among the arrivals, so the walk sees only the list
  // it began with, and no record leaves it before the pass ends.
  for (size_t i = objects.size(); i-- > 0;) {
    TimerInfo& info = *objects[i];
    if (info.looptime == 0) {
      info.dropped_ = true;
      dropAny = true;
      continue;
    }
    info.Countdown_time += unscaledDeltaTime;
    if (info.Countdown_time < info.second) continue;
    const float a = info.Countdown_time;
    const float c = info.Last_Countdown_time;
    info.Countdown_time = a - info.second;
    info.Last_Countdown_time = a - info.second;
    if (info.looptime > 0) --info.looptime;
    if (info.func) info.func(a - c);
  }
  // One compaction per pass, so many timers ending together cost linear time.
  if (dropAny) std::erase_if(objects, [](const TimerInfoPtr& t) { return t->dropped_; });
}

void TimerManager::OnDestroy() {
  StopAllCoroutines();
  Retire();
}

}  // namespace AppFramework
