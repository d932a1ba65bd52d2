/*
 * Opens a zip archive that may be split over several files, reads single entries into memory and
 * unpacks whole archives to disk, all through libzip. The parts are joined by a callback source
 * that libzip drives with commands and owns once it is created. The open archive then serves
 * reading and extraction until CloseArchive. Reading an entry is all or nothing under a size
 * limit, while extraction goes on past entries it refuses or fails to write.
 */
#include "platform/engine/base/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/engine/base/file_io_private.h"
#include "platform/engine/base/log.h"

namespace engine {

using detail::OpenRegular;
using detail::WriteAll;

namespace {

// Entries made on Unix keep the file mode in the upper 16 bits of the external attributes. For
// mode 0120777 these hold 0xA1FF, and masking with S_IFMT leaves 0xA000, the link type.
bool IsSymlinkEntry(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

namespace {

// A seekable libzip source over several files read as one: the parts of a split archive.
class PartsSource {
 public:
  explicit PartsSource(std::vector<std::string> parts) : paths_(std::move(parts)) {}
  ~PartsSource() { CloseFiles(); }

  // Must succeed once before libzip gets the source, as Read and STAT depend on its results. Parts
  // of 100, 50 and 70 bytes give starts_ 0, 100, 150 and length_ 220. The files are closed again;
  // the OPEN command reopens them.
  bool Measure(std::string* error) {
    std::uint64_t offset = 0;
    for (const std::string& path : paths_) {
      int err = 0;
      std::uint64_t size = 0;
      const int fd = OpenRegular(path, &err, &size);
      if (fd < 0) {
        *error = "cannot read part " + path + ": " + ErrnoText(err);
        return false;
      }
      ::close(fd);
      starts_.push_back(offset);
      offset += size;
    }
    length_ = offset;
    return true;
  }

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<PartsSource*>(self)->Run(data, len, cmd);
  }

 private:
  // The callback signals failure with -1, and libzip then fetches the details stored in error_
  // with the ERROR command.
  zip_int64_t Fail(int zipError, int err) {
    zip_error_set(&error_, zipError, err);
    return -1;
  }

  zip_int64_t Run(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return OpenFiles() ? 0 : Fail(ZIP_ER_OPEN, errno);
      case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), len);
      case ZIP_SOURCE_CLOSE:
        CloseFiles();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = length_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        // The last command for this source; no member may be touched after it.
        delete this;
        return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(offset_, length_, data, len, &error_);
        if (to < 0) return -1;
        offset_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default:
        return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  // All or none: a part that fails to open closes those opened before it. fds_ keeps the order of
  // paths_, which Read needs to index it by part.
  bool OpenFiles() {
    CloseFiles();
    for (const std::string& path : paths_) {
      int err = 0;
      const int fd = OpenRegular(path, &err, nullptr);
      if (fd < 0) {
        errno = err > 0 ? err : EINVAL;
        CloseFiles();
        return false;
      }
      fds_.push_back(fd);
    }
    return true;
  }

  void CloseFiles() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

  // Fills the buffer across part borders. With starts_ 0, 100, 150 and offset_ 120, the search
  // finds 150 and steps back to part 1; at most 150 - 120 = 30 bytes come from there, starting at
  // its byte 20, and the loop goes on in part 2. At the end of the data it returns 0.
  zip_int64_t Read(char* out, zip_uint64_t len) {
    zip_uint64_t done = 0;
    while (done < len && offset_ < length_) {
      // The part that holds offset_: the last one starting at or before it.
      size_t part = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset_) -
                                        starts_.begin() - 1);
      const std::uint64_t end = part + 1 < starts_.size() ? starts_[part + 1] : length_;
      const size_t want = static_cast<size_t>(std::min<std::uint64_t>(len - done, end - offset_));
      const ssize_t n =
          ::pread(fds_[part], out + done, want, static_cast<off_t>(offset_ - starts_[part]));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(ZIP_ER_READ, errno);
      }
      if (n == 0) return Fail(ZIP_ER_READ, EIO);  // a part shrank while we read it
      done += static_cast<zip_uint64_t>(n);
      offset_ += static_cast<std::uint64_t>(n);
    }
    return static_cast<zip_int64_t>(done);
  }

  std::vector<std::string> paths_;
  // First byte of each part in the joined stream, ascending. An empty part shares its start with
  // the part after it, and the search passes over it.
  std::vector<std::uint64_t> starts_;
  std::vector<int> fds_;
  std::uint64_t length_ = 0;
  std::uint64_t offset_ = 0;
  zip_error_t error_{};
};

}  // namespace

