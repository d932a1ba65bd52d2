#include "host/services/timer_manager.h"

#include "platform/engine/core/engine.h"

namespace AppFramework {

TimerManager::TimerManager() {
  instanse_.store(this);
}

TimerManager::~TimerManager() {
  Retire();
}

void TimerManager::Retire() {
  std::lock_guard lock(dispatchMutex_);
  TimerManager* self = this;
  instanse_.compare_exchange_strong(self, nullptr);
}

void TimerManager::Arrive(TimerInfoPtr info) {
  std::lock_guard lock(arrivalsMutex_);
  arrivals_.push_back(std::move(info));
}

TimerInfoPtr TimerManager::addSchedule(float second, int looptime, TimerInfo::Action func) {
  auto info = std::make_shared<TimerInfo>(second, looptime, std::move(func));
  Arrive(info);
  return info;
}

bool TimerManager::DispatchRecord(TimerInfoPtr info) {
  std::lock_guard lock(dispatchMutex_);
  TimerManager* self = instanse_.load();
  if (!self) return false;
  // The record lives in objects, which the instance owns, so `self` outlives it.
  info->func = [self](float) { self->RunOldestJob(); };
  self->Arrive(std::move(info));
  return true;
}

void TimerManager::TakeArrivals() {
  std::vector<TimerInfoPtr> arrived;
  {
    std::lock_guard lock(arrivalsMutex_);
    arrived.swap(arrivals_);
  }
  for (TimerInfoPtr& info : arrived) {
    if (info->job_) jobs_.push_back(info->job_);
    objects.push_back(std::move(info));
  }
}

void TimerManager::RunOldestJob() {
  // The job's record is older than the one firing, so it is still in the list.
  if (jobs_.empty()) return;
  TimerInfo::Job* job = jobs_.front();
  jobs_.pop_front();
  job->Run();
}

size_t TimerManager::count() const {
  std::lock_guard lock(arrivalsMutex_);
  return objects.size() + arrivals_.size();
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
