// First-run installation against the command-line tools, each start in a fresh child process
// with the first scene running at the shipped 60 frames per second on the real clock (the
// installer's frame routines, the zip worker, activation with the Lua state and "Main"):
//   install_zip          the zip route on a 100 MB, 5,000-entry archive vs `unzip -qo` of the
//                        same archive into an empty folder;
//   install_zip_small    the zip route on 50,000 entries of 1.5 KB vs `unzip -qo`;
//   install_zip_scale    extraction time per entry at 50,000 entries vs at 1,000 (no step of
//                        the route may grow faster than the entry count);
//   install_zip_rss      the installer's peak memory growth on a 300 MB archive over a 30 MB
//                        one (memory must not follow the archive size);
//   install_zip_rss_android  the same on the Android route, where the archive is an entry of
//                        the zip package read through a jar: URL;
//   install_copy_60fps   the copy route on 5,000 files vs `cp -r` of the same tree;
//   install_copy_scale   per-file time of the copy route at 50,000 files vs at 5,000.
// The installer makes its files durable (one file-system sync) before it records the version;
// the baselines are timed with the same sync after them, so both sides pay for the same disk
// writes. Without it the tools would be timed against the page cache alone. The plain tool
// times are printed too. Also reports the zip route's peak memory against the archive size.
// Prints "ratio <name> <ours/theirs> <bound>".
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/boot/game_begin.h"
#include "host/boot/host_runtime.h"
#include "host/boot/main.h"
#include "host/boot/new_lua_binder.h"
#include "host/ground/app_const.h"
#include "host/services/util.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/clock.h"
#include "platform/engine/core/game_object.h"

namespace fs = std::filesystem;
using AppFramework::InstallProgress;
using AppFramework::Main;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Text-like content that deflates about 3:1, different for every entry.
std::string Content(uint64_t seed, size_t size) {
  static const char* words[] = {"sprite ", "atlas ",  "bundle ", "level ", "grid ",   "coin ",
                                "panel ",  "button ", "tween ",  "timer ", "effect ", "map "};
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s += words[x % 12];
    s += static_cast<char>('0' + (x >> 8) % 10);
    s += static_cast<char>('a' + (x >> 16) % 26);
    if ((x >> 24) % 8 == 0) s += '\n';
  }
  s.resize(size);
  return s;
}

struct Game {
  std::vector<std::pair<std::string, std::string>> files;  // sorted by path
};

Game MakeGame(int entries, size_t bytesPerEntry) {
  Game g;
  g.files.emplace_back("lua/Main.lua.bytes", "local installed = true\n");
  const int folders = std::max(1, entries / 100);
  for (int i = 0; i < entries - 1; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "res/d%03d/f%06d.bytes", i % folders, i);
    g.files.emplace_back(name, Content(static_cast<uint64_t>(i), bytesPerEntry));
  }
  std::sort(g.files.begin(), g.files.end());
  return g;
}

