// Helpers shared by the fuzz targets: a scratch folder per process and a quiet engine log.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/engine/base/log.h"

namespace fuzz {

// A fresh folder under $TMPDIR (or /tmp), removed when the process ends normally. Ends with '/'.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/apphost-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string path;
    path = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    });
    return pattern + "/";
  }();
  return dir;
}

// Empties a folder (or makes it) without following symbolic links inside it.
inline void ResetDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    std::abort();
  }
}

// Engine log lines are expected for bad input; printing each would slow the run to a crawl.
inline void QuietLog() {
  engine::Log::SetStderrEnabled(false);
}

// A failed expectation is a finding: print it and abort so libFuzzer saves the input.
[[noreturn]] inline void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace fuzz