// Ownership changes on the way: until zip_source_function_create succeeds the source is deleted
// here, afterwards libzip's FREE command does it. Once the archive is open it owns the source, so
// the caller has just the archive to close.
zip* OpenArchiveParts(const std::vector<std::string>& parts, bool checkConsistency,
                      std::string* error) {
  auto* source = new PartsSource(parts);
  if (!source->Measure(error)) {
    delete source;
    return nullptr;
  }
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* src = zip_source_function_create(&PartsSource::Callback, source, &zerror);
  if (!src) {
    delete source;
    *error = zip_error_strerror(&zerror);
    zip_error_fini(&zerror);
    return nullptr;
  }
  zip_t* za =
      zip_open_from_source(src, ZIP_RDONLY | (checkConsistency ? ZIP_CHECKCONS : 0), &zerror);
  if (!za) {
    zip_source_free(src);  // frees the PartsSource too
    *error = zip_error_strerror(&zerror);
  }
  zip_error_fini(&zerror);
  return za;
}

void CloseArchive(zip* archive) {
  // zip_discard closes without writing anything back and releases the source as well.
  if (archive) zip_discard(archive);
}

namespace {

// `out` holds data only when the status is Ok; the other results leave it empty and explain
// themselves in `reason`. The limit is tested against the declared size and again while unpacking,
// since the declared size may be absent or wrong. An entry of exactly `limit` bytes passes.
template <class Buffer>
EntryReadStatus ReadEntryInto(zip_t* za, const std::string& name, std::uint64_t limit, Buffer* out,
                              std::string* reason) {
  out->clear();
  const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
  zip_stat_t st;
  zip_stat_init(&st);
  if (index < 0 || zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    *reason = "entry '" + name + "' is missing";
    return EntryReadStatus::Missing;
  }
  const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
  auto tooLarge = [&] {
    out->clear();
    *reason = "entry '" + name + "' is larger than the response size limit of " +
              std::to_string(limit) + " bytes";
    return EntryReadStatus::TooLarge;
  };
  if (sized && st.size > limit) return tooLarge();
  zip_file_t* file = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    *reason = "entry '" + name + "': " + zip_strerror(za);
    return EntryReadStatus::Corrupt;
  }
  // A modest first reservation: a lying declared size costs nothing beyond it.
  constexpr std::uint64_t kMaxReserve = 4u << 20;
  if (sized) out->reserve(static_cast<size_t>(std::min<std::uint64_t>(st.size, kMaxReserve)));
  char buffer[64 << 10];
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      *reason = "entry '" + name + "' is corrupt: " + zip_file_strerror(file);
      zip_fclose(file);
      out->clear();
      return EntryReadStatus::Corrupt;
    }
    if (n == 0) break;
    // Tested before the insert, so `out` doesn't grow past the limit: with a limit of 100000,
    // 65536 bytes held and 40000 more make 105536, and the entry is refused.
    if (out->size() + static_cast<std::uint64_t>(n) > limit) {
      zip_fclose(file);
      return tooLarge();
    }
    out->insert(out->end(), buffer, buffer + n);
  }
  zip_fclose(file);
  if (sized && out->size() != st.size) {
    *reason = "entry '" + name + "' declares " + std::to_string(st.size) + " bytes but holds " +
              std::to_string(out->size());
    out->clear();
    return EntryReadStatus::Corrupt;
  }
  return EntryReadStatus::Ok;
}

}  // namespace

