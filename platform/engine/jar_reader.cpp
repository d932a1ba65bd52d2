/*
 * Reads single entries out of zip packages, keeping each opened archive in archives_ so that later
 * reads of an unchanged package skip the open. Read gets a handle from Open, which checks the file
 * on disk on every call, then hands extraction to ReadArchiveEntry and turns its result into a
 * Status and a message. The handles stay owned by the cache, so callers must not close them.
 */
#include "platform/engine/jar_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/engine/file_io.h"

namespace engine {

JarReader::~JarReader() {
  for (auto& [path, archive] : archives_) zip_discard(archive.handle);
}

JarReader::Status JarReader::Open(const std::string& package, zip** handle, std::string* error) {
  struct stat st {};
  if (::stat(package.c_str(), &st) != 0) {
    int err = errno;
    *error = "Cannot open package " + package + ": " + std::strerror(err);
    // ENOTDIR means a parent in the path is not a directory, so the package cannot exist there
    // either.
    return err == ENOENT || err == ENOTDIR ? Status::PackageNotFound : Status::ReadError;
  }
  auto it = archives_.find(package);
  if (it != archives_.end()) {
    const Archive& a = it->second;
    // Device and inode catch a new file renamed over the path; size and modification time catch a
    // rewrite in place.
    if (a.device == static_cast<uint64_t>(st.st_dev) &&
        a.inode == static_cast<uint64_t>(st.st_ino) &&
        a.size == static_cast<uint64_t>(st.st_size) && a.modified.tv_sec == st.st_mtim.tv_sec &&
        a.modified.tv_nsec == st.st_mtim.tv_nsec) {
      *handle = a.handle;
      return Status::Ok;
    }
    zip_discard(it->second.handle);  // the package was rebuilt since we opened it
    archives_.erase(it);
  }

  int code = 0;
  zip* za;
  {
    // zip_open converts every entry's time with mktime(), whose time-zone set-up glibc guards
    // with a lock the thread sanitizer cannot see. Opens are rare (once per worker and
    // package), so taking them one at a time costs nothing and keeps race reports meaningful.
    static std::mutex openMutex;
    // Guards zip_open only: archives_ is used outside it, so threads sharing one reader need their
    // own locking.
    std::lock_guard lock(openMutex);
    za = zip_open(package.c_str(), ZIP_RDONLY, &code);
  }
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    *error = "Cannot open package " + package + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    // Still possible after the stat above succeeded, if the file is removed in between.
    if (code == ZIP_ER_NOENT) return Status::PackageNotFound;
    return code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? Status::NotAZip : Status::ReadError;
  }
  Archive a;
  a.handle = za;
  // Taken before the open: if the file was swapped in between, the next call sees a mismatch and
  // reopens.
  a.device = static_cast<uint64_t>(st.st_dev);
  a.inode = static_cast<uint64_t>(st.st_ino);
  a.size = static_cast<uint64_t>(st.st_size);
  a.modified = st.st_mtim;
  archives_.emplace(package, a);
  *handle = za;
  return Status::Ok;
}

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
    // Only this case leaves the switch, to the message below that carries the reason.
    case EntryReadStatus::Corrupt:
      break;
  }
  *error = "Cannot read " + entry + " in package " + package + ": " + reason;
  return Status::ReadError;
}

}  // namespace engine
