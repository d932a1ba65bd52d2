/*
 * Implements the byte array and the two streams over it, one on a vector and one on a POSIX file
 * descriptor. Calls with a ByteArray or string go through the checked overloads in Stream, which
 * validate range and state and then call the virtual pointer-based Read or Write. Those raw forms
 * trust their pointer and count, so callers using them directly must guarantee the space. Failures
 * surface as StreamError.
 */
#include "host/extends/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace Extends {

// ---- ByteArray ---------------------------------------------------------------------------------

uint8_t ByteArray::Get(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= bytes_.size())
    throw StreamError("ByteArray index " + std::to_string(index) + " out of range 0.." +
                      std::to_string(static_cast<int>(bytes_.size()) - 1));
  return bytes_[static_cast<size_t>(index)];
}

void ByteArray::Set(int index, int value) {
  Get(index);  // range check
  // Keeps the low eight bits, so 256 stores 0 and -1 stores 255.
  bytes_[static_cast<size_t>(index)] = static_cast<uint8_t>(value & 0xff);
}

std::string ByteArray::Sub(int offset, int count) const {
  // The signs are tested first, because a negative int would turn into a huge size_t. Adding after
  // the conversion avoids int overflow. An offset equal to the size is valid with count 0 and
  // gives an empty string.
  if (offset < 0 || count < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(count) > bytes_.size())
    throw StreamError("ByteArray range out of bounds");
  return {bytes_.begin() + offset, bytes_.begin() + offset + count};
}

void ByteArray::Resize(int size) {
  if (size < 0) throw StreamError("ByteArray size must not be negative");
  bytes_.resize(static_cast<size_t>(size), 0);
}

// ---- Stream ------------------------------------------------------------------------------------

void Stream::CheckOpen() const {
  if (IsClosed()) throw StreamError("the stream is closed");
}

void Stream::CheckRange(size_t size, int offset, int count) {
  if (offset < 0) throw StreamError("offset must not be negative");
  if (count < 0) throw StreamError("count must not be negative");
  // With 10 bytes, offset 8 and count 2 pass while count 3 throws.
  if (static_cast<size_t>(offset) + static_cast<size_t>(count) > size)
    throw StreamError("offset " + std::to_string(offset) + " and count " + std::to_string(count) +
                      " go past the end of a buffer of " + std::to_string(size) + " bytes");
}

int Stream::Read(ByteArray& buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  // Must precede CanRead, which is also false on a closed stream; otherwise a closed stream would
  // be reported as unreadable.
  CheckOpen();
  if (!CanRead()) throw StreamError("the stream cannot be read");
  return Read(buffer.data() + offset, count);
}

void Stream::Write(const ByteArray& buffer, int offset, int count) {
  CheckRange(buffer.size(), offset, count);
  CheckOpen();
  if (!CanWrite()) throw StreamError("the stream cannot be written");
  Write(buffer.data() + offset, count);
}

void Stream::Write(std::string_view bytes, int offset, int count) {
  CheckRange(bytes.size(), offset, count);
  CheckOpen();
  if (!CanWrite()) throw StreamError("the stream cannot be written");
  Write(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, count);
}

std::string Stream::ReadToEnd() {
  CheckOpen();
  std::string out;
  uint8_t chunk[64 * 1024];
  for (;;) {
    int n = Read(chunk, static_cast<int>(sizeof chunk));
    // Only an empty read ends the loop, not a short one: 150000 bytes in memory arrive as 65536,
    // 65536 and 18928, and a fourth call returns 0.
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
  }
  return out;
}

// ---- MemoryStream ------------------------------------------------------------------------------

