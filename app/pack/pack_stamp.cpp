#include "app/pack/pack_stamp.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace apphost {

namespace {

constexpr std::string_view kHeader = "apphost-stamp 1\n";
constexpr std::string_view kChecksum = "crc ";  // + 8 hex digits + '\n', the last line

bool IsMd5(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Takes a 32-digit md5 followed by `end` from the front of `in`.
bool TakeMd5(std::string_view& in, char end, std::string_view& md5) {
  if (in.size() < 33 || in[32] != end || !IsMd5(in.substr(0, 32))) return false;
  md5 = in.substr(0, 32);
  in.remove_prefix(33);
  return true;
}

// Reads an integer followed by `end`; advances `in` past both.
template <typename T>
bool Take(std::string_view& in, char end, T& value) {
  const char* first = in.data();
  const char* last = in.data() + in.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr == first || ptr == last || *ptr != end) return false;
  // No sign or leading zeros: one spelling per number keeps the text canonical.
  if (*first == '+' || (*first == '0' && ptr - first > 1)) return false;
  in.remove_prefix(static_cast<std::size_t>(ptr - first) + 1);
  return true;
}

std::string ChecksumLine(std::string_view covered) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // crc32 takes a uInt length: feed large texts in pieces.
  for (std::size_t at = 0; at < covered.size();) {
    const std::size_t n = std::min<std::size_t>(covered.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(covered.data() + at), static_cast<uInt>(n));
    at += n;
  }
  char line[16];
  std::snprintf(line, sizeof line, "%08lx\n", crc & 0xffffffffUL);
  return std::string(kChecksum) + line;
}

}  // namespace

const StampFile* Stamp::Find(std::string_view path) const {
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const auto& entry, std::string_view p) { return entry.first < p; });
  return it != files.end() && it->first == path ? &it->second : nullptr;
}

std::string FormatStamp(const Stamp& stamp) {
  std::string text(kHeader);
  std::size_t size = kHeader.size() + 66 + kChecksum.size() + 9;
  for (const auto& [path, f] : stamp.files) size += path.size() + 80;
  text.reserve(size);
  text += stamp.digest;
  text += '\n';
  text += stamp.inputs;
  text += '\n';
  for (const auto& [path, f] : stamp.files) {
    text += std::to_string(f.size);
    text += ' ';
    text += std::to_string(f.mtimeNs);
    text += ' ';
    text.append(f.md5.data(), f.md5.size());
    text += ' ';
    text += std::to_string(path.size());
    text += ':';
    text += path;
    text += '\n';
  }
  text += ChecksumLine(text);
  return text;
}

StampReader::StampReader(std::string_view text) : text_(text), rest_(text) {
  ok_ = rest_.substr(0, kHeader.size()) == kHeader;
  if (!ok_) return;
  rest_.remove_prefix(kHeader.size());
  ok_ = TakeMd5(rest_, '\n', digest_) && TakeMd5(rest_, '\n', inputs_);
}

bool StampReader::Next(std::string_view& path, StampFile& file) {
  if (!ok_ || done_) return false;
  if (rest_.substr(0, kChecksum.size()) == kChecksum) return Finish();
  ok_ = false;
  std::string_view in = rest_;
  StampFile f;
  std::size_t length = 0;
  std::string_view md5;
  if (!Take(in, ' ', f.size) || !Take(in, ' ', f.mtimeNs)) return false;
  if (f.mtimeNs < StampFile::kUnknownTime) return false;
  if (!TakeMd5(in, ' ', md5)) return false;
  std::copy(md5.begin(), md5.end(), f.md5.begin());
  if (!Take(in, ':', length) || length == 0 || in.size() < length + 1 || in[length] != '\n')
    return false;
  const std::string_view p = in.substr(0, length);
  // Strictly ascending, as written: a repeated or reordered line is damage.
  if (records_ > 0 && p <= previous_) return false;
  in.remove_prefix(length + 1);
  rest_ = in;
  previous_ = path = p;
  file = f;
  ++records_;
  ok_ = true;
  return true;
}

bool StampReader::Finish() {
  const std::string_view covered = text_.substr(0, text_.size() - rest_.size());
  ok_ = rest_ == ChecksumLine(covered);
  done_ = true;
  return false;
}

std::optional<Stamp> ParseStamp(std::string_view text) {
  StampReader reader(text);
  Stamp stamp;
  stamp.digest = std::string(reader.digest());
  stamp.inputs = std::string(reader.inputs());
  std::string_view path;
  StampFile f;
  while (reader.Next(path, f)) stamp.files.emplace_back(std::string(path), f);
  if (!reader.AtEnd()) return std::nullopt;
  return stamp;
}

}  // namespace apphost
