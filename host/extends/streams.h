// Byte streams for scripts: an in-memory stream, a file stream, and the mutable byte array they
// read into and write from. Offsets and positions count from 0.
//
// Read returns the bytes actually read (0 at the end); Write writes all of them or throws. Bad
// ranges and closed streams throw StreamError, which the script face turns into a Lua error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Extends {

class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A byte buffer that scripts can change in place (Lua strings cannot be).
class ByteArray {
 public:
  ByteArray() = default;
  explicit ByteArray(size_t size) : bytes_(size, 0) {}
  explicit ByteArray(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}

  int Length() const { return static_cast<int>(bytes_.size()); }
  uint8_t Get(int index) const;    // throws outside 0..Length-1
  void Set(int index, int value);  // the low byte of value
  std::string ToBytes() const { return {bytes_.begin(), bytes_.end()}; }
  // A slice [offset, offset + count) as a string.
  std::string Sub(int offset, int count) const;
  void Resize(int size);
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

class Stream {
 public:
  virtual ~Stream() = default;
  virtual bool CanRead() const = 0;
  virtual bool CanWrite() const = 0;
  virtual bool CanSeek() const = 0;
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual void SetLength(int64_t length) = 0;
  // Up to count bytes into buffer[offset...]; returns how many.
  virtual int Read(uint8_t* buffer, int count) = 0;
  virtual void Write(const uint8_t* buffer, int count) = 0;
  virtual void Flush() {}
  virtual void Close() = 0;
  virtual bool IsClosed() const = 0;

  // Range-checked forms over a byte array.
  int Read(ByteArray& buffer, int offset, int count);
  void Write(const ByteArray& buffer, int offset, int count);
  void Write(std::string_view bytes, int offset, int count);
  // Everything from the position to the end.
  std::string ReadToEnd();

 protected:
  void CheckOpen() const;
  static void CheckRange(size_t size, int offset, int count);
};

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string_view initial) : data_(initial.begin(), initial.end()) {}

  bool CanRead() const override { return !closed_; }
  bool CanWrite() const override { return !closed_; }
  bool CanSeek() const override { return !closed_; }
  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t position) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetLength(int64_t length) override;
  int Read(uint8_t* buffer, int count) override;
  void Write(const uint8_t* buffer, int count) override;
  void Close() override { closed_ = true; }
  bool IsClosed() const override { return closed_; }
  using Stream::Read;
  using Stream::Write;

  // The whole content, whatever the position (also after Close).
  std::string ToArray() const { return {data_.begin(), data_.end()}; }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
  bool closed_ = false;
};

enum class FileMode : int {
  CreateNew = 1,  // fails when the file exists
  Create = 2,     // new or truncated
  Open = 3,       // fails when the file is missing
  OpenOrCreate = 4,
  Truncate = 5,  // existing file, emptied
  Append = 6,    // writes go to the end
};
enum class FileAccess : int { Read = 1, Write = 2, ReadWrite = 3 };

class FileStream : public Stream {
 public:
  // Throws StreamError naming the path and the reason when the file cannot be opened. Without an
  // access, Append writes and the other modes read and write.
  FileStream(const std::string& path, FileMode mode, int access = 0);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  const std::string& Name() const { return path_; }
  bool CanRead() const override { return fd_ >= 0 && (access_ & 1); }
  bool CanWrite() const override { return fd_ >= 0 && (access_ & 2); }
  bool CanSeek() const override { return fd_ >= 0; }
  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t position) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetLength(int64_t length) override;
  int Read(uint8_t* buffer, int count) override;
  void Write(const uint8_t* buffer, int count) override;
  // Writes are not buffered here; Flush makes them durable on disk.
  void Flush() override;
  void Close() override;
  bool IsClosed() const override { return fd_ < 0; }
  using Stream::Read;
  using Stream::Write;

 private:
  [[noreturn]] void Fail(const char* what) const;
  std::string path_;
  int fd_ = -1;
  int access_ = 3;
  bool append_ = false;
};

class StreamExt {
 public:
  static int ReadExt(Stream& target, ByteArray& buffer, int offset, int count);
  static void WriteExt(Stream& target, const ByteArray& buffer, int offset, int count);
};

}  // namespace Extends
