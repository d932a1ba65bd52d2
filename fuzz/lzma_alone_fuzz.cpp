// The LZMA "alone" reader (the packaged resource list's form) over arbitrary files: it decodes
// or throws, and either way leaves exactly the output or nothing beside the input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/services/lzma_file.h"

namespace fs = std::filesystem;

namespace {

// The decoder allocates the dictionary a header names (up to its 2 GiB limit) and the address
// sanitizer paints the shadow of every byte of it twice per input (and maps and unmaps anything
// over 128 KiB): a run of big dictionaries crawls at a few inputs a second. Dictionaries between
// 64 KiB and that limit read as 64 KiB here; those over the limit stay, so the refusal is still
// reached.
constexpr uint32_t kFuzzDictionary = 1u << 16;
constexpr uint32_t kDecoderLimit = 2u << 30;

std::vector<uint8_t> CapDictionary(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size < 5) return bytes;
  uint32_t dict = 0;
  for (int i = 0; i < 4; ++i) dict |= uint32_t{bytes[1 + i]} << (8 * i);
  if (dict > kFuzzDictionary && dict <= kDecoderLimit)
    for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<uint8_t>(kFuzzDictionary >> (8 * i));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = fuzz::ScratchDir() + "lzma/";
  fuzz::ResetDir(dir);
  const std::string input = dir + "files.txt.zip";
  const std::string output = dir + "files.txt";
  {
    const std::vector<uint8_t> bytes = CapDictionary(data, size);
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  }
  bool ok = true;
  try {
    AppFramework::LzmaFile::Decompress(input, output);
  } catch (const std::runtime_error&) {
    ok = false;
  }
  std::error_code ec;
  if (fs::exists(output, ec) != ok)
    fuzz::Fail(ok ? "success without output" : "failure left output");
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    (void)e;
    ++entries;
  }
  if (entries != (ok ? 2u : 1u)) fuzz::Fail("a temporary file was left behind");
  if (ok && size >= AppFramework::LzmaFile::kHeaderSize) {
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= uint64_t{data[5 + i]} << (8 * i);
    if (length != UINT64_MAX && fs::file_size(output, ec) != length)
      fuzz::Fail("output length differs from the header");
  }
  return 0;
}
