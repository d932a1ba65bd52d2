#pragma once

#include <string>
#include <vector>

namespace apphost {

struct RunOptions {
  std::string game;
  std::string platform = "editor";
  std::string dataDir;
  int frames = 0;
  double seconds = 0;
  int fps = 60;
  std::string screenshot;
  bool debug = true;
  std::vector<std::string> args;  // key=value
};

struct LuaOptions {
  std::string file;
  std::string platform = "editor";
  std::string dataDir;
};

int Run(const RunOptions& options);
int RunLua(const LuaOptions& options);

}  // namespace apphost
