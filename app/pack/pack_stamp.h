// OUT/<name>.stamp: what the packer packed. Beside the digest of all inputs it keeps, per input
// file, the size, modification time and content md5 it saw, so that the stale check of a later
// start hashes only the files whose size or time changed (as build tools compare stats).
//
// The text is line-based and length-prefixed, so any byte in a path survives, and it ends in a
// checksum of everything before it; anything that does not parse exactly, or does not match
// its checksum, is a damaged stamp, which the caller treats as "repack".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace apphost {

struct StampFile {
  static constexpr std::int64_t kUnknownTime = -1;
  using Md5 = std::array<char, 32>;  // lowercase hex digits

  std::uintmax_t size = 0;
  std::int64_t mtimeNs = kUnknownTime;  // kUnknownTime: hash it, whatever the stat says
  Md5 md5{};

  bool operator==(const StampFile&) const = default;
};

struct Stamp {
  std::string digest;  // md5 of the whole manifest, 32 hex digits
  std::string inputs;  // md5 of what decides the package besides the files, 32 hex digits
  // Project-relative path and what was seen, strictly ascending by path.
  std::vector<std::pair<std::string, StampFile>> files;

  // The record of `path`, or null.
  const StampFile* Find(std::string_view path) const;
  bool operator==(const Stamp&) const = default;
};

std::string FormatStamp(const Stamp& stamp);

// nullopt when `text` is not exactly what FormatStamp writes.
std::optional<Stamp> ParseStamp(std::string_view text);

// Reads a stamp's records one at a time, in place: a check that walks them in step with the
// project copies nothing. The text must outlive the reader and the paths it hands out.
class StampReader {
 public:
  explicit StampReader(std::string_view text);  // reads the header lines

  // False once anything did not parse; from then on Next returns false.
  bool ok() const { return ok_; }
  // True when every record was read, all of them parsed, and the checksum matched.
  bool AtEnd() const { return ok_ && done_; }
  std::string_view digest() const { return digest_; }
  std::string_view inputs() const { return inputs_; }
  std::size_t records() const { return records_; }
  // The next record; false at the end or on damage.
  bool Next(std::string_view& path, StampFile& file);

 private:
  bool Finish();

  std::string_view text_, rest_, digest_, inputs_, previous_;
  std::size_t records_ = 0;
  bool ok_ = false, done_ = false;
};

}  // namespace apphost
