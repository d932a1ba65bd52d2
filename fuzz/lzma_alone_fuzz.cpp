// The LZMA "alone" reader (the packaged resource list's form) over arbitrary files: it decodes
// or throws, and either way leaves exactly the output or nothing beside the input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/services/lzma_file.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = fuzz::ScratchDir() + "lzma/";
  fuzz::ResetDir(dir);
  const std::string input = dir + "files.txt.zip";
  const std::string output = dir + "files.txt";
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
