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

// Folders the walk leaves open, so that StatAll looks each name up in its folder rather than
// resolving the whole path again. Bounded, to stay far below the descriptor limit.
struct OpenFolders {
  static constexpr std::size_t kMax = 256;
  std::vector<int> fds;
  ~OpenFolders() {
    for (int fd : fds) ::close(fd);
  }
};

// The listing is the whole cost of a start-up check of a large project, and a stat is a
// system call of a couple of microseconds each. So the walk reads folders alone, takes the
// kind of each entry from the folder itself, and leaves the stat of plain files to StatAll,
// which spreads them over threads the way fast version-control tools refresh their index.
struct Walker {
  fs::path root;  // canonical project folder
  const std::string& folder;
  std::vector<ProjectFile>& files;  // size and time filled in by StatAll
  std::vector<int>& folderOf;       // per file, its index in `open`, or -1
  OpenFolders& open;
  std::string* error;
  std::set<std::pair<dev_t, ino_t>> ancestors;  // folders on the current path, for loops

  bool Fail(const std::string& relative, const std::string& why) {
    if (error) *error = folder + "/" + relative + ": " + why;
    return false;
  }

  struct Entry {
    std::string name;
    bool folder = false;
    std::string key;  // sorts the folder's entries so the whole walk comes out in path order
  };

  // `fd` is the open folder `dir` (its path as the caller reached it); takes ownership.
  bool Walk(int fd, const std::string& dir, const std::string& prefix) {
    int kept = -1;
    int listed = fd;  // the reading closes it
    if (open.fds.size() < OpenFolders::kMax) {
      if (const int copy = ::dup(fd); copy >= 0) {
        kept = static_cast<int>(open.fds.size());
        open.fds.push_back(fd);
        listed = copy;
      }
    }
    DIR* d = ::fdopendir(listed);
    if (!d) {
      const int err = errno;
      ::close(listed);
      return Fail(prefix, std::string("cannot list folder: ") + std::strerror(err));
    }
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{d};
    std::vector<Entry> entries;
    errno = 0;
    // errno tells the end from a failure only when cleared before each call.
    for (const dirent* e; (e = ::readdir(d)) != nullptr; errno = 0) {
      std::string name = e->d_name;
      if (Skipped(name)) continue;
      if (name.find('\\') != std::string::npos)
        return Fail(Join(prefix, name), "a backslash in a file name is not allowed in a package");
      Entry entry;
      entry.name = std::move(name);
      if (e->d_type != DT_REG) {
        const std::string relative = Join(prefix, entry.name);
        struct stat st {};
        if (::fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
          return Fail(relative, std::strerror(errno));
        if (S_ISLNK(st.st_mode)) {
          std::error_code ec;
          const fs::path target = fs::canonical(Join(dir, entry.name), ec);
          if (ec) return Fail(relative, "broken symbolic link");
          if (!Inside(target, root))
            return Fail(relative,
                        "symbolic link points outside the project (" + target.string() + ")");
          if (::fstatat(fd, entry.name.c_str(), &st, 0) != 0)
            return Fail(relative, std::strerror(errno));
        }
        if (S_ISDIR(st.st_mode)) {
          entry.folder = true;
        } else if (!S_ISREG(st.st_mode)) {
          return Fail(relative, "not a regular file");
        }
      }
      // "a/x" sorts after "a.txt": a folder's entries sort as if the name ended in '/'.
      if (entry.folder) entry.key = entry.name + "/";
      entries.push_back(std::move(entry));
    }
    if (errno != 0) return Fail(prefix, std::string("cannot list folder: ") + std::strerror(errno));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return (a.folder ? a.key : a.name) < (b.folder ? b.key : b.name);
    });