std::string PackedList(const Game& g, const fs::path& scratch) {
  std::string text;
  for (const auto& [path, bytes] : g.files)
    text += path + "|" + AppFramework::Util::md5(bytes) + "\n";
  WriteFile(scratch / "files.txt", text);
  AppFramework::Util::CompressFileLZMA((scratch / "files.txt").string(),
                                       (scratch / "files.txt.lzma").string());
  std::ifstream in(scratch / "files.txt.lzma", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A Linux player package whose StreamingAssets hold the config and one archive part.
fs::path MakeZipPackage(const Game& g, const fs::path& dir, bool deflate = true) {
  const fs::path pkg = dir / "zip.linux";
  const fs::path part = pkg / "StreamingAssets/data/res.zip.001";
  fs::create_directories(part.parent_path());
  WriteFile(pkg / "StreamingAssets/config/config.json",
            R"({"main_version": 1, "unzips": ["data/res.zip.001"]})");
  const std::string list = PackedList(g, dir);
  int err = 0;
  zip_t* za = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("cannot create the archive");
  auto add = [&](const std::string& name, const std::string& bytes) {
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    const zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i),
                             deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
  };
  for (const auto& [path, bytes] : g.files) add(path, bytes);
  add("files.txt.zip.bytes", list);
  if (zip_close(za) != 0) throw std::runtime_error("cannot write the archive");
  return pkg;
}

// An Android package: a zip whose assets/ hold the config and the archive part of a Linux
// package made the same way (stored, as the part is already compressed).
fs::path MakeApkPackage(const Game& g, const fs::path& dir, bool deflate = true) {
  const fs::path linux = MakeZipPackage(g, dir / "inner", deflate);
  const fs::path apk = dir / "game.apk";
  int err = 0;
  zip_t* za = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("cannot create the package");
  for (const char* rel : {"config/config.json", "data/res.zip.001"}) {
    zip_source_t* src = zip_source_file(za, (linux / "StreamingAssets" / rel).c_str(), 0, -1);
    const zip_int64_t i = zip_file_add(za, (std::string("assets/") + rel).c_str(), src, 0);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("cannot write the package");
  fs::remove_all(dir / "inner");
  return apk;
}

fs::path MakeCopyPackage(const Game& g, const fs::path& dir) {
  const fs::path pkg = dir / "copy.linux";
  WriteFile(pkg / "StreamingAssets/config/config.json", R"({"main_version": 1})");
  for (const auto& [path, bytes] : g.files) WriteFile(pkg / "StreamingAssets" / path, bytes);
  WriteFile(pkg / "StreamingAssets/files.txt.zip.bytes", PackedList(g, dir));
  return pkg;
}

struct InstallRun {
  double seconds = 0;         // first frame to activation
  double extractSeconds = 0;  // from the first extracted entry's frame to the last
  long peakKb = 0;            // resident peak over the child's resident size at start
  bool ok = false;
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

// One start of the game in a child process, from empty data, at `fps` frames per second; an
// .apk package starts on the Android profile.
InstallRun Install(const fs::path& pkg, const fs::path& persistent, int fps = 60) {
  fs::remove_all(persistent);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    engine::Log::SetStderrEnabled(false);
    InstallRun run;
    // A forked child inherits the parent's peak; give the heap back and restart the peak here.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long startKb = StatusKb("VmRSS");
    {
      AppFramework::HostRuntime host(
          pkg.extension() == ".apk"
              ? engine::LaunchProfile::Android(pkg.string(), persistent.string())
              : engine::LaunchProfile::LinuxPlayer(pkg.string(), persistent.string()));
      Main::game_is_first = false;
      // The first scene: binder, GameBegin, "GameManager", the installer.
      engine::GameObject* boot = engine::GameObject::Create("GameBegin");
      boot->AddComponent<AppFramework::NewLuaBinder>();
      boot->AddComponent<AppFramework::GameBegin>()->DebugMode = false;
      AppFramework::AppConst::DebugMode = false;
      engine::GameObject::Create("GameManager");
      Main::AddToFirstScene();
      engine::Clock frames(host.engine(), fps);
      const auto t0 = Clock::now();
      Clock::time_point firstEntry{};
      for (;;) {
        frames.Tick();
        const InstallProgress p = Main::Progress();
        if (firstEntry == Clock::time_point{} && p.route == InstallProgress::Route::Zip &&
            p.total > 0) {
          firstEntry = Clock::now();
        }
        if (firstEntry != Clock::time_point{} && run.extractSeconds == 0 && p.done >= p.total) {
          run.extractSeconds = std::chrono::duration<double>(Clock::now() - firstEntry).count();
        }
        if (p.stage == InstallProgress::Stage::Activated ||
            p.stage == InstallProgress::Stage::Failed) {
          run.ok = p.stage == InstallProgress::Stage::Activated && p.installed;
          break;
        }
      }
      run.seconds = Since(t0);
    }
    run.peakKb = StatusKb("VmHWM") - startKb;
    if (::write(fds[1], &run, sizeof run) != sizeof run) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  InstallRun run;
  if (::read(fds[0], &run, sizeof run) != sizeof run) run.ok = false;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return run;
}

bool Sh(const std::string& cmd) {
  return std::system(cmd.c_str()) == 0;
}

// The tool into an empty folder, then the same file-system sync the installer does.
double Baseline(const std::string& cmd, const fs::path& target, const fs::path& syncDir,
                double* plain) {
  fs::remove_all(target);
  const auto t0 = Clock::now();
  if (!Sh(cmd)) std::fprintf(stderr, "baseline failed: %s\n", cmd.c_str());
  *plain = Since(t0);
  Sh("sync -f '" + syncDir.string() + "'");
  return Since(t0);
}

void Report(const char* name, double ours, double theirs, double bound) {
  std::printf("ratio %s %.3f %.1f\n", name, ours / theirs, bound);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Sh("command -v unzip >/dev/null 2>&1")) {
    std::printf("skip install benchmarks: unzip is not installed\n");
    return 0;
  }
  char tmpl[] = "/tmp/apphost-bench-install-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const fs::path persistent = dir / "persistent";
  const fs::path target = dir / "baseline";
  constexpr int kRounds = 3;
  int status = 0;
  try {
    // install_zip: 100 MB in 5,000 entries; install_zip_small: 50,000 entries of 1.5 KB.
    struct ZipCase {
      const char* name;
      int entries;
      size_t bytes;
      double bound;
    } zipCases[] = {{"install_zip", 5000, 20000, 1.2}, {"install_zip_small", 50000, 1500, 1.2}};
    for (const ZipCase& c : zipCases) {
      const fs::path pkg = MakeZipPackage(MakeGame(c.entries, c.bytes), dir / "zip");
      const fs::path archive = pkg / "StreamingAssets/data/res.zip.001";
      const double archiveMb = static_cast<double>(fs::file_size(archive)) / 1e6;
      double ours = 1e30, theirs = 1e30, plain = 1e30;
      for (int i = 0; i < kRounds; ++i) {
        const InstallRun run = Install(pkg, persistent);
        if (!run.ok) throw std::runtime_error("the zip route did not install");
        ours = std::min(ours, run.seconds);
        double p = 0;
        theirs = std::min(
            theirs, Baseline("unzip -qo '" + archive.string() + "' -d '" + target.string() + "'",
                             target, dir, &p));
        plain = std::min(plain, p);
      }
      std::fprintf(stderr,
                   "%s: ours %.3f s, unzip -qo + sync %.3f s (unzip alone %.3f s), %d entries, "
                   "%.1f MB archive\n",
                   c.name, ours, theirs, plain, c.entries, archiveMb);
      Report(c.name, ours, theirs, c.bound);
      fs::remove_all(dir / "zip");
    }
    // install_zip_rss: peak memory growth at 300 MB of archive over 30 MB (stored entries of
    // 1 MB, so the archive is as large as its contents).
    {
      long peakKb[2] = {0, 0};
      const int megabytes[2] = {30, 300};
      for (int k = 0; k < 2; ++k) {
        const fs::path pkg =
            MakeZipPackage(MakeGame(megabytes[k], size_t{1} << 20), dir / "rss", false);
        const InstallRun run = Install(pkg, persistent, 0);
        if (!run.ok) throw std::runtime_error("the zip route did not install");
        peakKb[k] = std::max(1L, run.peakKb);
        fs::remove_all(dir / "rss");
      }
      std::fprintf(stderr, "install_zip_rss: peak growth %.1f MB at 30 MB, %.1f MB at 300 MB\n",
                   peakKb[0] / 1024.0, peakKb[1] / 1024.0);
      Report("install_zip_rss", static_cast<double>(peakKb[1]), static_cast<double>(peakKb[0]),
             1.2);
      for (int k = 0; k < 2; ++k) {
        const fs::path apk =
            MakeApkPackage(MakeGame(megabytes[k], size_t{1} << 20), dir / "rss", false);
        const InstallRun run = Install(apk, persistent, 0);
        if (!run.ok) throw std::runtime_error("the Android zip route did not install");
        peakKb[k] = std::max(1L, run.peakKb);
        fs::remove_all(dir / "rss");
      }
      std::fprintf(stderr,
                   "install_zip_rss_android: peak growth %.1f MB at 30 MB, %.1f MB at 300 MB\n",
                   peakKb[0] / 1024.0, peakKb[1] / 1024.0);
      Report("install_zip_rss_android", static_cast<double>(peakKb[1]),
             static_cast<double>(peakKb[0]), 1.2);
    }
    // install_copy_60fps: 5,000 files; install_copy_scale: per file at 50,000 vs 5,000.
    {
      double perFile[2] = {1e30, 1e30};
      const int counts[2] = {5000, 50000};
      for (int k = 0; k < 2; ++k) {
        const fs::path pkg = MakeCopyPackage(MakeGame(counts[k], 1500), dir / "copy");
        double ours = 1e30, theirs = 1e30, plain = 1e30;
        for (int i = 0; i < (k == 0 ? kRounds : 2); ++i) {
          const InstallRun run = Install(pkg, persistent);
          if (!run.ok) throw std::runtime_error("the copy route did not install");
          ours = std::min(ours, run.seconds);
          if (k == 0) {
            double p = 0;
            theirs = std::min(theirs, Baseline("cp -r '" + (pkg / "StreamingAssets").string() +
                                                   "' '" + target.string() + "'",
                                               target, dir, &p));
            plain = std::min(plain, p);
          }
        }
        perFile[k] = ours / counts[k];
        if (k == 0) {
          std::fprintf(stderr,
                       "install_copy_60fps: ours %.3f s, cp -r + sync %.3f s (cp -r alone %.3f "
                       "s)\n",
                       ours, theirs, plain);
          Report("install_copy_60fps", ours, theirs, 2.0);
        }
        fs::remove_all(dir / "copy");
      }
      std::fprintf(stderr, "install_copy_scale: %.1f us per file at 5,000, %.1f us at 50,000\n",
                   perFile[0] * 1e6, perFile[1] * 1e6);
      Report("install_copy_scale", perFile[1], perFile[0], 1.3);
    }
    // install_zip_scale: per-entry extraction time, 50,000 entries vs 1,000.
    {
      double perEntry[2] = {1e30, 1e30};
      const int counts[2] = {1000, 50000};
      for (int k = 0; k < 2; ++k) {
        const fs::path pkg = MakeZipPackage(MakeGame(counts[k], 1500), dir / "scale");
        for (int i = 0; i < kRounds; ++i) {
          const InstallRun run = Install(pkg, persistent, 0);
          if (!run.ok) throw std::runtime_error("the zip route did not install");
          perEntry[k] = std::min(perEntry[k], run.extractSeconds / (counts[k] + 1));
        }
        fs::remove_all(dir / "scale");
      }
      std::fprintf(stderr, "install_zip_scale: %.2f us per entry at 1,000, %.2f us at 50,000\n",
                   perEntry[0] * 1e6, perEntry[1] * 1e6);
      Report("install_zip_scale", perEntry[1], perEntry[0], 1.2);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "install benchmarks failed: %s\n", e.what());
    status = 1;
  }
  fs::remove_all(dir);
  return status;
}
