/*
 * Reads, writes and copies files through POSIX descriptors and keeps relative paths below a root.
 * Inputs pass through OpenRegular, which refuses whatever is not a regular file, and are then read
 * in loops that absorb short reads and interrupted calls. Durable outputs share one order: write a
 * temporary file, fsync it, rename it over the target, then sync the folder. The bulk functions
 * skip the syncing and leave it to one SyncFileSystem call after them. Names from outside go
 * through SafeRelativePath first, and SafeTree then creates their folders and checks where these
 * really lead.
 */
#include "platform/engine/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "platform/engine/base/file_io_private.h"
#include "platform/engine/base/log.h"

namespace engine {

void ThrowFileError(std::string_view op, std::string_view action, const std::string& path,
                    int err) {
  std::string message(op);
  message += ": cannot ";
  message += action;
  message += " '";
  message += path;
  message += "': ";
  message += ErrnoText(err);
  throw std::runtime_error(message);
}

std::string ErrnoText(int err) {
  // kNotRegularFile is negative, so it cannot collide with a real errno value, which is positive.
  return err == kNotRegularFile ? std::string("not a regular file") : std::strerror(err);
}

namespace detail {

int OpenRegular(const std::string& path, int* error, std::uint64_t* size) {
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer. The type is
  // then checked with fstat on the open descriptor, so the file examined is the very one that will
  // be read, even if the path is replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = errno;
    ::close(fd);
    return -1;
  }
  if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    return -1;
  }
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// A write may take fewer bytes than asked, so the loop moves on by what was accepted. On false
// errno still holds the reason, and part of the data may already be in the file.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace detail

namespace {

using detail::OpenRegular;
using detail::WriteAll;

// fsync works on a read-only descriptor, so one helper serves files and folders; `flags` carries
// O_DIRECTORY for the latter.
bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  fd_ = OpenRegular(path, &error_, &size_);
  // Length 0 means up to the end of the file. This is a read-ahead hint, so its result does not
  // matter.
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::ptrdiff_t InputFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  // Because short reads are joined up here, a count below `size` means the end of the file was
  // reached. On an error the bytes already placed in the buffer are not reported.
  while (done < size) {
    const ssize_t n = ::read(fd_, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(done);
}

bool ForEachChunk(InputFile& in,
                  const std::function<void(const std::uint8_t*, std::size_t)>& consume) {
  // Below this a helper thread costs more than the copy it hides.
  constexpr std::uint64_t kPipelineThreshold = std::uint64_t{8} << 20;
  // Size() is the size at opening and only picks the strategy; both branches read until Read
  // returns 0, so a file that grew is still read to its end.
  if (in.Size() < kPipelineThreshold) {
    // One buffer per thread, kept: hashing many small files must not allocate and clear a
    // chunk each time. A consumer that streams another file from inside gets its own.
    thread_local std::unique_ptr<std::uint8_t[]> kept;
    thread_local bool keptInUse = false;
    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* buffer = nullptr;
    if (!keptInUse) {
      if (!kept) kept = std::make_unique_for_overwrite<std::uint8_t[]>(kFileChunkSize);
      buffer = kept.get();
      keptInUse = true;
    } else {
      own = std::make_unique_for_overwrite<std::uint8_t[]>(kFileChunkSize);
      buffer = own.get();
    }
    // Clears the flag on every way out of this block, but only for the call that took the kept
    // buffer. A nested call has its own buffer and must not free the outer call's claim.
    struct Release {
      bool mine;
      ~Release() {
        if (mine) keptInUse = false;
      }
    } release{!own};
    for (;;) {
      const auto n = in.Read(buffer, kFileChunkSize);
      if (n < 0) return false;
      if (n == 0) return true;
      consume(buffer, static_cast<std::size_t>(n));
    }
  }
  // Two buffers: the reader fills one while the consumer works on the other.
  constexpr int kSlots = 2;
  auto buffers = std::make_unique_for_overwrite<std::uint8_t[]>(kSlots * kFileChunkSize);
  std::ptrdiff_t lengths[kSlots] = {};
  // `vacant` counts slots the reader may fill and `filled` those ready to consume. Both sides walk
  // the slots in the same order, so a slot belongs to one thread at a time, and the release after
  // storing lengths[i] makes length and data visible to the other side.
  std::counting_semaphore<kSlots> vacant(kSlots);
  std::counting_semaphore<kSlots> filled(0);
  std::thread reader([&] {
    for (int i = 0;; i = (i + 1) % kSlots) {
      vacant.acquire();
      lengths[i] = in.Read(buffers.get() + i * kFileChunkSize, kFileChunkSize);
      // End of file (0) and failure (-1) travel through the slot like data, so the consumer first
      // finishes the chunks before them and then learns how the reading ended.
      const bool last = lengths[i] <= 0;
      filled.release();
      if (last) return;
    }
  });
  bool ok = true;
  for (int i = 0;; i = (i + 1) % kSlots) {
    filled.acquire();
    // The reader returns right after posting this slot, so the join below cannot hang on a
    // `vacant` that is no longer released.
    if (lengths[i] <= 0) {
      ok = lengths[i] == 0;
      break;
    }
    consume(buffers.get() + i * kFileChunkSize, static_cast<std::size_t>(lengths[i]));
    vacant.release();
  }
  reader.join();
  return ok;
}

namespace {

// ".<name>.<random>.tmp" beside the target: hidden, and on the same file system so the final
// rename is atomic.
std::string TempNameFor(const std::string& path) {
  // One generator per thread, so making names needs no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  const auto slash = path.rfind('/');
  // Keeps the trailing slash: "data/a.bin" becomes "data/.a.bin.", then 16 hex digits and ".tmp".
  // That suffix takes 22 bytes with its terminator, which fits the 24 reserved.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return dir + "." + name + suffix;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string path, std::string_view op)
    : path_(std::move(path)), op_(op) {
  // O_EXCL refuses a name that already exists, so another writer's temporary file is not reused.
  // Only that collision is worth a new random name; other errors end the loop at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_path_ = TempNameFor(path_);
    // 0666 so the umask decides the final mode, as for a file created directly.
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) ThrowFileError(op_, "create", path_, errno);
}

AtomicOutputFile::~AtomicOutputFile() {
  Discard();
}

// May run more than once: a failing method calls it before throwing, and the destructor calls it
// again. Resetting fd_ and temp_path_ makes the second run do nothing.
void AtomicOutputFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!committed_ && !temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

void AtomicOutputFile::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, in, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close and unlink inside Discard may overwrite errno.
      const int err = errno;
      Discard();
      ThrowFileError(op_, "write", path_, err);
    }
    in += n;
    size -= static_cast<std::size_t>(n);
  }
}

void AtomicOutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the file position alone, so a later Write still continues after the last byte
    // written in sequence.
    const ssize_t n = ::pwrite(fd_, in, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      Discard();
      ThrowFileError(op_, "write", path_, err);
    }
    in += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

void AtomicOutputFile::Commit() {
  // close() reports delayed write errors (quota, network file systems); check it before the
  // rename makes the file visible.
  const int fd = fd_;
  // Given up before closing, so that Discard on a failure path does not close the same descriptor
  // number a second time.
  fd_ = -1;
  // Must come before the rename; otherwise a crash could leave the final name pointing at data
  // that had not reached the disk.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    Discard();
    ThrowFileError(op_, "write", path_, err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    Discard();
    ThrowFileError(op_, "write", path_, err);
  }
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    Discard();
    ThrowFileError(op_, "replace", path_, err);
  }
  // From here the temporary name is gone and the file belongs to `path`, so Discard must not
  // unlink anything.
  committed_ = true;
  SyncDirectory(ParentOf(path_));
}

