// The first-run installer: the component of the first scene that puts the packaged resources
// into Util::DataPath() when a new main version ships (or an installation was interrupted),
// shows the progress bar meanwhile, records the installed version and then hands over to
// GameBegin.Init() and GameManager.OnResourceInited().
//
// Two routes. The zip route reads the configured parts from disk as one archive (on Android they
// are spooled to the data folder first) and extracts it on one worker thread; the copy route
// copies the files named by "files.txt", keeping the list of files still to do in
// "needunzipfile.txt" so that a later start resumes where this one stopped. Plain copies run as
// many per frame as fit in a frame-time budget; on Android, where each file is a web request, at
// most 50 are in flight. A pending list resumes only the version it was written for.
//
// What must survive a crash is written whole or not at all (temporary file in the same folder,
// fsync, rename), and the version setting is written only once every installed file is on disk,
// so a start after a crash or a failed installation installs again: a file that cannot be
// installed stays pending, and the failure is published in InstallProgress::failure. Archive
// entries and listed files never land outside the data directory.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/object.h"

namespace AppFramework {

// A snapshot of what the installer is doing, for progress displays.
struct InstallProgress {
  enum class Stage {
    Idle,        // no installer has run in this process
    Starting,    // reading the configuration, deciding
    Installing,  // a route is running; fill and counts move
    Activated,   // handed over to the start sequence
    Failed,      // the configuration is unusable; the process was asked to quit
  };
  enum class Route { None, Copy, Zip };

  Stage stage = Stage::Idle;
  Route route = Route::None;
  float fill = 0;          // the bar's fill amount, 0..1
  int64_t done = 0;        // files copied or archive entries extracted
  int64_t total = 0;       // files listed or archive entries
  int64_t bytes = 0;       // bytes written into the data directory so far
  bool installed = false;  // this start installed (rather than finding the version current)
  // Why this start's installation is incomplete (its version not recorded); empty when it is
  // not. The game still starts: what was installed may be enough for it.
  std::string failure;
};

class Main : public engine::Behaviour {
 public:
  struct Displays {
    engine::ObjectHandle loadingbar_di, loadingbar_image, unzip_text, unzip_bg, logo;
  };

  Main();
  // With the display references in place before the creation step runs.
  explicit Main(const Displays& displays);
  ~Main() override;
  std::string_view TypeName() const override { return "Main"; }

  // Display references; AddToFirstScene sets them. Handles, so a destroyed display is skipped.
  engine::ObjectHandle loadingbar_di;     // Image: the bar's background
  engine::ObjectHandle loadingbar_image;  // Image: the filled bar
  engine::ObjectHandle unzip_text;        // Text: caption under the bar
  engine::ObjectHandle unzip_bg;          // Image: full-screen background while installing
  engine::ObjectHandle logo;              // Image: the splash logo

  // Files still to install: relative path -> the list's value column.
  std::map<std::string, std::string> needunzipfiles_Map;
  bool needunzipfiles_needsave = false;
  // True when the process starts; cleared by the first installer run of the process.
  static inline bool game_is_first = true;
  // How long the first run of the process shows the logo before it reads the configuration.
  static inline float splashSeconds = 1.0f;
  // False: once installed, the managers are added but "Main" is not run; a test harness
  // (`apphost lua`) starts the Lua state and runs its own script.
  static inline bool startsGame = true;
  int refcount = 50;  // free slots for concurrent copies (web requests on Android)
  // The copy route's share of each frame on platforms that copy files directly.
  static inline double copyBudgetSeconds = 0.012;
  // Written by the zip worker, read by the main thread each frame: entries extracted so far,
  // and bytes written.
  std::array<std::atomic<int>, 1> progress{};
  std::array<std::atomic<int64_t>, 1> progress2{};
  std::atomic<bool> finishunzip{false};

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  engine::Routine Init();
  engine::Routine OnUnPackConfig();
  engine::Routine OnExtractUnzips(std::vector<std::string> unzips);
  engine::Routine OnExtractResource();
  engine::Routine OnUnPackOneFile(std::string file);
  // Writes the pending list back when it changed: removed when empty, else replaced whole.
  void ReflashNeedUnZipFiles();
  void ActivateGameBegin();

  // The installer's part of the first scene: a root UI object "Main" the size of the screen
  // holding the background, logo, bar and caption, and this component wired to them. Build the
  // rest of the scene (binder, GameBegin, "GameManager") first or in the same frame; Main starts
  // with the first frame and activates the game when it is done.
  static Main* AddToFirstScene();

  // The installer's state as it last published it (each frame while installing, and at each
  // change of stage); the last installer's once it has gone.
  static InstallProgress Progress();
  // Most copies that were ever in flight at once in this installer.
  int peakCopiesInFlight() const { return peakInFlight_; }
  // The bar's fill as the installer last set it.
  float fill() const { return fill_; }

 private:
  class DirCache;

  void SetFill(float fill);
  void ShowDisplays();
  void StopWorker();
  void Publish();
  // The configuration is unusable: logged, and the process is asked to quit with 1.
  void Fail(const std::string& message);
  // The installation is incomplete: logged and published; the game still starts.
  void Failed(const std::string& message);
  bool ListedTarget(const std::string& file, std::string* rel);
  void CopyOne(const std::string& file);
  void FileDone(const std::string& file, bool ok);

  int main_version_ = 0;
  bool installFailed_ = false;  // something is missing or corrupt: do not record the version
  std::atomic<bool> cancel_{false};
  std::thread worker_;
  int64_t total_ = 0;
  int64_t copiedBytes_ = 0;
  size_t attempted_ = 0;  // copy route: listed files tried so far
  std::string failure_;
  int peakInFlight_ = 0;
  float fill_ = 0;
  InstallProgress::Route route_ = InstallProgress::Route::None;
  InstallProgress::Stage stage_ = InstallProgress::Stage::Starting;
  bool installed_ = false;
  std::unique_ptr<DirCache> copyDirs_;  // folders the copy route has made

  static inline InstallProgress last_{};
};

}  // namespace AppFramework
