/*
 * Reads Lua files for the state and, outside development mode, holds installed byte code against
 * the MD5 list. ReadFile finds and reads the file, then Verified decides whether it may be
 * returned. The parsed list and the verdict for each path are kept as long as the loader lives.
 */
#include "host/luahost/lua_loader.h"

#include "host/ground/app_const.h"
#include "host/ground/app_install_repair.h"
#include "host/ground/app_paths.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/hash.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/strings.h"

namespace AppFramework {

LuaLoader::LuaLoader() {
  // DebugMode is handed over once, here; a script that changes it later does not change the mode
  // through this loader.
  SetDevelopmentMode(AppConst::DebugMode);
}

std::optional<std::string> LuaLoader::ReadFile(std::string_view fileName) {
  if (DevelopmentMode()) return lua::FileReader::ReadFile(fileName);
  const std::string path = FindFile(fileName);
  if (path.empty()) return std::nullopt;
  std::string bytes, error;
  if (!engine::ReadWholeFile(path, &bytes, &error)) {
    engine::Log::Error("lua: cannot read " + path + ": " + error);
    return std::nullopt;
  }
  if (!Verified(path, bytes)) return std::nullopt;
  return bytes;
}

bool LuaLoader::Verified(const std::string& path, std::string_view bytes) {
  const std::string data = AppPaths::DataPath();
  // Only ".bytes" files below the data folder are checked; everything else passes.
  if (!path.ends_with(".bytes") || path.compare(0, data.size(), data) != 0) return true;
  // A refused file stays refused for this loader, and its reinstallation is queued just once.
  if (auto it = checked_.find(path); it != checked_.end()) return it->second;
  if (!listLoaded_) {
    // Set before reading, so an unreadable list is not tried again; listed_ then stays empty and
    // each file that needs a check is refused.
    listLoaded_ = true;
    std::string text, error;
    if (engine::ReadWholeFile(data + "files.txt", &text, &error)) {
      std::string_view rest = engine::StripUtf8Bom(text);
      while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos) continue;
        const size_t next = line.find('|', bar + 1);
        // Takes the text between the first two bars, or up to the line's end when there is one
        // bar. "lua/a.bytes|9F|120" has bars at 11 and 14, so the length is 2 and the stored sum
        // is "9f".
        const size_t end = next == std::string_view::npos ? next : next - bar - 1;
        listed_[std::string(engine::TrimAscii(line.substr(0, bar)))] =
            engine::ToLowerAscii(engine::TrimAscii(line.substr(bar + 1, end)));
      }
    }
  }
  const std::string rel = path.substr(data.size());
  const auto it = listed_.find(rel);
  bool ok = false;
  if (it == listed_.end()) {
    engine::Log::Error("lua: refusing " + path +
                       ": byte code that the installed files.txt does not list");
  } else if (it->second != engine::Md5Hex(bytes)) {
    engine::Log::Error("lua: refusing " + path +
                       ": it does not match its checksum in files.txt (damaged byte code)");
    // The package still holds the good copy: the next start installs it again.
    std::string error;
    if (ScheduleReinstall(rel, it->second, &error))
      engine::Log::Warning("lua: " + rel + " is reinstalled from the package at the next start");
    else
      engine::Log::Error("lua: cannot ask for " + rel + " to be reinstalled: " + error);
  } else {
    ok = true;
  }
  checked_[path] = ok;
  return ok;
}

}  // namespace AppFramework