// ---- Whole files ---------------------------------------------------------------------------

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/b.txt" gives "a", "/b.txt" gives "/" rather than an empty string, and "b.txt" gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool SyncDirectory(const std::string& dir) {
  return SyncPath(dir, O_RDONLY | O_DIRECTORY);
}

bool SyncFileSystem(const std::string& dir, std::string* error) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  // syncfs flushes the whole file system that holds `dir`, so the wait also covers unrelated
  // pending writes there.
  const bool ok = ::syncfs(fd) == 0;
  if (!ok) *error = ErrnoText(errno);
  ::close(fd);
  return ok;
}

namespace {

// Text and byte buffers alike: the file is appended as it is read, with no second copy.
template <class Buffer>
bool ReadWholeInto(const std::string& path, Buffer* out, std::string* error, std::uint64_t limit) {
  int err = 0;
  std::uint64_t size = 0;
  const int fd = OpenRegular(path, &err, &size);
  if (fd < 0) {
    *error = ErrnoText(err);
    return false;
  }
  // Checked before the reserve, so an oversized file costs no memory.
  if (size > limit) {
    *error = "larger than " + std::to_string(limit) + " bytes";
    ::close(fd);
    return false;
  }
  out->reserve(out->size() + size);
  char buffer[64 << 10];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = ErrnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // Counts this file's bytes only; whatever *out held before does not use up the limit.
    total += static_cast<std::uint64_t>(n);
    if (total > limit) {  // the file grew while it was read
      *error = "larger than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
    // Bytes appended here stay in *out if a later read fails, so the content is complete only when
    // the result is true.
    out->insert(out->end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* out, std::string* error,
                   std::uint64_t limit) {
  return ReadWholeInto(path, out, error, limit);
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out, std::string* error,
                   std::uint64_t limit) {
  return ReadWholeInto(path, out, error, limit);
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* out, std::uint64_t limit) {
  std::string error;
  out->clear();
  return ReadWholeInto(path, out, &error, limit);
}

bool CommitFileDurably(const std::string& temp, const std::string& path, std::string* error) {
  // The rename is skipped when the sync fails. Both paths must lie on one file system, since
  // rename does not work across two.
  if (!SyncPath(temp, O_RDONLY) || ::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + ErrnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectory(ParentOf(path));
  return true;
}

bool WriteFileDurably(const std::string& path, std::string_view data, std::string* error) {
  const std::string temp = path + ".tmp";
  // O_TRUNC empties a file left under this fixed name by an interrupted write. Writers of the same
  // path share the name, so they must not run at the same time.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + ErrnoText(errno);
    return false;
  }
  if (!WriteAll(fd, data.data(), data.size()) || ::fsync(fd) != 0) {
    *error = "cannot write " + temp + ": " + ErrnoText(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + ErrnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectory(ParentOf(path));
  return true;
}

bool WriteFileBytes(const std::string& path, std::string_view data, std::string* error) {
  // O_NOFOLLOW concerns the last path component only; links in the folders above it are still
  // followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && WriteAll(fd, data.data(), data.size());
  // Taken before close can change errno, and used only when `ok` is false. A close error counts as
  // the reason only if the write itself succeeded.
  int err = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    *error = "cannot write " + path + ": " + ErrnoText(err);
    // Removes the file only if it was opened here; when the open was refused, for instance at a
    // symbolic link, what stands at `path` is left alone.
    if (fd >= 0) ::unlink(path.c_str());
  }
  return ok;
}

bool CopyFileBytes(const std::string& from, const std::string& to, std::int64_t* bytes,
                   std::string* error) {
  constexpr size_t kChunk = size_t{256} << 10;
  int err = 0;
  const int in = OpenRegular(from, &err, nullptr);
  if (in < 0) {
    *error = "cannot read: " + ErrnoText(err);
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    *error = "cannot create: " + ErrnoText(errno);
    ::close(in);
    return false;
  }
  bool ok = true;
  bool kernelCopy = true;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    ssize_t n;
    if (kernelCopy) {
      // Null offsets make the kernel advance both file positions, so each round continues where
      // the last one ended. One round moves at most 1 MiB.
      n = ::copy_file_range(in, nullptr, out, nullptr, kChunk * 4, 0);
      // These codes mean the kernel cannot copy between these two files, for example across file
      // systems. The positions stand after the bytes already copied, so read and write pick up
      // from there.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;  // nothing was copied; fall back to read and write
        continue;
      }
    } else {
      // Allocated only once the fallback is needed.
      if (!buffer) buffer = std::make_unique<char[]>(kChunk);
      n = ::read(in, buffer.get(), kChunk);
      if (n > 0 && !WriteAll(out, buffer.get(), static_cast<size_t>(n))) {
        *error = "cannot write: " + ErrnoText(errno);
        ok = false;
        break;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = (kernelCopy ? "cannot copy: " : "cannot read: ") + ErrnoText(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    *bytes += n;
  }
  ::close(in);
  // Delayed write errors can surface at close, so it decides success too, without replacing an
  // earlier error message.
  if (::close(out) != 0 && ok) {
    *error = "cannot write: " + ErrnoText(errno);
    ok = false;
  }
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// ---- Paths and archives ------------------------------------------------------------------

bool SafeRelativePath(std::string_view name, std::string* out, std::string* reason) {
  if (name.empty()) {
    *reason = "empty name";
    return false;
  }
  if (name.front() == '/' || name.front() == '\\') {
    *reason = "absolute path";
    return false;
  }
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    *reason = "drive letter";
    return false;
  }
  // System calls end a path at the first NUL, so the file opened would differ from the name
  // checked here.
  if (name.find('\0') != std::string_view::npos) {
    *reason = "NUL in name";
    return false;
  }
  out->clear();
  size_t start = 0;
  // "<=" admits the empty segment after a trailing slash; the step past `end` then finishes the
  // loop. "a\.\b//c/" comes out as "a/b/c".
  while (start <= name.size()) {
    // Backslashes count as separators: archives made on some systems use them.
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    // Refused wherever it stands, so "a/../b" fails although it would stay inside the root.
    if (segment == "..") {
      *reason = "climbs out of the data directory";
      return false;
    }
    if (!segment.empty() && segment != ".") {
      if (!out->empty()) out->push_back('/');
      out->append(segment);
    }
    start = end + 1;
  }
  // Reached by names made only of dots and separators, such as "." or "./".
  if (out->empty()) {
    *reason = "empty name";
    return false;
  }
  return true;
}

bool IsSafeRelativeName(std::string_view name) {
  std::string normal, reason;
  // Comparing with the normalised form rejects accepted but differently spelt names: "a/b" passes,
  // while "a//b", "a/b/" and "a\b" do not.
  return SafeRelativePath(name, &normal, &reason) && normal == name;
}

SafeTree::SafeTree(std::string root) : root_(std::move(root)) {
  std::error_code ec;
  // The weak form also accepts a root that does not exist yet, where canonical would fail.
  realRoot_ = std::filesystem::weakly_canonical(root_, ec).string();
  // Ensure expects a slash right after this prefix, so it must not end in one. For the root "/"
  // the prefix becomes empty and the test still holds.
  if (!realRoot_.empty() && realRoot_.back() == '/') realRoot_.pop_back();
}

bool SafeTree::Ensure(const std::string& rel, std::string* error) {
  // An empty `rel` succeeds without touching the disk, so the root itself is not created here.
  // Folders already checked are not resolved again.
  if (rel.empty() || made_.count(rel)) return true;
  const std::string path = root_ + rel;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    *error = "cannot create folder " + path + ": " + ec.message();
    return false;
  }
  const std::string real = std::filesystem::canonical(path, ec).string();
  // The slash test keeps a sibling with the same beginning out: for the root /data/app,
  // /data/app2/x shares the prefix but has '2' where '/' is needed.
  if (ec || real.size() <= realRoot_.size() || real.compare(0, realRoot_.size(), realRoot_) != 0 ||
      real[realRoot_.size()] != '/') {
    *error = "folder " + path + " resolves outside the data directory";
    return false;
  }
  // Recorded only after the check, so a refused folder is examined again on the next call.
  made_.insert(rel);
  return true;
}

bool SafeTree::EnsureParent(const std::string& rel, std::string* error) {
  const size_t slash = rel.rfind('/');
  // A file directly below the root has no slash and yields an empty folder, which Ensure accepts
  // at once.
  return Ensure(slash == std::string::npos ? std::string() : rel.substr(0, slash), error);
}

}  // namespace engine
