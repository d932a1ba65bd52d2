// The device's location service (scripts know it as Input.location). Start switches it on; it
// reports Initializing for the profile's start-up seconds of unscaled frame time, then Running
// with its fix, or Failed. Stop switches it off. Whether the user allows it, the start-up time,
// the failure and the fix come from the launch profile's location settings, read at Start.
// Main thread only.
#pragma once

namespace engine {

enum class LocationServiceStatus : int { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 };

struct LocationInfo {
  float latitude = 0;
  float longitude = 0;
  float altitude = 0;
  float horizontalAccuracy = 0;
  float verticalAccuracy = 0;
  double timestamp = 0;
};

class LocationService {
 public:
  static bool isEnabledByUser();
  static LocationServiceStatus status();
  // Switches the service on; a service already starting or running carries on. A service the
  // user has disabled stays stopped.
  static void Start();
  static void Stop();
  // The last fix; all zero before the service first ran.
  static LocationInfo lastData();
  // Back to stopped with no fix (tests).
  static void Reset();
};

}  // namespace engine
