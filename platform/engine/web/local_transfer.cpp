/*
 * Carries out one LocalJob on a worker thread and leaves the outcome in the job: a code, a result,
 * an error text, and a body in memory, a file on disk or decoded pixels. RunLocalJobGuarded is the
 * way in and turns exceptions into a failed job. RunLocalJob first obtains the bytes, from a file,
 * a zip entry or a body already present for Decode, then passes them to the job's download
 * handler. A zip entry bound for a file skips both steps and is streamed. The result starts as
 * Success, so the code writes it only on failure.
 */
#include "platform/engine/web/local_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/engine/base/file_io.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/web/download_file.h"
#include "platform/engine/web/response_errors.h"

namespace engine {
namespace {

// Why a file that is not a regular file cannot be read as a response body; "" for one that can.
std::string NonRegularReason(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Not a regular file (a FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Not a regular file (a device)";
  if (S_ISSOCK(mode)) return "Not a regular file (a socket)";
  return "Not a regular file";
}

// Reads a whole local file of at most `limit` bytes. Returns the response code: 200, 404
// (missing), 403, or 500. Only regular files are read: a FIFO or a device could block the
// worker for ever or never end. The open does not wait for a FIFO's writer.
long ReadLocalFile(const std::string& path, uint64_t limit, std::string* out, std::string* error,
                   bool* tooLarge) {
  // O_NOCTTY keeps a terminal opened by path from becoming the process's controlling terminal;
  // O_CLOEXEC keeps the descriptor out of programs the process starts.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Saved at once, since building the message below may allocate and change errno.
    int err = errno;
    // ENOTDIR counts as missing too: "a/b" where "a" is a plain file.
    if (err == ENOENT || err == ENOTDIR) {
      *error = "File not found: " + path;
      return 404;
    }
    *error = "Cannot open " + path + ": " + std::strerror(err);
    return err == EACCES || err == EPERM ? 403 : 500;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so type and size belong to the file read below
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    *error = "Cannot read " + path + ": " + std::strerror(errno);
    ::close(fd);
    return 500;
  }
  if (std::string reason = NonRegularReason(st.st_mode); !reason.empty()) {
    *error = "Cannot read " + path + ": " + reason;
    ::close(fd);
    return 500;
  }
  // Refuses an oversized file before reading any of it; one of exactly `limit` bytes passes.
  if (static_cast<uint64_t>(st.st_size) > limit) {
    *error = TooLargeError(path, limit);
    *tooLarge = true;
    ::close(fd);
    return 500;
  }
  // Only a hint against regrowth. Some files, such as those in /proc, report size 0 yet have
  // content, so the loop runs until read() returns 0.
  out->reserve(static_cast<size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "Cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return 500;
    }
    if (n == 0) break;
    // Tested before the append, so *out never exceeds the limit. With a limit of 100000, a first
    // read of 65536 bytes passes; a second of 34465 would make 100001 and is refused.
    if (out->size() + static_cast<uint64_t>(n) > limit) {  // the file grew while read
      *error = TooLargeError(path, limit);
      *tooLarge = true;
      ::close(fd);
      return 500;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return 200;
}

// A package entry downloaded to a file streams from the archive to the disk: the installer's
// archive parts are as large as the game, and memory must not follow them.
void CopyJarEntry(LocalJob& job, JarReader& jar) {
  std::error_code ec;
  const std::filesystem::path target(job.downloadPath);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // The bytes go to a temporary path first, so a copy that breaks off leaves an existing target as
  // it was.
  const std::string temp = TempPathFor(job.downloadPath);
  switch (jar.CopyTo(job.path, job.entry, temp, &job.size, &job.error)) {
    case JarReader::Status::Ok:
      job.code = 200;
      // The entry was read, so a failed commit keeps code 200 and the copied size; only the result
      // and error tell of it.
      if (!CommitFileDurably(temp, job.downloadPath, &job.error))
        job.result = WebRequestResult::DataProcessingError;
      return;
    case JarReader::Status::PackageNotFound:
    case JarReader::Status::EntryNotFound:
      job.code = 404;
      break;
    // NotAZip, ReadError and TooLarge all end here. job.limit plays no part in this path, as it
    // bounds memory, not the size of a file.
    default:
      job.code = 500;
      break;
  }
  job.result = WebRequestResult::ConnectionError;
  job.size = 0;
}

void RunLocalJob(LocalJob& job, JarReader& jar) {
  // Looked at once, before any work: a job cancelled later runs to its end. One cancelled here
  // keeps its initial outputs, Success and 200 among them, so they say nothing about a read.
  if (job.cancelled.load(std::memory_order_relaxed)) return;
  if (job.op == LocalJob::Op::ReadJar && job.handler == DownloadHandlerKind::File) {
    CopyJarEntry(job, jar);
    return;
  }
  if (job.op == LocalJob::Op::ReadFile) {
    job.code = ReadLocalFile(job.path, job.limit, &job.body, &job.error, &job.tooLarge);
  } else if (job.op == LocalJob::Op::ReadJar) {
    switch (jar.Read(job.path, job.entry, job.limit, &job.body, &job.error)) {
      case JarReader::Status::Ok:
        job.code = 200;
        break;
      case JarReader::Status::PackageNotFound:
      case JarReader::Status::EntryNotFound:
        job.code = 404;
        break;
      case JarReader::Status::TooLarge:
        job.tooLarge = true;
        job.code = 500;
        break;
      case JarReader::Status::NotAZip:
      case JarReader::Status::ReadError:
        job.code = 500;
        break;
    }
  } else {
    job.code = job.decodedCode;
  }
  // Decode is exempt because its code is the status kept from the download: a 206, say, must still
  // reach the decoder below.
  if (job.op != LocalJob::Op::Decode && job.code != 200) {
    job.result =
        job.tooLarge ? WebRequestResult::DataProcessingError : WebRequestResult::ConnectionError;
    // A read that failed midway may have left part of the file here.
    job.body.clear();
    return;
  }
  // Counted before the handlers run, since None and File empty the body.
  job.size = job.body.size();
  switch (job.handler) {
    case DownloadHandlerKind::Buffer:
      break;
    case DownloadHandlerKind::None:
      job.body.clear();
      break;
    case DownloadHandlerKind::File:
      if (!WriteDownload(job.downloadPath, job.body, &job.error)) {
        job.result = WebRequestResult::DataProcessingError;
      }
      job.body.clear();
      break;
    case DownloadHandlerKind::Texture: {
      auto decoded = std::make_unique<DecodedTexture>();
      // The body stays in the job whether or not decoding succeeds, so the received bytes remain
      // available beside the pixels.
      if (DecodeTexture(job.body, decoded.get(), &job.error)) {
        job.decoded = std::move(decoded);
      } else {
        job.result = WebRequestResult::DataProcessingError;
      }
      break;
    }
  }
}

}  // namespace

void RunLocalJobGuarded(LocalJob& job, JarReader& jar) {
  APPHOST_PROFILE_SCOPE_ID(Profiler::Intern(
      (job.op == LocalJob::Op::ReadJar ? "Read jar " + job.entry : "Read file " + job.path),
      ProfileCategory::Network));
  try {
    RunLocalJob(job, jar);
  } catch (const std::exception& e) {
    // clear() alone would keep the capacity; shrink_to_fit() asks for it back before the error
    // text below allocates, which helps when the exception was std::bad_alloc.
    job.body.clear();
    job.body.shrink_to_fit();
    job.decoded.reset();
    job.code = 500;
    job.result = WebRequestResult::ConnectionError;
    job.error = job.op == LocalJob::Op::Decode
                    ? std::string("Cannot decode texture: ") + e.what()
                    : "Cannot read " + (job.entry.empty() ? job.path : job.entry) + ": " + e.what();
  }
}

}  // namespace engine
