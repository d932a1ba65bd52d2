/*
 * Reads entries of zip packages, either into memory up to a limit or streamed to a file. Both ways
 * go through Open, which keeps one open archive per package path and reuses it while the file on
 * disk is unchanged. The map of archives is used without a lock, so one reader must not be used by
 * two threads at once.
 */
#include "platform/engine/web/jar_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/engine/base/archive.h"
#include "platform/engine/base/file_io.h"

namespace engine {

JarReader::~JarReader() {
  // The archives are only read, so they are discarded rather than closed with a write-back.
  for (auto& [path, archive] : archives_) zip_discard(archive.handle);
}

// The handle stays owned by the map. A later Open of the same path may discard it, so callers
// fetch it anew for each operation and do not keep it.
JarReader::Status JarReader::Open(const std::string& package, zip** handle, std::string* error) {
  struct stat st {};
  if (::stat(package.c_str(), &st) != 0) {
    // Saved first, because building the message may change errno.
    int err = errno;
    *error = "Cannot open package " + package + ": " + std::strerror(err);
    return err == ENOENT || err == ENOTDIR ? Status::PackageNotFound : Status::ReadError;
  }
  auto it = archives_.find(package);
  if (it != archives_.end()) {
    const Archive& a = it->second;
    // Device and inode catch a package replaced by another file; size and modification time, to
    // the nanosecond, catch one rewritten in place.
    if (a.device == static_cast<uint64_t>(st.st_dev) &&
        a.inode == static_cast<uint64_t>(st.st_ino) &&
        a.size == static_cast<uint64_t>(st.st_size) && a.modified.tv_sec == st.st_mtim.tv_sec &&
        a.modified.tv_nsec == st.st_mtim.tv_nsec) {
      *handle = a.handle;
      return Status::Ok;
    }
    zip_discard(it->second.handle);  // the package was rebuilt since we opened it
    // The erase is needed: emplace below would not overwrite an existing entry.
    archives_.erase(it);
  }

  int code = 0;
  zip* za;
  {
    // zip_open converts every entry's time with mktime(), whose time-zone set-up glibc guards
    // with a lock the thread sanitizer cannot see. Opens are rare (once per worker and
    // package), so taking them one at a time costs nothing and keeps race reports meaningful.
    static std::mutex openMutex;
    std::lock_guard lock(openMutex);
    za = zip_open(package.c_str(), ZIP_RDONLY, &code);
  }
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    *error = "Cannot open package " + package + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (code == ZIP_ER_NOENT) return Status::PackageNotFound;
    return code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? Status::NotAZip : Status::ReadError;
  }
  Archive a;
  a.handle = za;
  // These come from the stat made before the open. If the package is replaced between the two, the
  // recorded values are the old ones, so the next call sees a difference and opens it again.
  a.device = static_cast<uint64_t>(st.st_dev);
  a.inode = static_cast<uint64_t>(st.st_ino);
  a.size = static_cast<uint64_t>(st.st_size);
  a.modified = st.st_mtim;
  archives_.emplace(package, a);
  *handle = za;
  return Status::Ok;
}

// On a status other than Ok, error holds a message naming the package, and the entry too once the
// package is open.
JarReader::Status JarReader::Read(const std::string& package, const std::string& entry,
                                  uint64_t limit, std::string* out, std::string* error) {
  zip* za = nullptr;
  Status status = Open(package, &za, error);
  if (status != Status::Ok) return status;

  std::string reason;
  switch (ReadArchiveEntry(za, entry, limit, out, &reason)) {
    case EntryReadStatus::Ok:
      return Status::Ok;
    case EntryReadStatus::Missing:
      *error = "Entry not found in package " + package + ": " + entry;
      return Status::EntryNotFound;
    case EntryReadStatus::TooLarge:
      *error = entry + " in package " + package + " is larger than the response size limit of " +
               std::to_string(limit) + " bytes";
      return Status::TooLarge;
    case EntryReadStatus::Corrupt:
      break;
  }
  *error = "Cannot read " + entry + " in package " + package + ": " + reason;
  return Status::ReadError;
}

// Streams the entry in pieces of up to 64 KiB, so memory use does not grow with its size; unlike
// Read, it takes no limit. Failures to write the target are reported as ReadError as well.
JarReader::Status JarReader::CopyTo(const std::string& package, const std::string& entry,
                                    const std::string& to, uint64_t* bytes, std::string* error) {
  *bytes = 0;
  zip* za = nullptr;
  Status status = Open(package, &za, error);
  if (status != Status::Ok) return status;
  const zip_int64_t index = zip_name_locate(za, entry.c_str(), 0);
  zip_file_t* file = index < 0 ? nullptr : zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    *error = index < 0
                 ? "Entry not found in package " + package + ": " + entry
                 : "Cannot read " + entry + " in package " + package + ": " + zip_strerror(za);
    return index < 0 ? Status::EntryNotFound : Status::ReadError;
  }
  // Opened only after the entry has been, since "wb" truncates: a missing entry leaves an existing
  // target untouched.
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    *error = "Cannot write " + to + ": " + std::strerror(errno);
    zip_fclose(file);
    return Status::ReadError;
  }
  char buffer[64 * 1024];
  status = Status::Ok;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      *error = "Cannot read " + entry + " in package " + package + ": " + zip_file_strerror(file);
      status = Status::ReadError;
      break;
    }
    if (n == 0) break;
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      *error = "Cannot write " + to + ": " + std::strerror(errno);
      status = Status::ReadError;
      break;
    }
    *bytes += static_cast<uint64_t>(n);
  }
  zip_fclose(file);
  // fclose flushes the last buffered bytes, so a full disk may show only here. The status check
  // keeps an earlier error from being overwritten.
  if (std::fclose(out) != 0 && status == Status::Ok) {
    *error = "Cannot write " + to + ": " + std::strerror(errno);
    status = Status::ReadError;
  }
  // No partial file is left behind, though bytes still holds the count written before the failure.
  if (status != Status::Ok) std::remove(to.c_str());
  return status;
}

}  // namespace engine