    for (const Entry& entry : entries) {
      std::string relative = Join(prefix, entry.name);
      std::string path = Join(dir, entry.name);
      if (!entry.folder) {
        // Plain files and links to them alike: StatAll follows the link the walk has checked.
        files.push_back({std::move(relative), std::move(path)});
        folderOf.push_back(kept);
        continue;
      }
      const int sub = ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat st {};
      if (sub < 0 || ::fstat(sub, &st) != 0) {
        const int err = errno;
        if (sub >= 0) ::close(sub);
        return Fail(relative, std::string("cannot list folder: ") + std::strerror(err));
      }
      if (!ancestors.insert({st.st_dev, st.st_ino}).second) {
        ::close(sub);
        return Fail(relative, "symbolic link makes a folder loop");
      }
      if (!Walk(sub, path, relative)) return false;
      ancestors.erase({st.st_dev, st.st_ino});
    }
    return true;
  }

  static std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    std::string s;
    s.reserve(a.size() + 1 + b.size());
    s += a;
    s += '/';
    s += b;
    return s;
  }
};

// Walks `folder` below the canonical project `root` into `files`, without their stats.
bool WalkFolder(const fs::path& project, const fs::path& root, const std::string& folder,
                std::vector<ProjectFile>& files, std::vector<int>& folderOf, OpenFolders& open,
                std::string* error) {
  files.clear();
  folderOf.clear();
  std::error_code ec;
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
  Walker walker{root, folder, files, folderOf, open, error, {{top.st_dev, top.st_ino}}};
  return walker.Walk(fd, dir.string(), "");
}

// Fills in size and time of every listed file (following links, which the walk has checked);
// the first failure in list order wins. Few files are done on the calling thread alone.
bool StatAll(std::vector<ProjectFolder>& folders, const std::vector<std::vector<int>>& openOf,
             const OpenFolders& open, std::string* error) {
  std::vector<ProjectFile*> files;
  std::vector<int> at;  // open folder of each file, or -1
  std::vector<const std::string*> folderOf;
  for (std::size_t g = 0; g < folders.size(); ++g)
    for (std::size_t i = 0; i < folders[g].files.size(); ++i) {
      files.push_back(&folders[g].files[i]);
      at.push_back(openOf[g][i]);
      folderOf.push_back(&folders[g].folder);
    }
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
        const std::string& path = files[i]->path;
        const int rc = at[i] >= 0 ? ::fstatat(open.fds[static_cast<std::size_t>(at[i])],
                                              path.c_str() + path.rfind('/') + 1, &st, 0)
                                  : ::stat(path.c_str(), &st);
        if (rc != 0) {
          errors[i] = errno;
        } else if (!S_ISREG(st.st_mode)) {
          errors[i] = -1;
        } else {
          files[i]->size = static_cast<std::uintmax_t>(st.st_size);
          files[i]->mtimeNs = MtimeNs(st);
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
      *error = *folderOf[i] + "/" + files[i]->relative + ": " +
               (errors[i] < 0 ? std::string("not a regular file") : std::strerror(errors[i]));
    return false;
  }
  return true;
}

}  // namespace

bool ListProjectFolders(const fs::path& project, std::vector<ProjectFolder>& folders,
                        std::string* error) {
  std::error_code ec;
  const fs::path root = fs::canonical(project, ec);
  if (ec) {
    if (error) *error = "cannot open the project " + project.string() + ": " + ec.message();
    return false;
  }
  OpenFolders open;
  std::vector<std::vector<int>> openOf(folders.size());
  for (std::size_t g = 0; g < folders.size(); ++g)
    if (!WalkFolder(project, root, folders[g].folder, folders[g].files, openOf[g], open, error))
      return false;
  return StatAll(folders, openOf, open, error);
}

bool ListProjectFiles(const fs::path& project, const std::string& folder,
                      std::vector<ProjectFile>& files, std::string* error) {
  std::vector<ProjectFolder> folders{{folder, {}}};
  const bool ok = ListProjectFolders(project, folders, error);
  files = ok ? std::move(folders[0].files) : std::vector<ProjectFile>{};
  return ok;
}

}  // namespace apphost
