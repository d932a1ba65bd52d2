/*
 * Names a download's temporary file and writes whole bodies: a/b.png gets a/b.png.download, in the
 * same folder.
 */
#include "platform/engine/web/download_file.h"

#include <filesystem>

#include "platform/engine/base/file_io.h"

namespace engine {

std::string TempPathFor(const std::string& path) {
  return path + ".download";
}

bool WriteDownload(const std::string& path, const std::string& data, std::string* error) {
  std::error_code ec;
  std::filesystem::path target(path);
  // With the error_code a failed creation does not throw; the result rests on the write.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  return WriteFileDurably(path, data, error);
}

}  // namespace engine
