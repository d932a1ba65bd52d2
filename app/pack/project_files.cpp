#include "app/pack/project_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::int64_t MtimeNs(const struct stat& st) {
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// Walks with directory descriptors and names relative to them: a start-up check lists every
// project file, and resolving each full path again would cost more than the listing itself.
struct Walker {
  fs::path root;  // canonical project folder
  std::string folder;
  std::vector<ProjectFile>* files;
  std::string* error;
  std::set<std::pair<dev_t, ino_t>> ancestors;  // folders on the current path, for loops

  bool Fail(const std::string& relative, const std::string& why) {
    if (error) *error = folder + "/" + relative + ": " + why;
    return false;
  }

  // `fd` is the open folder `dir` (its path as the caller reached it); takes ownership.
  bool Walk(int fd, const std::string& dir, const std::string& prefix) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
      const int err = errno;
      ::close(fd);
      return Fail(prefix, std::string("cannot list folder: ") + std::strerror(err));
    }
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{d};
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (!Skipped(e->d_name)) names.emplace_back(e->d_name);
      errno = 0;
    }
    if (errno != 0) return Fail(prefix, std::string("cannot list folder: ") + std::strerror(errno));

    for (const std::string& name : names) {
      const std::string relative = prefix.empty() ? name : prefix + "/" + name;
      if (name.find('\\') != std::string::npos)
        return Fail(relative, "a backslash in a file name is not allowed in a package");
      const std::string path = dir + "/" + name;

      struct stat st {};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(relative, std::strerror(errno));
      if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(path, ec);
        if (ec) return Fail(relative, "broken symbolic link");
        if (!Inside(target, root))
          return Fail(relative,
                      "symbolic link points outside the project (" + target.string() + ")");
        if (::fstatat(fd, name.c_str(), &st, 0) != 0) return Fail(relative, std::strerror(errno));
      }

      if (S_ISDIR(st.st_mode)) {
        if (!ancestors.insert({st.st_dev, st.st_ino}).second)
          return Fail(relative, "symbolic link makes a folder loop");
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0)
          return Fail(relative, std::string("cannot list folder: ") + std::strerror(errno));
        if (!Walk(sub, path, relative)) return false;
        ancestors.erase({st.st_dev, st.st_ino});
      } else if (S_ISREG(st.st_mode)) {
        files->push_back(
            {relative, fs::path(path), static_cast<std::uintmax_t>(st.st_size), MtimeNs(st)});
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

  struct stat top {};
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &top) != 0) {
    if (error) *error = folder + ": cannot list folder: " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  Walker walker{root, folder, &files, error, {{top.st_dev, top.st_ino}}};
  if (!walker.Walk(fd, dir.string(), "")) return false;
  std::sort(files.begin(), files.end(),
            [](const ProjectFile& a, const ProjectFile& b) { return a.relative < b.relative; });
  return true;
}

}  // namespace apphost
