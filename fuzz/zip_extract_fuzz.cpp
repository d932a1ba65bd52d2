// Zip extraction over arbitrary archives, whole or cut into parts: whatever the entries say
// (climbing names, absolute paths, links, duplicates, corrupt data), nothing is written outside
// the target folder and nothing inside it is a link.
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/engine/file_io.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Every path below `dir` (links not followed), relative to it.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    out.push_back(fs::relative(it->path(), dir, ec).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks how many parts the archive is cut into (the zip route's parts).
  const size_t partCount = 1 + data[0] % 3;
  ++data;
  --size;

  const std::string base = fuzz::ScratchDir() + "zip/";
  const std::string root = base + "root/";
  fuzz::ResetDir(base);
  fuzz::ResetDir(root);
  fuzz::ResetDir(base + "parts");
  // A neighbour of the root with a file of its own: an escape would land here or beside it.
  fuzz::ResetDir(base + "root2");
  WriteFile(base + "root2/keep", reinterpret_cast<const uint8_t*>("x"), 1);
  const std::vector<std::string> before = Listing(base);

  std::vector<std::string> parts;
  for (size_t i = 0; i < partCount; ++i) {
    const size_t from = size * i / partCount, to = size * (i + 1) / partCount;
    parts.push_back(base + "parts/res.zip" + std::to_string(i));
    WriteFile(parts.back(), data + from, to - from);
  }

  std::string error;
  zip* archive = engine::OpenArchiveParts(parts, (size & 1) != 0, &error);
  if (!archive) {
    if (error.empty()) fuzz::Fail("open failed without a reason");
    return 0;
  }
  std::atomic<int> entries{0};
  std::atomic<std::int64_t> bytes{0};
  const std::atomic<bool> cancel{false};
  engine::ExtractArchive(archive, root, entries, bytes, cancel);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  engine::CloseArchive(archive);
  if (entries.load() != count) fuzz::Fail("progress does not count every entry");

  // Outside the root only what was there before (plus the parts we wrote).
  std::vector<std::string> after;
  for (const std::string& p : Listing(base))
    if (p.rfind("root/", 0) != 0 && p.rfind("parts/", 0) != 0 && p != "parts") after.push_back(p);
  std::vector<std::string> expected;
  for (const std::string& p : before)
    if (p.rfind("root/", 0) != 0 && p.rfind("parts/", 0) != 0 && p != "parts")
      expected.push_back(p);
  if (after != expected) fuzz::Fail("extraction wrote outside its folder");
  std::error_code ec;
  if (fs::file_size(base + "root2/keep", ec) != 1) fuzz::Fail("a neighbouring file changed");
  for (const std::string& p : Listing(root)) {
    const fs::file_status st = fs::symlink_status(root + p, ec);
    if (st.type() != fs::file_type::regular && st.type() != fs::file_type::directory)
      fuzz::Fail("extraction made something other than files and folders: " + p);
  }
  return 0;
}
