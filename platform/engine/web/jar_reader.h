// Reads entries of zip packages (the packaged application on the Android profile).
//
// Archives stay open between reads, keyed by package path, and are reopened when the file on
// disk changes (another inode, size or modification time). A libzip archive handle is not safe
// to share between threads, so each worker owns its own JarReader.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

struct zip;

namespace engine {

class JarReader {
 public:
  enum class Status { Ok, PackageNotFound, NotAZip, EntryNotFound, ReadError, TooLarge };

  JarReader() = default;
  ~JarReader();
  JarReader(const JarReader&) = delete;
  JarReader& operator=(const JarReader&) = delete;

  // Reads the whole entry, at most `limit` bytes of it, into *out. On failure *error says what
  // failed, naming the package or the entry. The size an entry declares is not trusted: memory
  // follows the bytes that actually come out of the archive.
  Status Read(const std::string& package, const std::string& entry, uint64_t limit,
              std::string* out, std::string* error);

  // Streams the whole entry into the file at `to` (created or truncated), a buffer at a time, so
  // memory does not follow the entry's size; *bytes is what was written. Not synced. A failure
  // removes the partial file.
  Status CopyTo(const std::string& package, const std::string& entry, const std::string& to,
                uint64_t* bytes, std::string* error);

  size_t openArchiveCount() const { return archives_.size(); }

 private:
  struct Archive {
    zip* handle = nullptr;
    uint64_t device = 0, inode = 0, size = 0;
    timespec modified{};
  };
  Status Open(const std::string& package, zip** handle, std::string* error);

  std::map<std::string, Archive> archives_;
};

}  // namespace engine
