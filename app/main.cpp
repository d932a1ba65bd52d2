// apphost: runs, packs and tests Lua games headless.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "platform/engine/log.h"

int main(int argc, char** argv) {
  CLI::App app{"apphost: the native host of a Lua-scripted game"};
  app.require_subcommand(1);

  std::string game;
  int frames = 0;
  auto* run = app.add_subcommand("run", "Pack GAME if needed, install it and run it");
  run->add_option("GAME", game, "Game project folder")->required();
  run->add_option("--frames", frames, "Stop after N frames");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (!std::filesystem::is_directory(game)) {
    std::cerr << "apphost: game folder not found: " << game << "\n";
    return 2;
  }
  engine::Log::Info("apphost: " + game);
  return 0;
}
