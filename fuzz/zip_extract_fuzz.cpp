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
#include "platform/engine/base/archive.h"
#include "platform/engine/base/file_io.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Every path below `dir` (links not followed) with its type, relative to it. Plain string
// prefixes: fs::relative resolves each path through the file system, which cost more than the
// extraction itself.
std::vector<std::pair<std::string, fs::file_type>> Listing(const std::string& dir) {
  std::vector<std::pair<std::string, fs::file_type>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string path = it->path().string();
    out.emplace_back(path.substr(dir.size()), it->symlink_status(ec).type());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Folders {
  std::string base, root, parts;
};

// The folders stay from one input to the next; only the root is emptied. A neighbour of the
// root with a file of its own, written once: an escape would land there or beside it.
const Folders& Setup() {
  static const Folders f = [] {
    Folders f;
    f.base = fuzz::ScratchDir() + "zip/";
    f.root = f.base + "root/";
    f.parts = f.base + "parts/";
    fuzz::ResetDir(f.base);
    fuzz::ResetDir(f.root);
    fuzz::ResetDir(f.parts);
    fuzz::ResetDir(f.base + "root2");
    WriteFile(f.base + "root2/keep", reinterpret_cast<const uint8_t*>("x"), 1);
    return f;
  }();
  return f;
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

  const Folders& f = Setup();
  fuzz::ResetDir(f.root);

  std::vector<std::string> parts;
  for (size_t i = 0; i < partCount; ++i) {
    const size_t from = size * i / partCount, to = size * (i + 1) / partCount;
    parts.push_back(f.parts + "res.zip" + std::to_string(i));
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
  engine::ExtractArchive(archive, f.root, entries, bytes, cancel);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  engine::CloseArchive(archive);
  if (entries.load() != count) fuzz::Fail("progress does not count every entry");

  // Outside the root only what was there before (and the parts); inside it only files and
  // folders.
  using Type = fs::file_type;
  const std::vector<std::pair<std::string, Type>> expected = {{"parts", Type::directory},
                                                              {"root", Type::directory},
                                                              {"root2", Type::directory},
                                                              {"root2/keep", Type::regular}};
  std::vector<std::pair<std::string, Type>> outside;
  for (auto& [path, type] : Listing(f.base)) {
    if (path.rfind("parts/", 0) == 0) {
      if (type != Type::regular || path.size() != 14 || path.rfind("parts/res.zip", 0) != 0)
        fuzz::Fail("extraction wrote outside its folder: " + path);
      continue;
    }
    if (path.rfind("root/", 0) == 0) {
      if (type != Type::regular && type != Type::directory)
        fuzz::Fail("extraction made something other than files and folders: " + path);
      continue;
    }
    outside.emplace_back(std::move(path), type);
  }
  if (outside != expected) fuzz::Fail("extraction wrote outside its folder");
  std::error_code ec;
  if (fs::file_size(f.base + "root2/keep", ec) != 1) fuzz::Fail("a neighbouring file changed");
  return 0;
}
