#include "platform/engine/device/device_location.h"

#include "platform/engine/core/clock.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/device/profile.h"

namespace engine {
namespace {

struct Service {
  bool on = false;
  double startedAt = 0;  // unscaled time of Start
  LocationSettings settings;
  LocationInfo last;
  bool hasFix = false;
};

Service& TheService() {
  static Service s;
  return s;
}

double Now() {
  return WallClock::Now();
}

// In double precision, as the frame routines' waits count: single-precision seconds made a
// request that waited exactly the start-up time see it unfinished from some frames.
double UnscaledTime() {
  const Engine* engine = Engine::Current();
  return engine ? engine->time().unscaledTime : 0;
}

// Start-up runs on the frame clock, so a manual clock steps it exactly.
LocationServiceStatus Current(Service& s) {
  if (!s.on) return LocationServiceStatus::Stopped;
  if (UnscaledTime() - s.startedAt < s.settings.startSeconds)
    return LocationServiceStatus::Initializing;
  if (s.settings.fails) return LocationServiceStatus::Failed;
  if (!s.hasFix) {
    const LocationSettings& c = s.settings;
    s.last = {c.latitude,           c.longitude,        c.altitude,
              c.horizontalAccuracy, c.verticalAccuracy, c.timestamp != 0 ? c.timestamp : Now()};
    s.hasFix = true;
  }
  return LocationServiceStatus::Running;
}

}  // namespace

bool LocationService::isEnabledByUser() {
  return Application::location().enabled;
}

LocationServiceStatus LocationService::status() {
  return Current(TheService());
}

void LocationService::Start() {
  Service& s = TheService();
  const LocationServiceStatus now = Current(s);
  if (now == LocationServiceStatus::Initializing || now == LocationServiceStatus::Running) return;
  s.settings = Application::location();
  if (!s.settings.enabled) return;
  s.on = true;
  s.hasFix = false;
  s.startedAt = UnscaledTime();
}

void LocationService::Stop() {
  TheService().on = false;
}

LocationInfo LocationService::lastData() {
  Service& s = TheService();
  Current(s);
  return s.last;
}

void LocationService::Reset() {
  TheService() = Service{};
}

}  // namespace engine
