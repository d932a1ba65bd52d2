/*
 * Logs vibration and movie requests and keeps their counts, the last movie path and its background
 * in one record shared by the whole process. A movie request is logged and recorded before the
 * file is looked up, so one for a missing movie still counts; the lookup decides just the warning
 * and the return value. The getters and ResetRecord take the same mutex as the requests.
 */
#include "platform/engine/device/device.h"

#include <zip.h>

#include <filesystem>
#include <mutex>

#include "platform/engine/base/log.h"
#include "platform/engine/device/profile.h"

namespace engine {
namespace {

// The mutex guards the other fields.
struct Record {
  std::mutex mutex;
  int vibrations = 0;
  int movies = 0;
  std::string lastMovie;
  Color lastBackground = Color::black();
};

// Allocated once and never deleted, so the record can still be used while other static objects are
// being destroyed at exit.
Record& TheRecord() {
  static Record* record = new Record();
  return *record;
}

// substr clamps the length, so a string shorter than the prefix compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Looks the movie up where the platform's player would: in the package's assets on Android,
// under the streaming assets folder elsewhere.
bool MovieExists(std::string_view path) {
  if (StartsWith(path, "http://") || StartsWith(path, "https://")) return true;
  if (path.empty()) return false;
  // Leading slashes go because the joins below add their own: "/intro.mp4" becomes "intro.mp4".
  std::string relative(path);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  const std::string streaming = Application::streamingAssetsPath();
  constexpr std::string_view kJar = "jar:file://";
  if (StartsWith(streaming, kJar)) {
    const size_t bang = streaming.find("!/");
    if (bang == std::string::npos) return false;
    const std::string zipPath = streaming.substr(kJar.size(), bang - kJar.size());
    const std::string entry = streaming.substr(bang + 2) + "/" + relative;
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (!archive) return false;
    const bool found = zip_name_locate(archive, entry.c_str(), 0) >= 0;
    zip_discard(archive);
    return found;
  }
  // With an error_code a failed lookup gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(streaming + "/" + relative, ec);
}

}  // namespace

void Handheld::Vibrate() {
  Record& r = TheRecord();
  {
    // The inner scope releases the mutex before the log call.
    std::lock_guard lock(r.mutex);
    ++r.vibrations;
  }
  Log::Info("Handheld.Vibrate");
}

bool Handheld::PlayFullScreenMovie(std::string_view path, Color background,
                                   FullScreenMovieControlMode controlMode,
                                   FullScreenMovieScalingMode scalingMode) {
  Record& r = TheRecord();
  {
    std::lock_guard lock(r.mutex);
    ++r.movies;
    r.lastMovie = std::string(path);
    r.lastBackground = background;
  }
  Log::Info("Handheld.PlayFullScreenMovie " + std::string(path) + " background #" +
            ColorUtility::ToHtmlStringRGBA(background) + " control " +
            std::to_string(static_cast<int>(controlMode)) + " scaling " +
            std::to_string(static_cast<int>(scalingMode)));
  if (!MovieExists(path)) {
    Log::Warning("Handheld.PlayFullScreenMovie: no movie at " + std::string(path));
    return false;
  }
  return true;
}

int Handheld::vibrateCount() {
  std::lock_guard lock(TheRecord().mutex);
  return TheRecord().vibrations;
}

int Handheld::movieCount() {
  std::lock_guard lock(TheRecord().mutex);
  return TheRecord().movies;
}

std::string Handheld::lastMoviePath() {
  // The returned string is copied while the lock is still held.
  std::lock_guard lock(TheRecord().mutex);
  return TheRecord().lastMovie;
}

Color Handheld::lastMovieBackground() {
  std::lock_guard lock(TheRecord().mutex);
  return TheRecord().lastBackground;
}

void Handheld::ResetRecord() {
  Record& r = TheRecord();
  std::lock_guard lock(r.mutex);
  r.vibrations = 0;
  r.movies = 0;
  r.lastMovie.clear();
  r.lastBackground = Color::black();
}

}  // namespace engine
