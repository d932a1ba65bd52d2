// Whole-file compression in the LZMA "alone" layout, the form the packaged resource list ships
// in: 5 property bytes (lc/lp/pb and the dictionary size), the uncompressed length as a 64-bit
// little-endian integer, then the raw LZMA stream.
//
// Both directions stream through fixed-size buffers, so memory does not grow with the file
// (beyond the codec's own dictionary), and both write through a temporary file in the output's
// folder: on any failure they throw std::runtime_error naming the file and the reason, and leave
// no output (an existing output file is left as it was).
#pragma once

#include <cstddef>
#include <string>

namespace AppFramework {

class LzmaFile {
 public:
  LzmaFile() = delete;

  // 5 property bytes + 8 length bytes.
  static constexpr std::size_t kHeaderSize = 13;

  // Encodes `input` with the codec's default preset and writes `output` with the real input
  // length in the header and no end-of-stream marker.
  static void Compress(const std::string& input, const std::string& output);

  // Decodes exactly the length the header records; a length of all 0xFF bytes means "unknown"
  // and the stream's end marker ends the data instead. Bytes after the stream are ignored.
  static void Decompress(const std::string& input, const std::string& output);
};

}  // namespace AppFramework
