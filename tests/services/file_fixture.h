// Temporary folders and file helpers for the services' file tests.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace services_test {

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static void WriteFile(const std::string& path, const std::string& data) {
    apphost_test::WriteFile(path, data);
  }
  static std::string ReadFile(const std::string& path) { return apphost_test::ReadFile(path); }
  // Names in the folder: shows that a failed operation left no temporary file behind.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.insert(e.path().filename().string());
    return names;
  }

  apphost_test::TempDir temp_;
  const std::filesystem::path& dir_ = temp_.path();
};

// Caps the size of files this process may write, so the next write past `bytes` fails with
// EFBIG: a real failing write that works even as root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Deterministic data that compresses like real content: text runs, structured records, binary
// noise and zero runs.
inline std::string MixedData(std::size_t size, unsigned seed = 7) {
  std::mt19937 rng(seed);
  static const char* kWords[] = {"player", "level", "coins",  "quest", "map", "grid", "reward",
                                 "timer",  "atlas", "sprite", "{",     "}",   ":",    ","};
  std::string out;
  out.reserve(size + 64);
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 20; ++i) {
          out += kWords[rng() % std::size(kWords)];
          out += ' ';
        }
        break;
      case 1:
        out += "{\"id\":" + std::to_string(rng() % 100000) +
               ",\"x\":" + std::to_string(rng() % 1000) + "}\n";
        break;
      case 2:
        for (int i = 0; i < 64; ++i) out += static_cast<char>(rng());
        break;
      default:
        out.append(rng() % 200, '\0');
    }
  }
  out.resize(size);
  return out;
}

}  // namespace services_test
