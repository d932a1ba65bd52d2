/*
 * Reads files in chunks and writes them all-or-nothing over POSIX descriptors. ForEachChunk drives
 * InputFile, directly or through a helper thread. AtomicOutputFile takes any number of Write and
 * WriteAt calls and then one Commit; a failure in these calls first runs Discard and then throws,
 * so the object cannot be written to afterwards.
 */
#include "host/services/atomic_file_private.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace AppFramework::detail {

void ThrowFileError(std::string_view op, std::string_view action, const std::string& path,
                    int err) {
  std::string message(op);
  message += ": cannot ";
  message += action;
  message += " '";
  message += path;
  message += "': ";
  message += std::strerror(err);
  throw std::runtime_error(message);
}

InputFile::InputFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so it is turned into an error here instead of failing
  // at the first read.
  if (::fstat(fd_, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error_ = EISDIR;
      ::close(fd_);
      fd_ = -1;
      return;
    }
    // Pipes and devices keep size 0, which sends them down the single-threaded path of
    // ForEachChunk.
    if (S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::ptrdiff_t InputFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already read in this call are given up: the caller sees only -1.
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
  if (in.Size() < kPipelineThreshold) {
    auto buffer = std::make_unique<std::uint8_t[]>(kFileChunkSize);
    for (;;) {
      const auto n = in.Read(buffer.get(), kFileChunkSize);
      if (n < 0) return false;
      if (n == 0) return true;
      consume(buffer.get(), static_cast<std::size_t>(n));
    }
  }
  // Two buffers: the reader fills one while the consumer works on the other.
  constexpr int kSlots = 2;
  auto buffers = std::make_unique<std::uint8_t[]>(kSlots * kFileChunkSize);
  std::ptrdiff_t lengths[kSlots] = {};
  // The semaphores pass ownership of a slot back and forth, so buffers and lengths need no lock.
  // For a 9 MiB file, nine chunks alternate between slots 0 and 1; the tenth read stores 0 in slot
  // 1, which ends both loops.
  std::counting_semaphore<kSlots> vacant(kSlots);
  std::counting_semaphore<kSlots> filled(0);
  std::thread reader([&] {
    for (int i = 0;; i = (i + 1) % kSlots) {
      vacant.acquire();
      lengths[i] = in.Read(buffers.get() + i * kFileChunkSize, kFileChunkSize);
      const bool last = lengths[i] <= 0;
      filled.release();
      if (last) return;
    }
  });
  bool ok = true;
  for (int i = 0;; i = (i + 1) % kSlots) {
    filled.acquire();
    // The reader has already decided to return after posting this length, so leaving without
    // releasing the slot cannot block the join.
    if (lengths[i] <= 0) {
      ok = lengths[i] == 0;
      break;
    }
    consume(buffers.get() + i * kFileChunkSize, static_cast<std::size_t>(lengths[i]));
    vacant.release();
  }
  // The reader uses this function's locals by reference and must end before they do. An exception
  // from consume would skip this join and terminate the program.
  reader.join();
  return ok;
}

namespace {

// ".<name>.<random>.tmp" beside the target: hidden, and on the same file system so the final
// rename is atomic.
std::string TempNameFor(const std::string& path) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  const auto slash = path.rfind('/');
  // For "a/b.txt" the folder is "a/" and the result is "a/.b.txt.<16 hex digits>.tmp"; without a
  // slash the file goes in the current directory.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return dir + "." + name + suffix;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string path, std::string_view op)
    : path_(std::move(path)), op_(op) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_path_ = TempNameFor(path_);
    // 0666 so the umask decides the final mode, as for a file created directly.
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL refuses a name that exists, so only that error earns another random name; any other
    // error ends the loop at once.
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) ThrowFileError(op_, "create", path_, errno);
}

AtomicOutputFile::~AtomicOutputFile() {
  Discard();
}

// Can run repeatedly: the descriptor and the name are reset once handled, so the destructor finds
// nothing left to do after a failed write.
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
      // Saved first, because the close and unlink in Discard may overwrite errno.
      const int err = errno;
      Discard();
      ThrowFileError(op_, "write", path_, err);
    }
    in += n;
    size -= static_cast<std::size_t>(n);
  }
}

// pwrite leaves the file position alone. After 100 bytes from Write, WriteAt(5, p, 8) replaces
// bytes 5 to 12 and the next Write continues at 100.
void AtomicOutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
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
  // Cleared before closing so that Discard cannot close the same number again, which another
  // thread may have been given meanwhile.
  fd_ = -1;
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
  committed_ = true;
}

}  // namespace AppFramework::detail
