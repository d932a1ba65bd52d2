// What the installer's three files share: main.cpp (the life cycle, the configuration and the
// start of the game), main_zip_route.cpp (extracting the resource archive) and
// main_copy_route.cpp (copying the listed files one by one).
#pragma once

#include <string>

#include "host/boot/main.h"
#include "platform/engine/base/file_io.h"

namespace AppFramework {

namespace installer {

inline constexpr const char* kFileList = "files.txt";
inline constexpr const char* kPackedList = "files.txt.zip.bytes";  // "files.txt.zip" + ".bytes"
inline constexpr const char* kBuiltinList = "files.txt.zip";
inline constexpr int kCopySlots = 50;
// Parts of the zip route fetched on Android, spooled beside the tree while they are extracted.
inline constexpr const char* kSpoolPrefix = ".res.zip.part";
inline constexpr int kConfigAttempts = 8;

bool IsAndroid();
// Whether anything (a link included) stands at path.
bool Exists(const std::string& path);
// files.txt from its LZMA form, whole or not at all.
bool DecompressList(const std::string& packed, const std::string& list);

}  // namespace installer

class Main::DirCache : public engine::SafeTree {
 public:
  using SafeTree::SafeTree;
};

}  // namespace AppFramework
