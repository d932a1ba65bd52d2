// File plumbing shared by the services' file operations (xorfile, md5file, the LZMA codec).
//
// Inputs are read in fixed-size chunks so memory stays bounded whatever the file size. Outputs
// are written to a temporary file in the target's folder and renamed into place on Commit(), so
// a failure part-way (a full disk, a corrupt input) leaves neither a partial output nor the
// temporary file behind. Not for use outside host/services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace AppFramework::detail {

// Chunk size of every streamed file operation; large enough to match the CLI tools' I/O.
inline constexpr std::size_t kFileChunkSize = std::size_t{1} << 20;

// Throws std::runtime_error "<op>: cannot <action> '<path>': <strerror(err)>".
[[noreturn]] void ThrowFileError(std::string_view op, std::string_view action,
                                 const std::string& path, int err);

// A read-only file descriptor. Construction never throws: check Error() (an errno value).
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Error() const { return error_; }
  // Size of the file when it is a regular file, else 0.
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

// An output file that appears at `path` only when Commit() succeeds. Every method throws
// std::runtime_error naming `op` and `path` on failure; the destructor removes the temporary
// file unless it was committed.
class AtomicOutputFile {
 public:
  AtomicOutputFile(std::string path, std::string_view op);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  void Write(const void* data, std::size_t size);
  // Overwrites bytes already written (header fields known only at the end).
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Closes the temporary file and renames it over `path`, replacing an existing file.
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

}  // namespace AppFramework::detail
