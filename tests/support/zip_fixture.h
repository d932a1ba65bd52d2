// Writes small zip archives for tests (packages, resource packs, hostile archives) with libzip.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace apphost_test {

struct ZipEntry {
  std::string name;  // as given, so hostile names can be made
  std::string data;
  bool symlink = false;  // a Unix symbolic link whose target is `data`
};

// Entries in the given order; a later entry of the same name replaces the earlier one.
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "cannot create " << path;
  for (const ZipEntry& e : entries) {
    // libzip frees the copy once the archive is written.
    void* copy = std::malloc(e.data.size() + 1);
    std::memcpy(copy, e.data.data(), e.data.size());
    zip_source_t* source = zip_source_buffer(archive, copy, e.data.size(), 1);
    const zip_int64_t index =
        zip_file_add(archive, e.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(archive);
    if (e.symlink) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
  }
  ASSERT_EQ(zip_close(archive), 0) << path;
}

inline void WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<ZipEntry> list;
  for (const auto& [name, data] : entries) list.push_back({name, data});
  WriteZip(path, list);
}

}  // namespace apphost_test
