// The game packer: turns a game project (docs/game-project.md) into the packaged content a
// device ships with, and into the two package kinds the launch profiles read: the Linux player
// folder OUT/<name>.linux and the Android package OUT/<name>.apk.
//
// Promises: the same project gives the same package bytes (sorted traversal, fixed archive times,
// canonical byte code); a failed pack writes nothing and leaves an earlier package as it was;
// OUT/<name>.stamp records what was packed (pack_stamp.h), so a caller repacks only when an
// input changed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pack/pack_settings.h"

namespace apphost {

struct PackResult {
  bool ok = false;
  PackSettings settings;
  std::filesystem::path linuxDir;    // OUT/<name>.linux
  std::filesystem::path apk;         // OUT/<name>.apk
  std::filesystem::path stamp;       // OUT/<name>.stamp
  std::string digest;                // the stamp's digest of every input
  std::size_t listedFiles = 0;       // lines of files.txt
  std::vector<std::string> bundles;  // installable bundle files, the manifest last
};

// The package base name: the game folder's own name ("examples/demo/" -> "demo").
std::string PackageName(const std::filesystem::path& game);

// Packs `game` into `out` (created when missing). On failure `ok` is false, *error says why
// (naming the file, and the line for Lua that does not compile) and `out` is unchanged.
PackResult PackGame(const std::filesystem::path& game, const std::filesystem::path& out,
                    std::string* error);

// The digest that PackGame would record for the project as it is now; empty with *error set
// when the project cannot be read.
std::string PackStamp(const std::filesystem::path& game, std::string* error);

// True when both packages exist and OUT/<name>.stamp holds the project's current digest. Only
// files whose size or modification time differ from the stamp's record are hashed; when such
// files turn out unchanged, their new times are written back into the stamp. A missing,
// damaged or older-format stamp is never current.
// When current and `digest` is given, it receives the packages' digest.
bool PackageIsCurrent(const std::filesystem::path& game, const std::filesystem::path& out,
                      std::string* digest = nullptr);

// `apphost pack GAME OUT`.
struct PackOptions {
  std::string game;
  std::string out;
  bool force = false;  // pack even when the package is current
};

// Prints what it wrote (or that the package is current) on stdout and errors on stderr;
// returns 0 on success and 1 on failure.
int Pack(const PackOptions& options);

}  // namespace apphost
