// Runs the built apphost program as a developer would, and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace apphost_test {

struct ApphostResult {
  int code = -1;       // the exit status; -1 when it did not exit
  std::string output;  // stdout and stderr, interleaved as printed
  bool has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// `args` as a shell would split them, run in `cwd` when given.
inline ApphostResult RunApphost(const std::string& args, const std::filesystem::path& cwd = {}) {
  const std::string cmd = (cwd.empty() ? std::string() : "cd '" + cwd.string() + "' && ") +
                          std::string(APPHOST_BINARY_DIR) + "/app/apphost " + args + " 2>&1";
  ApphostResult r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace apphost_test
