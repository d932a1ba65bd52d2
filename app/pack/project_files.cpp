#include "app/pack/project_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>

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

// The listing is the whole cost of a start-up check of a large project, and a stat is a
// system call of a couple of microseconds each. So the walk reads folders alone, takes the
// kind of each entry from the folder itself, and leaves the stat of plain files to StatAll,
// which spreads them over threads the way fast version-control tools refresh their index.
struct Walker {
  fs::path root;  // canonical project folder
  std::string folder;
  std::vector<ProjectFile>* files;  // size and time filled in by StatAll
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
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (!Skipped(e->d_name)) entries.emplace_back(e->d_name, e->d_type);
      errno = 0;
    }
    if (errno != 0) return Fail(prefix, std::string("cannot list folder: ") + std::strerror(errno));

    for (const auto& [name, type] : entries) {
      const std::string relative = prefix.empty() ? name : prefix + "/" + name;
      if (name.find('\\') != std::string::npos)
        return Fail(relative, "a backslash in a file name is not allowed in a package");
      std::string path = dir + "/" + name;
      if (type == DT_REG) {
        files->push_back({relative, std::move(path)});
        continue;
      }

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
        // Reached through a link (or on a file system that does not give kinds): stat again
        // with the others, which is cheaper than keeping this one apart.
        files->push_back({relative, std::move(path)});
      } else {
        return Fail(relative, "not a regular file");
      }
    }
    return true;
  }
};

// Fills in size and time of every file (following links, which the walk has checked); the
// first failure in list order wins. Few files are done on the calling thread alone.
bool StatAll(std::vector<ProjectFile>& files, const std::string& folder, std::string* error) {
  constexpr std::size_t kBlock = 64;
  std::vector<int> errors(files.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
      if (first >= files.size()) return;
      const std::size_t last = std::min(files.size(), first + kBlock);
      for (std::size_t i = first; i < last; ++i) {
        struct stat st {};
        if (::stat(files[i].path.c_str(), &st) != 0) {
          errors[i] = errno;
        } else if (!S_ISREG(st.st_mode)) {
          errors[i] = -1;
        } else {
          files[i].size = static_cast<std::uintmax_t>(st.st_size);
          files[i].mtimeNs = MtimeNs(st);
        }
      }
    }
  };
  const std::size_t wanted = files.size() / (4 * kBlock);
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>({wanted, 8, std::thread::hardware_concurrency()}));
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (errors[i] == 0) continue;
    if (error)
      *error = folder + "/" + files[i].relative + ": " +
               (errors[i] < 0 ? std::string("not a regular file") : std::strerror(errors[i]));
    return false;
  }
  return true;
}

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
  return StatAll(files, folder, error);
}

}  // namespace apphost
