// Start-up as a player feels it: whole processes, from the spawn to the exit, no shell between.
//   startup           the demo's second start, `apphost run examples/demo --splash 0 --frames 1`
//                     at the shipped frame rate, against `luajit -e ''`;
//   startup_5k_files  the same second start for a generated project of 5,000 files (the demo
//                     plus Lua modules and streaming data spread over folders) against the demo;
//   wrapper_launch    the same demo start through `./apphost`, the README's command, against the
//                     program itself: the wrapper's check that nothing needs building.
// Packages and data live in a temporary folder; a first run of each game packs and installs it,
// so the timed runs are the start every later launch pays (stale check, installer's version
// check, managers, Lua state, "Main", one frame). The commands take turns round by round and
// each ratio is the median of the per-round ratios, so a drift in the machine's speed cancels.
// Prints "ratio <name> <value> <bound>" on stdout and the median wall times on stderr.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWarmupRounds = 2;
constexpr int kRounds = 25;
constexpr int kGeneratedFiles = 5000;

using Command = std::vector<std::string>;

// Runs `command` (found on PATH) with its output discarded; returns the wall seconds from the
// spawn to the reaped exit, or a negative value when it could not run or did not exit with 0.
double TimedRun(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t CountFiles(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) ++n;
  return n;
}

// The demo plus enough files for kGeneratedFiles in all: a fifth Lua modules, the rest
// streaming data from a hundred bytes to a few kilobytes, a hundred files per folder.
void GenerateProject(const fs::path& demo, const fs::path& game) {
  fs::copy(demo, game, fs::copy_options::recursive);
  const int lua = kGeneratedFiles / 5;
  const int data = kGeneratedFiles - lua - static_cast<int>(CountFiles(game));
  for (int i = 0; i < lua; ++i) {
    char rel[96];
    std::snprintf(rel, sizeof rel, "Assets/GameRes/Lua/gen/m%02d/mod%04d.lua", i / 100, i);
    WriteFile(game / rel, "local M = {id = " + std::to_string(i) +
                              ", name = 'generated'}\nfunction M.value() return M.id * 2 end\n" +
                              "return M\n");
  }
  std::string line = "level grid coin sprite atlas bundle 0123456789\n";
  for (int i = 0; i < data; ++i) {
    char rel[96];
    std::snprintf(rel, sizeof rel, "Assets/StreamingAssets/gen/d%02d/file%04d.txt", i / 100, i);
    std::string bytes;
    const std::size_t size = 100 + static_cast<std::size_t>(i * 7919 % 4000);
    while (bytes.size() < size) bytes += line;
    bytes.resize(size);
    bytes.replace(0, std::to_string(i).size(), std::to_string(i));
    WriteFile(game / rel, bytes);
  }
  // A project as a developer has it: written a while ago. Files changed within the last
  // seconds are hashed at every start until their times are safely past (the stale check
  // cannot trust them yet), which would time the hashing of a just-written tree.
  const auto written = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::recursive_directory_iterator(game))
    if (e.is_regular_file()) fs::last_write_time(e.path(), written);
}

}  // namespace

int main() {
  const fs::path root = APPHOST_SOURCE_DIR;
  char pattern[] = "/tmp/apphost-bench-startup-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  // The wrapper is to start the program measured beside it: the build this benchmark is in.
  setenv("APPHOST_PRESET", fs::path(APPHOST_EXE).parent_path().parent_path().filename().c_str(), 1);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{work};

  auto runOf = [&](const fs::path& game, const std::string& tag,
                   const std::string& program = APPHOST_EXE) {
    return Command{program,
                   "run",
                   game.string(),
                   "--splash",
                   "0",
                   "--frames",
                   "1",
                   "--data",
                   (work / (tag + "-data")).string(),
                   "--packages",
                   (work / (tag + "-packages")).string()};
  };
  GenerateProject(root / "examples/demo", work / "big");
  const Command luajit = {"luajit", "-e", ""};
  const Command demo = runOf(root / "examples/demo", "demo");
  const Command big = runOf(work / "big", "big");
  const Command wrapped = runOf(root / "examples/demo", "demo", (root / "apphost").string());
  std::fprintf(stderr, "startup: generated project of %zu files\n", CountFiles(work / "big"));

  // The first runs pack and install; what follows is the second start.
  // The wrapper's first run may build; the stamp it leaves is what later launches check.
  for (const Command* c : {&demo, &big, &wrapped}) {
    if (TimedRun(*c) < 0) {
      std::fprintf(stderr, "startup: the first run of %s failed\n", (*c)[2].c_str());
      return 1;
    }
  }

  std::vector<double> tLua, tDemo, tBig, tWrapped, demoVsLua, bigVsDemo, wrappedVsDemo;
  for (int round = 0; round < kWarmupRounds + kRounds; ++round) {
    const double l = TimedRun(luajit);
    const double d = TimedRun(demo);
    const double b = TimedRun(big);
    const double w = TimedRun(wrapped);
    if (l < 0 || d < 0 || b < 0 || w < 0) {
      std::fprintf(stderr, "startup: a timed run failed (luajit %g, demo %g, 5k %g, wrapper %g)\n",
                   l, d, b, w);
      return 1;
    }
    if (round < kWarmupRounds) continue;
    tLua.push_back(l);
    tDemo.push_back(d);
    tBig.push_back(b);
    demoVsLua.push_back(d / l);
    bigVsDemo.push_back(b / d);
    tWrapped.push_back(w);
    wrappedVsDemo.push_back(w / d);
  }
  std::fprintf(stderr,
               "startup: median wall per process over %d rounds: luajit -e '' %.2f ms, demo "
               "%.2f ms, 5k files %.2f ms, demo through ./apphost %.2f ms\n",
               kRounds, Median(tLua) * 1e3, Median(tDemo) * 1e3, Median(tBig) * 1e3,
               Median(tWrapped) * 1e3);
  std::printf("ratio startup %.3f 15\n", Median(demoVsLua));
  std::printf("ratio startup_5k_files %.3f 1.5\n", Median(bigVsDemo));
  std::printf("ratio wrapper_launch %.3f 3\n", Median(wrappedVsDemo));
  return 0;
}
