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

std::optional<Stamp> ParseStamp(std::string_view in) {
  if (in.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  in.remove_prefix(kHeader.size());
  Stamp stamp;
  stamp.files.reserve(static_cast<std::size_t>(std::count(in.begin(), in.end(), '\n')));
  if (in.size() < 33 || in[32] != '\n' || !IsMd5(in.substr(0, 32))) return std::nullopt;
  stamp.digest = std::string(in.substr(0, 32));
  in.remove_prefix(33);
  while (!in.empty()) {
    StampFile f;
    std::size_t length = 0;
    if (!Take(in, ' ', f.size) || !Take(in, ' ', f.mtimeNs)) return std::nullopt;
    if (f.mtimeNs < StampFile::kUnknownTime) return std::nullopt;
    if (in.size() < 33 || in[32] != ' ' || !IsMd5(in.substr(0, 32))) return std::nullopt;
    std::copy_n(in.data(), 32, f.md5.data());
    in.remove_prefix(33);
    if (!Take(in, ':', length) || length == 0 || in.size() < length + 1 || in[length] != '\n')
      return std::nullopt;
    const std::string_view path = in.substr(0, length);
    in.remove_prefix(length + 1);
    // Strictly ascending, as written: a repeated or reordered line is damage.
    if (!stamp.files.empty() && path <= stamp.files.back().first) return std::nullopt;
    stamp.files.emplace_back(std::string(path), std::move(f));
  }
  return stamp;
}

}  // namespace apphost
