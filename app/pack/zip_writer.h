// Deterministic zip archives: entries in the caller's order, every entry with the same fixed
// time and Unix attributes, and one compression rule (files that are already compressed are
// stored, the rest deflated), so equal inputs give equal bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace apphost {

struct ZipEntry {
  std::string name;            // '/'-separated entry name
  std::filesystem::path file;  // content on disk
};

// Writes `archive` from `entries` (no directory entries: readers make folders from names).
bool WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries,
              std::string* error);

}  // namespace apphost
