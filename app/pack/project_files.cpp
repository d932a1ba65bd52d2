#include "app/pack/project_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  std::string s;
  s.reserve(a.size() + 1 + b.size());
  s += a;
  s += '/';
  s += b;
  return s;
}

// The listing is the whole cost of a start-up check of a large project, and a stat is a
// system call of a couple of microseconds each. So folders are read in parallel once a project
// shows itself large (the way fast version-control tools refresh their index), each name is
// looked up in its open folder rather than by its whole path, and the kind of an entry comes
// from the folder itself where the file system gives it. The result is assembled in path
// order afterwards, so it does not depend on which thread read what.
class Walk {
 public:
  explicit Walk(fs::path root) : root_(std::move(root)) {}

  // Queues the top of a listed folder; returns its listing's index for Collect.
  std::size_t Add(const std::string& folder, const std::string& dir, dev_t dev, ino_t ino) {
    Listing& l = listings_.emplace_back();
    l.folder = &folders_.emplace_back(folder);
    l.dir = dir;
    l.ancestors = {{dev, ino}};
    queue_.push_back(listings_.size() - 1);
    ++pending_;
    return listings_.size() - 1;
  }

  void Run() {
    Work();
    std::vector<std::jthread> helpers;
    {
      std::lock_guard lock(mu_);
      helpers.swap(helpers_);
    }
  }

  // The files below listing `top`, in path order; false with the first error in that order.
  bool Collect(std::size_t top, std::vector<ProjectFile>& files, std::string* error) const {
    const Listing& l = listings_[top];
    if (!l.error.empty()) {
      if (error) *error = *l.folder + "/" + l.error;
      return false;
    }
    for (const Item& item : l.items) {
      if (item.folder) {
        if (!Collect(item.child, files, error)) return false;
      } else {
        files.push_back(
            {Join(l.prefix, item.name), Join(l.dir, item.name), item.size, item.mtimeNs});
      }
    }
    return true;
  }

 private:
  struct Item {
    std::string name;
    bool folder = false;
    std::uintmax_t size = 0;
    std::int64_t mtimeNs = 0;
    std::size_t child = 0;  // a folder's own listing
  };
  struct Listing {
    const std::string* folder = nullptr;             // the listed project folder, for messages
    std::string dir;                                 // on disk, as reached
    std::string prefix;                              // below the listed folder
    std::vector<std::pair<dev_t, ino_t>> ancestors;  // the folders above, for loops
    std::vector<Item> items;                         // path order
    std::string error;                               // "relative: why"
  };

  static constexpr std::size_t kParallelFrom = 32;  // entries seen before helpers start
  static constexpr unsigned kMaxHelpers = 3;        // more lose to stragglers on a busy machine