int64_t MemoryStream::Length() const {
  CheckOpen();
  return static_cast<int64_t>(data_.size());
}
int64_t MemoryStream::Position() const {
  CheckOpen();
  return position_;
}
void MemoryStream::SetPosition(int64_t position) {
  CheckOpen();
  if (position < 0) throw StreamError("position must not be negative");
  // A position past the end is allowed: reads there return 0, and a write fills the gap.
  position_ = position;
}
int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  CheckOpen();
  int64_t base = origin == SeekOrigin::Begin     ? 0
                 : origin == SeekOrigin::Current ? position_
                                                 : static_cast<int64_t>(data_.size());
  if (base + offset < 0) throw StreamError("cannot seek before the start of the stream");
  // Seeking -4 from the End of 10 bytes gives 6. The position is assigned after the check, so a
  // refused seek leaves it unchanged.
  position_ = base + offset;
  return position_;
}
void MemoryStream::SetLength(int64_t length) {
  CheckOpen();
  if (length < 0) throw StreamError("length must not be negative");
  data_.resize(static_cast<size_t>(length), 0);
  // Cutting the data pulls the position back to the new end; growing leaves it alone.
  position_ = std::min(position_, length);
}
int MemoryStream::Read(uint8_t* buffer, int count) {
  CheckOpen();
  int64_t size = static_cast<int64_t>(data_.size());
  if (position_ >= size || count <= 0) return 0;
  int n = static_cast<int>(std::min<int64_t>(count, size - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}
void MemoryStream::Write(const uint8_t* buffer, int count) {
  CheckOpen();
  if (count <= 0) return;
  // With 5 bytes and position 3, writing 4 gives end 7: two bytes are overwritten and two added.
  // The vector must grow before the copy, as resizing can move its storage.
  size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
  if (end > data_.size()) data_.resize(end, 0);  // writing past the end fills the gap with zeros
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = static_cast<int64_t>(end);
}

// ---- FileStream --------------------------------------------------------------------------------

FileStream::FileStream(const std::string& path, FileMode mode, int access) : path_(path) {
  append_ = mode == FileMode::Append;
  // Access is a bit set, 1 for reading and 2 for writing, which CanRead and CanWrite test. Zero
  // means unspecified and becomes 2 for Append, otherwise 3.
  access_ = access != 0 ? access : append_ ? 2 : 3;
  if (access_ < 1 || access_ > 3)
    throw StreamError("FileStream: unknown access " + std::to_string(access));
  if (append_ && access_ != 2) throw StreamError("FileStream: Append needs write-only access");
  int flags = access_ == 1 ? O_RDONLY : access_ == 2 ? O_WRONLY : O_RDWR;
  switch (mode) {
    case FileMode::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileMode::Create:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileMode::Open:
      break;
    case FileMode::OpenOrCreate:
      flags |= O_CREAT;
      break;
    case FileMode::Truncate:
      flags |= O_TRUNC;
      break;
    case FileMode::Append:
      // With O_APPEND the system moves to the end before each write, so an earlier Seek does not
      // change where data lands.
      flags |= O_CREAT | O_APPEND;
      break;
    default:
      throw StreamError("FileStream: unknown mode " + std::to_string(static_cast<int>(mode)));
  }
  // Every mode but Open sets one of these flags, so read-only access works with Open alone.
  if ((flags & (O_CREAT | O_TRUNC)) && access_ == 1)
    throw StreamError("FileStream: this mode needs write access");
  // The permissions apply just when the file is created, and the process umask narrows them.
  // O_CLOEXEC keeps the descriptor from leaking into programs started later.
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("cannot open");
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads errno, so call it directly after the failed system call, before anything else can
// overwrite the value.
void FileStream::Fail(const char* what) const {
  throw StreamError(std::string("FileStream: ") + what + " '" + path_ +
                    "': " + std::strerror(errno));
}

int64_t FileStream::Length() const {
  CheckOpen();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("cannot stat");
  return static_cast<int64_t>(st.st_size);
}
int64_t FileStream::Position() const {
  CheckOpen();
  // The position lives in the descriptor, not in a field; a zero move from the current place reads
  // it.
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  if (p < 0) Fail("cannot tell the position of");
  return static_cast<int64_t>(p);
}
void FileStream::SetPosition(int64_t position) {
  Seek(position, SeekOrigin::Begin);
}
int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  CheckOpen();
  int whence = origin == SeekOrigin::Begin     ? SEEK_SET
               : origin == SeekOrigin::Current ? SEEK_CUR
                                               : SEEK_END;
  off_t p = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (p < 0) Fail("cannot seek in");
  return static_cast<int64_t>(p);
}
void FileStream::SetLength(int64_t length) {
  CheckOpen();
  if (!CanWrite()) throw StreamError("the stream cannot be written");
  if (length < 0) throw StreamError("length must not be negative");
  // The position does not move: after cutting to 40 bytes at position 100 it is still 100, whereas
  // MemoryStream would move to 40.
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) Fail("cannot resize");
}
int FileStream::Read(uint8_t* buffer, int count) {
  CheckOpen();
  int done = 0;
  // One read may deliver less than asked, so this repeats until count is met or the file ends. A
  // signal interruption is retried.
  while (done < count) {
    ssize_t n = ::read(fd_, buffer + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read");
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}
void FileStream::Write(const uint8_t* buffer, int count) {
  CheckOpen();
  int done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, buffer + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write");
    }
    // A write may be partial, so the rest is sent from where it stopped. If a later round fails,
    // the bytes already written stay in the file.
    done += static_cast<int>(n);
  }
}
void FileStream::Flush() {
  CheckOpen();
  if (CanWrite() && ::fsync(fd_) != 0) Fail("cannot flush");
}
void FileStream::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before closing, so that even if Fail throws, the destructor does not close a number
  // the system may have given to another file.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail("cannot close");
}

// ---- StreamExt ---------------------------------------------------------------------------------

int StreamExt::ReadExt(Stream& target, ByteArray& buffer, int offset, int count) {
  // Resolves to the checked overload, so range, open state and readability are tested before any
  // bytes move.
  return target.Read(buffer, offset, count);
}
void StreamExt::WriteExt(Stream& target, const ByteArray& buffer, int offset, int count) {
  target.Write(buffer, offset, count);
}

}  // namespace Extends