EntryReadStatus ReadArchiveEntry(zip* archive, const std::string& name, std::uint64_t limit,
                                 std::string* out, std::string* reason) {
  return ReadEntryInto(archive, name, limit, out, reason);
}

EntryReadStatus ReadArchiveEntry(zip* archive, const std::string& name, std::uint64_t limit,
                                 std::vector<std::uint8_t>* out, std::string* reason) {
  return ReadEntryInto(archive, name, limit, out, reason);
}

// False means cancelled, or that some entry could not be read or written. Entries refused for
// their name, as links or as duplicates are logged and skipped without changing the result. Files
// already completed stay on disk in either case.
bool ExtractArchive(zip* archive, const std::string& root, std::atomic<int>& entries,
                    std::atomic<std::int64_t>& bytes, const std::atomic<bool>& cancel) {
  constexpr size_t kChunk = size_t{256} << 10;
  zip_t* za = archive;
  bool ok = true;
  SafeTree dirs(root);
  std::unordered_set<std::string> seen;
  auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);  // filled before each write
  const zip_int64_t count = zip_get_num_entries(za, 0);
  std::string rel, reason, error;
  // Counting in the loop header makes each `continue` count too, so refused entries show up in the
  // progress. Cancelling is checked here between entries, not inside one.
  for (zip_int64_t i = 0; i < count; ++i, entries.fetch_add(1, std::memory_order_relaxed)) {
    if (cancel.load(std::memory_order_relaxed)) return false;
    const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    const std::string name = raw ? raw : "";
    const bool isDir = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (!SafeRelativePath(name, &rel, &reason)) {
      Log::Error("unzip: refused entry '" + name + "': " + reason);
      continue;
    }
    if (IsSymlinkEntry(za, static_cast<zip_uint64_t>(i))) {
      Log::Error("unzip: refused entry '" + name + "': symbolic link");
      continue;
    }
    if (isDir) {
      if (!dirs.Ensure(rel, &error)) {
        Log::Error("unzip: entry '" + name + "': " + error);
        ok = false;
      }
      continue;
    }
    // Keyed on rel, the path to be written, instead of the raw name. The first entry keeps the
    // path; a second one would truncate its file.
    if (!seen.insert(rel).second) {
      Log::Error("unzip: refused entry '" + name + "': duplicate name");
      continue;
    }
    // An archive need not list a directory before its files, or at all, so the parent is made on
    // demand.
    if (!dirs.EnsureParent(rel, &error)) {
      Log::Error("unzip: entry '" + name + "': " + error);
      ok = false;
      continue;
    }
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) {
      Log::Error("unzip: cannot read entry '" + name + "': " + zip_strerror(za));
      ok = false;
      continue;
    }
    // Joined without a separator, so root has to end with its own.
    const std::string target = root + rel;
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_TRUNC
    // replaces the content of a file that already exists.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      Log::Error("unzip: cannot write " + target + ": " + ErrnoText(errno));
      zip_fclose(zf);
      ok = false;
      continue;
    }
    bool entryOk = true;
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buffer.get(), kChunk);
      if (n < 0) {
        Log::Error("unzip: corrupt entry '" + name + "': " + zip_file_strerror(zf));
        entryOk = false;
        break;
      }
      if (n == 0) break;
      if (!WriteAll(fd, buffer.get(), static_cast<size_t>(n))) {
        Log::Error("unzip: cannot write " + target + ": " + ErrnoText(errno));
        entryOk = false;
        break;
      }
      bytes.fetch_add(n, std::memory_order_relaxed);
    }
    zip_fclose(zf);
    // A write error may surface only at close, so its result counts. close stands first in the
    // test so that it runs even after the entry has failed.
    if (::close(fd) != 0 && entryOk) {
      Log::Error("unzip: cannot write " + target + ": " + ErrnoText(errno));
      entryOk = false;
    }
    // Removes the partly written file; `bytes` keeps what was already counted for it.
    if (!entryOk) {
      ::unlink(target.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace engine
