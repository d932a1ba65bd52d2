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

struct ProjectFolder {
  std::string folder;  // project-relative ("Assets/GameRes/Lua"); names the files in errors
  std::vector<ProjectFile> files;
};

// Lists the regular files below each `project`/`folder` (a missing folder lists nothing), with
// their size and modification time. The first error, in folder order, is the one reported.
bool ListProjectFolders(const std::filesystem::path& project, std::vector<ProjectFolder>& folders,
                        std::string* error);

// The same for a single folder.
bool ListProjectFiles(const std::filesystem::path& project, const std::string& folder,
                      std::vector<ProjectFile>& files, std::string* error);

}  // namespace apphost
