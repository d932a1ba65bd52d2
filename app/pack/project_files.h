// Safe, sorted listing of a game project's files.
//
// Paths come back relative and '/'-separated, in byte order, so every later step is
// deterministic. Dot files and the editor's ".meta" side files are skipped, as the engine skips
// them. A symbolic link is followed only when its target lies inside the project; a link that
// leaves the project, a broken link, a directory loop, a name with a backslash and anything
// that is not a regular file or directory are errors naming the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace apphost {

struct ProjectFile {
  std::string relative;  // below the listed folder, '/'-separated
  std::string path;      // on disk, as the listing reached it
  std::uintmax_t size = 0;
  std::int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
};

// Lists the regular files below `project`/`folder` (a missing folder lists nothing). `folder`
// is project-relative ("Assets/GameRes/Lua"); it names the files in error messages.
bool ListProjectFiles(const std::filesystem::path& project, const std::string& folder,
                      std::vector<ProjectFile>& files, std::string* error);

}  // namespace apphost
