// Stand-ins for the phone's own hardware: there is no vibrator or movie player on this host, so
// each request is logged at info level and recorded for whoever wants to check it was made.
// Network reachability is the launch profile's (Application::internetReachability()).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/base/color.h"

namespace engine {

enum class FullScreenMovieControlMode : int {
  Full = 0,
  Minimal = 1,
  CancelOnInput = 2,
  Hidden = 3
};
enum class FullScreenMovieScalingMode : int { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

class Handheld {
 public:
  static void Vibrate();

  // `path` is relative to the streaming assets, or an http(s) URL. True when the movie exists
  // (a URL is taken as playable); a missing file is logged as a warning and gives false.
  static bool PlayFullScreenMovie(
      std::string_view path, Color background = Color::black(),
      FullScreenMovieControlMode controlMode = FullScreenMovieControlMode::Full,
      FullScreenMovieScalingMode scalingMode = FullScreenMovieScalingMode::AspectFit);

  // What was asked since the last reset.
  static int vibrateCount();
  static int movieCount();
  static std::string lastMoviePath();
  static Color lastMovieBackground();
  static void ResetRecord();
};

}  // namespace engine
