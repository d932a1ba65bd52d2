#include "host/services/lzma_file.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/engine/base/file_io.h"

namespace AppFramework {

namespace {

// Generous enough for any dictionary a real encoder picks (presets top out at 64 MiB); a
// garbage header asking for more fails with a clear message instead of a huge allocation.
constexpr std::uint64_t kDecoderMemoryLimit = std::uint64_t{2} << 30;

struct StreamDeleter {
  void operator()(lzma_stream* s) const {
    lzma_end(s);
    delete s;
  }
};
using Stream = std::unique_ptr<lzma_stream, StreamDeleter>;

Stream NewStream() {
  return Stream(new lzma_stream(LZMA_STREAM_INIT));
}

[[noreturn]] void Fail(std::string_view op, const std::string& path, std::string_view reason) {
  std::string message(op);
  message += ": '";
  message += path;
  message += "': ";
  message += reason;
  throw std::runtime_error(message);
}

std::string_view DecodeErrorText(lzma_ret ret) {
  switch (ret) {
    case LZMA_FORMAT_ERROR:
      return "not an LZMA file (invalid header)";
    case LZMA_OPTIONS_ERROR:
      return "unsupported LZMA properties in the header";
    case LZMA_MEMLIMIT_ERROR:
      return "dictionary size in the header is too large";
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_DATA_ERROR:
      return "corrupt compressed data";
    case LZMA_BUF_ERROR:
      return "truncated compressed data";
    default:
      return "decoder failure";
  }
}

// Feeds the whole input through the codec into the output in bounded chunks (after whatever
// strm->next_in already holds, `consumed` bytes of the input); returns the number of input
// bytes read. `onError` turns a codec failure into an exception.
template <class OnError>
std::uint64_t Pump(lzma_stream* strm, engine::InputFile& in, engine::AtomicOutputFile& out,
                   std::string_view op, const std::string& input, OnError onError,
                   std::uint64_t consumed = 0) {
  // 64 KiB keeps the codec's calls few and the buffers in the allocator's cache of small blocks
  // (a fresh mapping per file costs more than the decoding of a small one); not zeroed, as the
  // codec and the reads fill them.
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  auto inbuf = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
  auto outbuf = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
  strm->next_out = outbuf.get();
  strm->avail_out = kChunk;
  bool eof = false;
  for (;;) {
    if (strm->avail_in == 0 && !eof) {
      const auto n = in.Read(inbuf.get(), kChunk);
      if (n < 0) engine::ThrowFileError(op, "read", input, in.Error());
      eof = n == 0;
      consumed += static_cast<std::uint64_t>(n);
      strm->next_in = inbuf.get();
      strm->avail_in = static_cast<std::size_t>(n);
    }
    const lzma_ret ret = lzma_code(strm, eof ? LZMA_FINISH : LZMA_RUN);
    if (strm->avail_out == 0 || ret == LZMA_STREAM_END) {
      out.Write(outbuf.get(), kChunk - strm->avail_out);
      strm->next_out = outbuf.get();
      strm->avail_out = kChunk;
    }
    if (ret == LZMA_STREAM_END) return consumed;
    if (ret != LZMA_OK) onError(ret, consumed);
  }
}

}  // namespace

void LzmaFile::Compress(const std::string& input, const std::string& output) {
  static constexpr std::string_view kOp = "CompressFileLZMA";
  engine::InputFile in(input);
  if (in.Error() != 0) engine::ThrowFileError(kOp, "open", input, in.Error());

  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) Fail(kOp, input, "no default preset");
  // LZMA1EXT without the end-marker flag: the length lives in the header, as the layout wants.
  options.ext_flags = 0;
  options.ext_size_low = UINT32_MAX;
  options.ext_size_high = UINT32_MAX;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Stream strm = NewStream();
  if (lzma_raw_encoder(strm.get(), filters) != LZMA_OK) Fail(kOp, input, "encoder set-up failed");

  engine::AtomicOutputFile out(output, kOp);
  std::uint8_t header[kHeaderSize] = {};
  header[0] = static_cast<std::uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
  for (int i = 0; i < 4; ++i)
    header[1 + i] = static_cast<std::uint8_t>(options.dict_size >> (8 * i));
  out.Write(header, sizeof header);  // the length is patched in once it is known

  const std::uint64_t total =
      Pump(strm.get(), in, out, kOp, input, [&](lzma_ret ret, std::uint64_t) {
        Fail(kOp, input, ret == LZMA_MEM_ERROR ? "out of memory" : "encoder failure");
      });

  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(total >> (8 * i));
  out.WriteAt(5, length, sizeof length);
  out.Commit();
}

void LzmaFile::Decompress(const std::string& input, const std::string& output) {
  static constexpr std::string_view kOp = "DecompressFileLZMA";
  engine::InputFile in(input);
  if (in.Error() != 0) engine::ThrowFileError(kOp, "open", input, in.Error());

  // The alone decoder reads the header itself: properties, then the known or unknown length.
  Stream strm = NewStream();
  if (lzma_alone_decoder(strm.get(), kDecoderMemoryLimit) != LZMA_OK)
    Fail(kOp, input, "decoder set-up failed");

  // The decoder allocates the whole dictionary the header names up front, though it can never
  // look back further than the output it has written: with a known length, a dictionary of that
  // length decodes the same, and a small file (or a hostile header) costs little memory.
  std::uint8_t header[kHeaderSize];
  const std::ptrdiff_t got = in.Read(header, sizeof header);
  if (got < 0) engine::ThrowFileError(kOp, "read", input, in.Error());
  if (got == static_cast<std::ptrdiff_t>(kHeaderSize)) {
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{header[5 + i]} << (8 * i);
    std::uint32_t dict = 0;
    for (int i = 0; i < 4; ++i) dict |= std::uint32_t{header[1 + i]} << (8 * i);
    constexpr std::uint64_t kSmallestDictionary = 4096;
    const std::uint64_t enough = std::max(length, kSmallestDictionary);
    if (length != UINT64_MAX && dict > enough) {
      for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<std::uint8_t>(enough >> (8 * i));
    }
  }
  strm->next_in = header;
  strm->avail_in = static_cast<std::size_t>(got);

  engine::AtomicOutputFile out(output, kOp);
  Pump(
      strm.get(), in, out, kOp, input,
      [&](lzma_ret ret, std::uint64_t consumed) {
        if (ret == LZMA_BUF_ERROR && consumed < kHeaderSize) Fail(kOp, input, "truncated header");
        Fail(kOp, input, DecodeErrorText(ret));
      },
      static_cast<std::uint64_t>(got));
  out.Commit();
}

}  // namespace AppFramework