  void Work() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return !queue_.empty() || pending_ == 0; });
      if (queue_.empty()) return;
      const std::size_t i = queue_.back();
      queue_.pop_back();
      Listing* l = &listings_[i];  // a deque keeps its elements in place
      lock.unlock();
      if (!failed_.load(std::memory_order_relaxed)) Read(*l);
      lock.lock();
      if (--pending_ == 0) cv_.notify_all();
    }
  }

  bool Fail(Listing& l, const std::string& relative, const std::string& why) {
    l.error = relative + ": " + why;
    failed_.store(true, std::memory_order_relaxed);
    return false;
  }

  bool Read(Listing& l) {
    const int fd = ::open(l.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self {};
    if (fd < 0 || ::fstat(fd, &self) != 0) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return Fail(l, l.prefix, std::string("cannot list folder: ") + std::strerror(err));
    }
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    if (!l.prefix.empty()) {
      const std::pair<dev_t, ino_t> id{self.st_dev, self.st_ino};
      if (std::find(l.ancestors.begin(), l.ancestors.end(), id) != l.ancestors.end())
        return Fail(l, l.prefix, "symbolic link makes a folder loop");
      l.ancestors.push_back(id);
    }

    const int listed = ::dup(fd);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
      const int err = errno;
      if (listed >= 0) ::close(listed);
      return Fail(l, l.prefix, std::string("cannot list folder: ") + std::strerror(err));
    }
    struct DirCloser {
      DIR* d;
      ~DirCloser() { ::closedir(d); }
    } dirCloser{d};
    std::vector<std::pair<std::string, unsigned char>> names;
    errno = 0;
    // errno tells the end from a failure only when cleared before each call.
    for (const dirent* e; (e = ::readdir(d)) != nullptr; errno = 0)
      if (!Skipped(e->d_name)) names.emplace_back(e->d_name, e->d_type);
    if (errno != 0)
      return Fail(l, l.prefix, std::string("cannot list folder: ") + std::strerror(errno));

    l.items.reserve(names.size());
    for (auto& [name, type] : names) {
      if (name.find('\\') != std::string::npos)
        return Fail(l, Join(l.prefix, name),
                    "a backslash in a file name is not allowed in a package");
      struct stat st {};
      // A plain file is stat'ed where it lies; anything else is first looked at as itself.
      if (::fstatat(fd, name.c_str(), &st, type == DT_REG ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(l, Join(l.prefix, name), std::strerror(errno));
      if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(Join(l.dir, name), ec);
        if (ec) return Fail(l, Join(l.prefix, name), "broken symbolic link");
        if (!Inside(target, root_))
          return Fail(l, Join(l.prefix, name),
                      "symbolic link points outside the project (" + target.string() + ")");
        if (::fstatat(fd, name.c_str(), &st, 0) != 0)
          return Fail(l, Join(l.prefix, name), std::strerror(errno));
      }
      Item& item = l.items.emplace_back();
      item.name = std::move(name);
      if (S_ISDIR(st.st_mode)) {
        item.folder = true;
      } else if (S_ISREG(st.st_mode)) {
        item.size = static_cast<std::uintmax_t>(st.st_size);
        item.mtimeNs = MtimeNs(st);
      } else {
        return Fail(l, Join(l.prefix, item.name), "not a regular file");
      }
    }
    // "a/x" sorts after "a.txt": a folder's entries compare as if the name ended in '/'.
    std::sort(l.items.begin(), l.items.end(), [](const Item& a, const Item& b) {
      const std::size_t n = std::min(a.name.size(), b.name.size());
      if (const int c = a.name.compare(0, n, b.name, 0, n); c != 0) return c < 0;
      const auto next = [n](const Item& x) -> int {
        return x.name.size() > n ? static_cast<unsigned char>(x.name[n]) : x.folder ? '/' : -1;
      };
      return next(a) < next(b);
    });

    std::lock_guard lock(mu_);
    for (Item& item : l.items) {
      if (!item.folder) continue;
      Listing& child = listings_.emplace_back();
      child.folder = l.folder;
      child.dir = Join(l.dir, item.name);
      child.prefix = Join(l.prefix, item.name);
      child.ancestors = l.ancestors;
      item.child = listings_.size() - 1;
      queue_.push_back(item.child);
      ++pending_;
    }
    seen_ += l.items.size();
    if (seen_ >= kParallelFrom) {
      const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
      const std::size_t limit = std::min<std::size_t>(kMaxHelpers, cores - 1);
      while (helpers_.size() < limit && helpers_.size() + 1 < queue_.size())
        helpers_.emplace_back([this] { Work(); });
    }
    cv_.notify_all();
    return true;
  }

  const fs::path root_;  // canonical project folder
  std::deque<Listing> listings_;
  std::deque<std::string> folders_;
  std::vector<std::size_t> queue_;  // listings to read, the last first
  std::size_t pending_ = 0;         // queued or being read
  std::size_t seen_ = 0;
  std::atomic<bool> failed_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::jthread> helpers_;
};

// Checks a listed folder's top and queues it; false with *error when it cannot be listed.
// `top` stays unset for a missing folder, which lists nothing.
bool AddFolder(Walk& walk, const fs::path& project, const fs::path& root, const std::string& folder,
               std::optional<std::size_t>& top, std::string* error) {
  std::error_code ec;
  const fs::path dir = project / folder;
  if (!fs::exists(fs::symlink_status(dir, ec))) return true;
  const fs::path canonicalDir = fs::canonical(dir, ec);
  if (ec || !Inside(canonicalDir, root)) {
    if (error)
      *error = folder + ": " + (ec ? "broken symbolic link" : "points outside the project");
    return false;
  }
  struct stat st {};
  if (::stat(canonicalDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = folder + ": not a folder";
    return false;
  }
  top = walk.Add(folder, dir.string(), st.st_dev, st.st_ino);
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
  Walk walk(root);
  std::vector<std::optional<std::size_t>> tops(folders.size());
  for (std::size_t g = 0; g < folders.size(); ++g) {
    folders[g].files.clear();
    if (!AddFolder(walk, project, root, folders[g].folder, tops[g], error)) return false;
  }
  walk.Run();
  for (std::size_t g = 0; g < folders.size(); ++g)
    if (tops[g] && !walk.Collect(*tops[g], folders[g].files, error)) return false;
  return true;
}

bool ListProjectFiles(const fs::path& project, const std::string& folder,
                      std::vector<ProjectFile>& files, std::string* error) {
  std::vector<ProjectFolder> folders{{folder, {}}};
  const bool ok = ListProjectFolders(project, folders, error);
  files = ok ? std::move(folders[0].files) : std::vector<ProjectFile>{};
  return ok;
}

}  // namespace apphost
