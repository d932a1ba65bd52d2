#include "app/pack/pack_stamp.h"

#include <algorithm>
#include <charconv>

namespace apphost {

namespace {

constexpr std::string_view kHeader = "apphost-stamp 1\n";

bool IsMd5(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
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

}  // namespace

const StampFile* Stamp::Find(std::string_view path) const {
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const auto& entry, std::string_view p) { return entry.first < p; });
  return it != files.end() && it->first == path ? &it->second : nullptr;
}

std::string FormatStamp(const Stamp& stamp) {
  std::string text(kHeader);
  std::size_t size = kHeader.size() + 33;
  for (const auto& [path, f] : stamp.files) size += path.size() + 80;
  text.reserve(size);
  text += stamp.digest;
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
  return text;
}

StampReader::StampReader(std::string_view text) : rest_(text) {
  ok_ = rest_.substr(0, kHeader.size()) == kHeader;
  if (!ok_) return;
  rest_.remove_prefix(kHeader.size());
  ok_ = rest_.size() >= 33 && rest_[32] == '\n' && IsMd5(rest_.substr(0, 32));
  if (!ok_) return;
  digest_ = rest_.substr(0, 32);
  rest_.remove_prefix(33);
}

bool StampReader::Next(std::string_view& path, StampFile& file) {
  if (!ok_ || rest_.empty()) return false;
  ok_ = false;
  std::string_view in = rest_;
  StampFile f;
  std::size_t length = 0;
  if (!Take(in, ' ', f.size) || !Take(in, ' ', f.mtimeNs)) return false;
  if (f.mtimeNs < StampFile::kUnknownTime) return false;
  if (in.size() < 33 || in[32] != ' ' || !IsMd5(in.substr(0, 32))) return false;
  std::copy_n(in.data(), 32, f.md5.data());
  in.remove_prefix(33);
  if (!Take(in, ':', length) || length == 0 || in.size() < length + 1 || in[length] != '\n')
    return false;
  const std::string_view p = in.substr(0, length);
  // Strictly ascending, as written: a repeated or reordered line is damage.
  if (!previous_.empty() && p <= previous_) return false;
  in.remove_prefix(length + 1);
  rest_ = in;
  previous_ = path = p;
  file = f;
  ok_ = true;
  return true;
}

std::optional<Stamp> ParseStamp(std::string_view text) {
  StampReader reader(text);
  Stamp stamp;
  stamp.digest = std::string(reader.digest());
  std::string_view path;
  StampFile f;
  while (reader.Next(path, f)) stamp.files.emplace_back(std::string(path), f);
  if (!reader.AtEnd()) return std::nullopt;
  return stamp;
}

}  // namespace apphost
