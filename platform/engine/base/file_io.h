// File I/O for every layer: whole-file reads, durable writes, copies, streamed inputs and
// outputs, safe relative paths (archives are in archive.h).
//
// One durability guarantee everywhere: an output is written to a temporary file in the target's
// folder, synced, renamed into place and the folder synced, so a crash or a failure part-way (a
// full disk, a corrupt input) leaves either the old file or the whole new one, never a partial
// one. Inputs must be regular files: devices, FIFOs and folders are refused at once, so no read
// blocks forever or runs without end. Inputs are read in fixed-size chunks so memory stays
// bounded whatever the file size.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine {

// Chunk size of every streamed file operation; large enough to match the CLI tools' I/O.
inline constexpr std::size_t kFileChunkSize = std::size_t{1} << 20;

// Throws std::runtime_error "<op>: cannot <action> '<path>': <strerror(err)>".
[[noreturn]] void ThrowFileError(std::string_view op, std::string_view action,
                                 const std::string& path, int err);

// The message for an errno value; kNotRegularFile reads "not a regular file".
inline constexpr int kNotRegularFile = -1;
std::string ErrnoText(int err);

// A read-only regular file. Construction never throws: check Error() (an errno value or
// kNotRegularFile).
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Error() const { return error_; }
  std::uint64_t Size() const { return size_; }
  // Fills up to `size` bytes, looping over short reads; returns the count (0 at end of file) or
  // -1 with Error() set.
  std::ptrdiff_t Read(void* buffer, std::size_t size);

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t size_ = 0;
};

// Hands the rest of `in` to `consume` chunk by chunk; returns false on a read error (see
// in.Error()). Large files are read on a helper thread one chunk ahead, so reading overlaps the
// work; `consume` must not throw.
bool ForEachChunk(InputFile& in,
                  const std::function<void(const std::uint8_t*, std::size_t)>& consume);

// An output file that appears at `path`, durably, only when Commit() succeeds. The temporary
// file has a hidden random name. Every method throws std::runtime_error naming `op` and `path`
// on failure; the destructor removes the temporary file unless it was committed.
class AtomicOutputFile {
 public:
  AtomicOutputFile(std::string path, std::string_view op);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  void Write(const void* data, std::size_t size);
  // Overwrites bytes already written (header fields known only at the end).
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Syncs and closes the temporary file, renames it over `path` (replacing an existing file) and
  // syncs the folder.
  void Commit();

  const std::string& TempPath() const { return temp_path_; }

 private:
  void Discard() noexcept;

  std::string path_;
  std::string temp_path_;
  std::string op_;
  int fd_ = -1;
  bool committed_ = false;
};

// ---- Whole files ---------------------------------------------------------------------------
// Every function returns false with the reason in *error (naming the path where useful).

// Appends the whole regular file to *out; refuses files larger than `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string* out, std::string* error,
                   std::uint64_t limit = UINT64_MAX);
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out, std::string* error,
                   std::uint64_t limit = UINT64_MAX);
// The whole regular file in place of what *out held, for callers that word a failure in their
// own terms: false when it cannot be read or is larger than `limit`.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* out,
                   std::uint64_t limit = UINT64_MAX);
// Whole or not at all, through "<path>.tmp" (a fixed name, so a crash leaves at most that one
// name, which the next write replaces): written, synced, renamed, the folder synced.
bool WriteFileDurably(const std::string& path, std::string_view data, std::string* error);
// The whole data at `path` (created or truncated, never through a symbolic link), not synced:
// for installs of many files followed by one SyncFileSystem. A failure removes the partial file.
bool WriteFileBytes(const std::string& path, std::string_view data, std::string* error);
// Makes a finished temporary file the file at `path`: sync, rename, folder sync.
bool CommitFileDurably(const std::string& temp, const std::string& path, std::string* error);
// Streams `from` into `to` (created or truncated, never through a symbolic link) and adds the
// bytes copied to *bytes. A failure removes the partial target. Not synced: see SyncFileSystem.
bool CopyFileBytes(const std::string& from, const std::string& to, std::int64_t* bytes,
                   std::string* error);
// Everything written below `dir` reaches the disk: one file-system sync instead of one fsync
// per file, for installs of many files.
bool SyncFileSystem(const std::string& dir, std::string* error);
bool SyncDirectory(const std::string& dir);
// The folder part of a '/' path ("." when there is none).
std::string ParentOf(const std::string& path);

// ---- Paths -------------------------------------------------------------------------------

// The name as a relative path below a root, '/' separated and without "." or empty segments
// (backslashes count as separators); false with the reason for names that could reach outside
// it: empty, absolute, a drive letter, a NUL, "..".
bool SafeRelativePath(std::string_view name, std::string* out, std::string* reason);
// A name already in that form: SafeRelativePath accepts it and keeps it as it is (so no
// backslash, no ".", ".." or empty segment). For names the host writes itself (bundle entries,
// asset paths), where another spelling is a mistake rather than another system's habit.
bool IsSafeRelativeName(std::string_view name);

// Creates folders below a root, checking once per folder that the resolved path stays inside
// the root (a planted symbolic link would otherwise lead writes elsewhere).
class SafeTree {
 public:
  // `root` ends in '/'.
  explicit SafeTree(std::string root);
  // `rel` is a SafeRelativePath result, or empty for the root itself.
  bool Ensure(const std::string& rel, std::string* error);
  // The folder that holds the file `rel`.
  bool EnsureParent(const std::string& rel, std::string* error);
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::string realRoot_;
  std::unordered_set<std::string> made_;
};

// The most bytes one archive entry or one response body brings into memory unless the web
// request system is set up with another figure.
inline constexpr std::uint64_t kDefaultResponseLimit = 512ull << 20;

}  // namespace engine
