#include "host/services/timer_manager.h"

#include "platform/engine/engine.h"

namespace AppFramework {

TimerManager::TimerManager() {
  std::lock_guard lock(instanseMutex_);
  instanse_ = this;
}

TimerManager::~TimerManager() {
  std::lock_guard lock(instanseMutex_);
  if (instanse_ == this) instanse_ = nullptr;
}

bool TimerManager::Dispatch(std::function<void()> job) {
  std::lock_guard lock(instanseMutex_);
  TimerManager* self = instanse_;
  if (!self) return false;
  {
    std::lock_guard jobsLock(self->jobsMutex_);
    self->jobs_.push_back(std::move(job));
  }
  // The record lives in objects, which the instance owns, so `self` outlives it.
  self->addSchedule(0, 1, [self](float) { self->RunOldestJob(); });
  return true;
}

void TimerManager::RunOldestJob() {
  std::function<void()> job;
  {
    std::lock_guard lock(jobsMutex_);
    if (jobs_.empty()) return;
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  job();
}

TimerInfoPtr TimerManager::addSchedule(float second, int looptime, TimerInfo::Action func) {
  auto info = std::make_shared<TimerInfo>(second, looptime, std::move(func));
  std::lock_guard lock(mutex_);
  objects.push_back(info);
  return info;
}

size_t TimerManager::count() const {
  std::lock_guard lock(mutex_);
  return objects.size();
}

void TimerManager::Update() {
  Tick(static_cast<float>(engine::Engine::Current()->time().unscaledDeltaTime));
}

void TimerManager::Tick(float unscaledDeltaTime) {
  std::unique_lock lock(mutex_);
  bool dropAny = false;
  // Walking down from the end keeps indices below the current one valid while callbacks append.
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
    if (!info.func) continue;
    // The lock is released around the call so the callback may schedule again; the record is
    // held so the callback may drop the caller's last reference to it.
    TimerInfoPtr keep = objects[i];
    lock.unlock();
    keep->func(a - c);
    lock.lock();
  }
  // One compaction per pass, so many timers ending together cost linear time.
  if (dropAny) std::erase_if(objects, [](const TimerInfoPtr& t) { return t->dropped_; });
}

void TimerManager::OnDestroy() {
  StopAllCoroutines();
  std::lock_guard lock(instanseMutex_);
  if (instanse_ == this) instanse_ = nullptr;
}

}  // namespace AppFramework
