#include "host/extends/timer_ext.h"

#include "host/extends/forwarding_call.h"
#include "host/services/timer_manager.h"
#include "platform/engine/core/time.h"

namespace Extends {

CountTimerInfoPtr TimerExt::addSchedule(float second, int looptime, lua::Function func,
                                        bool isunscale) {
  auto info = std::make_shared<CountTimerInfo>(second, looptime, std::move(func), isunscale);
  objects.push_back(info);
  return info;
}

void TimerExt::Update() {
  Tick(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void TimerExt::Tick(float deltaTime, float unscaledDeltaTime) {
  size_t count = objects.size();
  size_t i = 0;
  while (i < count) {
    // The common case, an idle record, stays a few instructions so many records are in flight.
    CountTimerInfo& info = *objects[i];
    if (info.looptime != 0) {
      info.Countdown_time += info.isunscale ? unscaledDeltaTime : deltaTime;
      if (info.Countdown_time < info.second) {
        ++i;
        continue;
      }
    }
    if (!Settle(i, count)) return;
  }
}

bool TimerExt::Settle(size_t& i, size_t& count) {
  CountTimerInfo& info = *objects[i];
  if (info.looptime == 0) {
    info.func.Dispose();
    objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
    --count;
    return true;
  }
  const double elapsed = static_cast<double>(info.Countdown_time) - info.Last_Countdown_time;
  info.Countdown_time -= info.second;
  info.Last_Countdown_time = info.Countdown_time;
  if (info.looptime >= 1) --info.looptime;
  // Held: the callback may drop the script's last copy of the record.
  const CountTimerInfoPtr keep = objects[i];
  ForwardCall(keep->func, elapsed);
  ++i;
  // The callback may have destroyed this behaviour; its records are then handed off.
  return !IsDestroyed();
}

void TimerExt::OnDestroy() {
  AppFramework::TimerManager* manager = AppFramework::TimerManager::Instanse();
  if (!manager) return;
  std::vector<CountTimerInfoPtr> records = objects;
  manager->addSchedule(0, 1, [records](float) {
    for (const CountTimerInfoPtr& r : records) r->func.Dispose();
  });
}

}  // namespace Extends
