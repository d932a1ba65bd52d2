#include "app/pack/project_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

namespace apphost {

namespace fs = std::filesystem;

namespace {

bool Inside(const fs::path& canonical, const fs::path& root) {
  const std::string c = canonical.generic_string();
  const std::string r = root.generic_string();
  return c == r || (c.size() > r.size() && c.compare(0, r.size(), r) == 0 &&
                    (r.back() == '/' || c[r.size()] == '/'));
}

bool Skipped(const std::string& name) {
  return name.empty() || name.front() == '.' ||
         (name.size() >= 5 && name.compare(name.size() - 5, 5, ".meta") == 0);
}

struct Walker {
  fs::path root;  // canonical project folder
  std::string folder;
  std::vector<ProjectFile>* files;
  std::string* error;
  std::set<fs::path> ancestors;  // canonical folders on the current path, for loops

  bool Fail(const std::string& relative, const std::string& why) {
    if (error) *error = folder + "/" + relative + ": " + why;
    return false;
  }

  bool Walk(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(*it);
    if (ec) return Fail(prefix, "cannot list folder: " + ec.message());

    for (const auto& entry : entries) {
      const std::string name = entry.path().filename().string();
      if (Skipped(name)) continue;
      const std::string relative = prefix.empty() ? name : prefix + "/" + name;
      if (name.find('\\') != std::string::npos)
        return Fail(relative, "a backslash in a file name is not allowed in a package");

      const fs::file_status link = entry.symlink_status(ec);
      if (ec) return Fail(relative, ec.message());
      if (fs::is_symlink(link)) {
        const fs::path target = fs::canonical(entry.path(), ec);
        if (ec) return Fail(relative, "broken symbolic link");
        if (!Inside(target, root))
          return Fail(relative,
                      "symbolic link points outside the project (" + target.string() + ")");
      }
      // One stat gives the kind, the size and the time the stale check compares.
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) != 0) return Fail(relative, std::strerror(errno));

      if (S_ISDIR(st.st_mode)) {
        const fs::path canonical = fs::canonical(entry.path(), ec);
        if (ec) return Fail(relative, ec.message());
        if (!ancestors.insert(canonical).second)
          return Fail(relative, "symbolic link makes a folder loop");
        if (!Walk(entry.path(), relative)) return false;
        ancestors.erase(canonical);
      } else if (S_ISREG(st.st_mode)) {
        files->push_back({relative, entry.path(), static_cast<std::uintmax_t>(st.st_size),
                          std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec});
      } else {
        return Fail(relative, "not a regular file");
      }
    }
    return true;
  }
};

}  // namespace

bool ListProjectFiles(const fs::path& project, const std::string& folder,
                      std::vector<ProjectFile>& files, std::string* error) {
  files.clear();
  std::error_code ec;
  const fs::path root = fs::canonical(project, ec);
  if (ec) {
    if (error) *error = "cannot open the project " + project.string() + ": " + ec.message();
    return false;
  }
  const fs::path dir = project / folder;
  if (!fs::exists(fs::symlink_status(dir, ec))) return true;
  const fs::path canonicalDir = fs::canonical(dir, ec);
  if (ec || !Inside(canonicalDir, root)) {
    if (error)
      *error = folder + ": " + (ec ? "broken symbolic link" : "points outside the project");
    return false;
  }
  if (!fs::is_directory(canonicalDir)) {
    if (error) *error = folder + ": not a folder";
    return false;
  }

  Walker walker{root, folder, &files, error, {canonicalDir}};
  if (!walker.Walk(dir, "")) return false;
  std::sort(files.begin(), files.end(),
            [](const ProjectFile& a, const ProjectFile& b) { return a.relative < b.relative; });
  return true;
}

}  // namespace apphost
