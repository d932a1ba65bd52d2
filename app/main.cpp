// apphost: runs and tests Lua games, headless or in a desktop window.
//   apphost run GAME   starts the game's first scene and runs frames (--window, --record,
//                      --replay)
//   apphost lua FILE   runs a Lua file in a started host with a manual clock (Host.Step)
//   apphost schema K   writes the JSON Schema of a file the host reads
//   apphost api        writes the script API (reference, JSON, editor annotations, luacheck)
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/commands.h"
#include "app/pack/pack.h"

// Reads the command line into one options structure per subcommand and hands the chosen one to its
// function, whose result becomes the exit status. The structures are declared before the parse
// because CLI11 keeps references to their fields and fills them in app.parse; an option that is
// not given leaves its field's default in place. A command line that cannot be used ends with
// status 2.
int main(int argc, char** argv) {
  CLI::App app{"apphost: the native host of a Lua-scripted game"};
  // Exactly one subcommand is needed, which is why the last return of main can take RunLua without
  // testing for it.
  app.require_subcommand(1);

  apphost::RunOptions run;
  auto* runCmd = app.add_subcommand("run", "Start GAME's first scene and run frames");
  // Unlike the folder arguments of the other commands, this one has no ExistingDirectory check:
  // main tests it after the parse, where it can print the help of run along with the message.
  runCmd->add_option("GAME", run.game, "Game project folder")->required();
  runCmd->add_option("--platform", run.platform, "linux (default), android or editor")
      ->check(CLI::IsMember({"android", "editor", "linux"}));
  runCmd->add_option("--data", run.dataDir, "Persistent data folder");
  runCmd->add_option("--frames", run.frames, "Stop after N frames (0: until the game quits)")
      ->check(CLI::NonNegativeNumber);
  runCmd->add_option("--seconds", run.seconds, "Stop after S seconds (0: until the game quits)")
      ->check(CLI::NonNegativeNumber);
  runCmd->add_option("--fps", run.fps, "Frame rate (0: unthrottled)")
      ->check(CLI::NonNegativeNumber);
  runCmd->add_option("--screenshot", run.screenshot,
                     "Capture the last frame to FILE (.jpg or PNG)");
  runCmd
      ->add_option("--screenshot-at", run.screenshotsAt,
                   "N:FILE: capture frame N (counted as --frames counts) to FILE; repeatable")
      ->check([](const std::string& v) {
        // The first colon ends the frame number, so later colons belong to the file name.
        const size_t colon = v.find(':');
        // True when only digits stand before the colon and something follows it. In "12:a.png" the
        // colon is at 2 and so is the first character that is not a digit; "x2:a.png" has that
        // character at 0, and ":a.png" has no number at all.
        const bool digits = colon > 0 && colon != std::string::npos &&
                            v.find_first_not_of("0123456789") == colon && colon + 1 < v.size();
        // A CLI11 check returns an empty string to accept a value and the error text to refuse it.
        // "12:a.png" passes, while "0:a.png" is refused because frames count from 1.
        return digits && std::stoll(v.substr(0, colon)) > 0 && colon <= 9
                   ? std::string()
                   : std::string("expected N:FILE with a frame N from 1");
      });
  runCmd->add_flag(
      "--manual-clock", run.manualClock,
      "Headless: every frame is 1/fps seconds of game time (1/60 with --fps 0), run "
      "unthrottled with a fixed seed and calendar, so the same run draws the same frames");
  runCmd->add_option("--arg", run.args, "key=value for the scripts (the global table HostArgs)")
      ->check([](const std::string& v) {
        // Only the presence of "=" is checked, so an empty value such as "level=" is accepted, and
        // so is a value with an "=" of its own.
        return v.find('=') == std::string::npos ? std::string("expected key=value") : std::string();
      });
  runCmd->add_option("--packages", run.packageDir, "Folder for the built packages");
  runCmd
      ->add_option("--device", run.device,
                   "Device profile (JSON): location, ad units, safe area (apphost schema profile)")
      ->check(CLI::ExistingFile);
  // The count of this option is looked at after the parse: a development run without it gets 0
  // seconds, while "--debug --splash 1" keeps its second even though 1 is also the default.
  runCmd->add_option("--splash", run.splashSeconds, "Seconds the logo shows at start (default 1)")
      ->check(CLI::NonNegativeNumber);
  runCmd->add_flag("--debug", run.debug,
                   "Development mode: Lua sources straight from the project, nothing installed "
                   "(the default for --platform editor)");
  runCmd->add_flag("--release", run.release,
                   "Packaged mode: pack when needed, install, run the installed game (the "
                   "default for linux and android)");
  runCmd->add_flag(
      "--window", run.window,
      "Play in a desktop window: the mouse touches, the keyboard types, closing quits");
  runCmd->add_option("--size", run.size, "Screen size WIDTHxHEIGHT instead of the profile's");
  // Both ends of the range are allowed, so 1 and 65536 pass and 0 is refused.
  runCmd
      ->add_option("--max-texture-size", run.maxTextureSize,
                   "Refuse textures wider or taller than N pixels (default 8192)")
      ->check(CLI::Range(1, 65536));
  runCmd->add_option("--record", run.record,
                     "Write the session's input, SDK events and frame times to FILE (JSON lines)");
  runCmd->add_option("--replay", run.replay,
                     "Run headless from a recording, frame for frame, on its frame times");
  runCmd
      ->add_option("--lua-timeout", run.luaTimeout,
                   "Interrupt Lua code running S seconds in one frame, naming its line (default "
                   "5 with --debug, 0 = off otherwise; on, Lua runs without its compiler)")
      ->check(CLI::NonNegativeNumber);
  runCmd->add_flag(
      "--watch", run.watch,
      "With --debug: reload changed Lua modules, scenes and prefabs while the game runs");
  runCmd->add_flag("--strict", run.strict,
                   "Fail on Lua errors: stop after the frame of the first one, exit status 1");

  // The profiler's options, the same for both commands that run frames.
  auto addProfileOptions = [](CLI::App* cmd, apphost::ProfileOptions& p) {
    // p is bound by reference, so the structure passed in must live until app.parse has run. Both
    // callers pass a member of an options structure local to main.
    cmd->add_option("--profile", p.trace,
                    "Write a trace of the frames to FILE.json (trace event format: open it in a "
                    "trace viewer)");
    // Taken as plain text here; a value that is no window of frames is reported when FrameProfiler
    // opens, not by the parser.
    cmd->add_option("--profile-frames", p.frames, "Profile only frames A to B (A:B, from 1)");
    cmd->add_flag("--stats", p.stats,
                  "Print frame times, the costliest Lua callbacks and peak memory at exit");
  };
  // Called once for each command that ticks frames, each time with that command's own structure,
  // so the options of run and lua do not mix.
  addProfileOptions(runCmd, run.profile);
  // Added outside the shared lambda because it needs a window, which only run can open.
  runCmd->add_flag("--profile-overlay", run.profileOverlay,
                   "With --window: show the on-screen profiler from the start (F3 toggles it)");

  apphost::PackOptions pack;
  auto* packCmd = app.add_subcommand("pack", "Build GAME's packaged content and packages into OUT");
  // The game folder has to exist before packing starts; OUT below has no such check.
  packCmd->add_option("GAME", pack.game, "Game project folder")
      ->required()
      ->check(CLI::ExistingDirectory);
  packCmd->add_option("OUT", pack.out, "Output folder")->required();
  packCmd->add_flag("--force", pack.force, "Pack even when the package is up to date");

  apphost::LuaOptions lua;
  auto* luaCmd = app.add_subcommand("lua", "Run a Lua file in a started host with a manual clock");
  luaCmd->add_option("FILE", lua.file, "Lua file")->required()->check(CLI::ExistingFile);
  luaCmd->add_option("--platform", lua.platform, "android, editor or linux")
      ->check(CLI::IsMember({"android", "editor", "linux"}));
  luaCmd->add_option("--data", lua.dataDir, "Persistent data folder");
  luaCmd
      ->add_option("--device", lua.device,
                   "Device profile (JSON): location, ad units, safe area (apphost schema profile)")
      ->check(CLI::ExistingFile);
  // The check applies only to a folder that is given; when the option is left out the field keeps
  // its default and nothing is tested here.
  luaCmd
      ->add_option("--game", lua.game,
                   "Game project folder (default: the nearest folder above FILE holding Assets/)")
      ->check(CLI::ExistingDirectory);
  luaCmd->add_flag("--main", lua.runMain, "Run the game's Main first, as the game starts");
  luaCmd
      ->add_option("--lua-timeout", lua.luaTimeout,
                   "Interrupt Lua code running S seconds without a Host.Step, naming its line "
                   "(default 5, 0 = off; on, Lua runs without its compiler)")
      ->check(CLI::NonNegativeNumber);
  luaCmd->add_flag("--watch", lua.watch,
                   "Host.Step first reloads the project's changed Lua modules, scenes and prefabs");
  luaCmd->add_flag("--strict", lua.strict,
                   "Fail on Lua errors: Host.Step stops at the first one, exit status 1");
  addProfileOptions(luaCmd, lua.profile);

  apphost::SchemaOptions schema;
  auto* schemaCmd = app.add_subcommand("schema", "Write the JSON Schema of a file the host reads");
  // Required and limited to two words, so Schema is called with either "profile" or "scene" and
  // with no other kind.
  schemaCmd
      ->add_option("KIND", schema.kind,
                   "profile: the device profile that --device reads; scene: scene and prefab files")
      ->required()
      ->check(CLI::IsMember({"profile", "scene"}));
  schemaCmd->add_flag("--markdown", schema.markdown,
                      "Write the tables of the keys instead (docs/device-profile.md, "
                      "docs/scene-data.md)");
  schemaCmd->add_option("-o,--output", schema.output, "Write to FILE instead of standard output");

  apphost::NewOptions newGame;
  auto* newCmd =
      app.add_subcommand("new", "Write a minimal working game (scene, scripts, a test) into NAME");
  // Names a folder to be written, so it is not checked for existence as the GAME of pack is.
  newCmd->add_option("NAME", newGame.name, "The new game's folder")->required();

  apphost::ApiOptions api;
  auto* apiCmd = app.add_subcommand(
      "api",
      "Write the script API: reference, JSON listing, editor annotations or luacheck standard");
  apiCmd->add_option("--format", api.format, "markdown (default), json, luals or luacheck")
      ->check(CLI::IsMember({"markdown", "json", "luals", "luacheck"}));
  apiCmd->add_option("-o,--output", api.output, "Write to FILE instead of standard output");
  apiCmd
      ->add_option("--game", api.game,
                   "Write the editor annotations (.apphost/apphost.lua) and the luacheck "
                   "standard (apphost.luacheck.lua) into GAME, with a .luarc.json and a "
                   ".luacheckrc where it has none")
      ->check(CLI::ExistingDirectory);

  // CLI11 reports a request for help by throwing as well, so the handler sees both ordinary help
  // and real mistakes.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Prints the help or the error message and returns the library's code for it, which is 0 for
    // help.
    int code = app.exit(e);
    // The library has a separate code for each kind of mistake, such as 105 for a failed check and
    // 106 for a missing argument; all of them become 2, the same status as for a missing game
    // folder below.
    return code == 0 ? 0 : 2;
  }

  // A subcommand converts to true when the command line named it.
  if (*runCmd) {
    if (!std::filesystem::is_directory(run.game)) {
      std::cerr << "apphost: game folder not found: " << run.game << "\n" << runCmd->help();
      return 2;
    }
    // The field alone cannot tell "--platform linux" from the default, which is also linux, so the
    // count records whether the option was typed.
    run.platformGiven = runCmd->count("--platform") > 0;
    // Development runs skip the logo unless asked for it.
    if ((run.debug || run.platform == "editor") && !run.release && runCmd->count("--splash") == 0)
      run.splashSeconds = 0;
    return apphost::Run(run);
  }
  // The commands left are tested in turn. At most one of these conditions holds, so their order
  // does not matter.
  if (*packCmd) return apphost::Pack(pack);
  if (*schemaCmd) return apphost::Schema(schema);
  if (*apiCmd) return apphost::Api(api);
  if (*newCmd) return apphost::NewGame(newGame);
  // With the other five ruled out, the one subcommand that was required must be lua.
  return apphost::RunLua(lua);
}
