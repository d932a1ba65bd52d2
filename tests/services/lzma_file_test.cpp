// LZMA "alone" files: round trips, header layout, other encoders' files, corrupt input.
#include "host/services/lzma_file.h"

#include <lzma.h>

#include <cstdlib>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/services/util.h"
#include "tests/services/file_fixture.h"

namespace AppFramework {
namespace {

using services_test::FileSizeLimit;
using services_test::MixedData;
using ::testing::HasSubstr;

class LzmaFileTest : public services_test::TempDirTest {
 protected:
  std::string Compressed(const std::string& data) {
    WriteFile(Path("plain"), data);
    Util::CompressFileLZMA(Path("plain"), Path("packed.lzma"));
    return ReadFile(Path("packed.lzma"));
  }
  // Decompressing `packed` must fail with `reason`, leaving no output and no temporary file.
  void ExpectDecodeFailure(const std::string& packed, const std::string& reason) {
    WriteFile(Path("bad.lzma"), packed);
    const auto before = Entries();
    try {
      Util::DecompressFileLZMA(Path("bad.lzma"), Path("restored"));
      ADD_FAILURE() << "no error, expected: " << reason;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(Path("bad.lzma")));
      EXPECT_THAT(e.what(), HasSubstr(reason));
    }
    EXPECT_EQ(Entries(), before);
  }
};

TEST_F(LzmaFileTest, RoundTripsByteForByte) {
  for (const std::string& data : {std::string(), std::string("hello"), MixedData((3u << 20) + 5)}) {
    Compressed(data);
    Util::DecompressFileLZMA(Path("packed.lzma"), Path("restored"));
    EXPECT_EQ(ReadFile(Path("restored")), data) << data.size();
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"plain", "packed.lzma", "restored"}));
}

TEST_F(LzmaFileTest, HeaderHoldsDefaultPropertiesAndTheRealLength) {
  const std::string data = MixedData(300000);
  const std::string packed = Compressed(data);
  ASSERT_GT(packed.size(), LzmaFile::kHeaderSize);
  EXPECT_LT(packed.size(), data.size());
  // lc=3 lp=0 pb=2 and the default 8 MiB dictionary, little endian.
  EXPECT_EQ(packed.substr(0, 5), std::string("\x5D\x00\x00\x80\x00", 5));
  std::uint64_t length = 0;
  for (int i = 0; i < 8; ++i)
    length |= std::uint64_t{static_cast<unsigned char>(packed[5 + i])} << (8 * i);
  EXPECT_EQ(length, data.size());
}

TEST_F(LzmaFileTest, DecodesUnknownLengthFilesWithEndMarker) {
  // The plain alone encoder writes the "unknown length" marker and ends with an end marker.
  const std::string data = MixedData(200000, 11);
  lzma_options_lzma options;
  ASSERT_FALSE(lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT));
  lzma_stream strm = LZMA_STREAM_INIT;
  ASSERT_EQ(lzma_alone_encoder(&strm, &options), LZMA_OK);
  std::string packed(data.size() + 4096, '\0');
  strm.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  strm.avail_in = data.size();
  strm.next_out = reinterpret_cast<std::uint8_t*>(packed.data());
  strm.avail_out = packed.size();
  ASSERT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(strm.total_out);
  lzma_end(&strm);
  ASSERT_EQ(packed.substr(5, 8), std::string(8, '\xFF'));

  WriteFile(Path("other.lzma"), packed);
  Util::DecompressFileLZMA(Path("other.lzma"), Path("restored"));
  EXPECT_EQ(ReadFile(Path("restored")), data);
}

TEST_F(LzmaFileTest, OversizedDictionaryInTheHeaderIsCutToTheKnownLength) {
  // A header may name any dictionary; with the length known, the decoder needs no more than the
  // length, so even one beyond the memory limit decodes.
  const std::string data = MixedData(100000, 4);
  std::string packed = Compressed(data);
  for (int i = 1; i <= 4; ++i) packed[i] = '\xFF';
  WriteFile(Path("huge-dict.lzma"), packed);
  Util::DecompressFileLZMA(Path("huge-dict.lzma"), Path("restored"));
  EXPECT_EQ(ReadFile(Path("restored")), data);

  // Without a known length the dictionary is taken as it is, and refused.
  for (int i = 5; i < 13; ++i) packed[i] = '\xFF';
  ExpectDecodeFailure(packed, "dictionary size in the header is too large");
}

TEST_F(LzmaFileTest, OutputIsReadByTheStandardTool) {
  if (std::system("command -v xz >/dev/null 2>&1") != 0) GTEST_SKIP() << "xz not installed";
  const std::string data = MixedData(400000, 3);
  Compressed(data);
  const std::string cmd =
      "xz -dc --format=lzma '" + Path("packed.lzma") + "' > '" + Path("by-xz") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(Path("by-xz")), data);
}

TEST_F(LzmaFileTest, CorruptInputRaisesAndLeavesNoOutput) {
  const std::string packed = Compressed(MixedData(1u << 20, 5));

  ExpectDecodeFailure(packed.substr(0, packed.size() / 2), "truncated");
  ExpectDecodeFailure(packed.substr(0, 7), "truncated header");
  ExpectDecodeFailure("", "truncated header");

  std::string badProps = packed;
  badProps[0] = '\xFF';  // lc/lp/pb beyond their ranges
  ExpectDecodeFailure(badProps, "invalid header");

  std::string badData = packed;
  for (std::size_t i = 1000; i < 1064; ++i) badData[i] = static_cast<char>(~badData[i]);
  ExpectDecodeFailure(badData, "corrupt");

  // A length larger than the stream holds.
  std::string longer = packed;
  longer[5 + 3] = '\x7F';
  ExpectDecodeFailure(longer, "truncated");

  // An existing output survives a failed decode untouched.
  WriteFile(Path("restored"), "old");
  WriteFile(Path("bad.lzma"), badData);
  EXPECT_THROW(Util::DecompressFileLZMA(Path("bad.lzma"), Path("restored")), std::runtime_error);
  EXPECT_EQ(ReadFile(Path("restored")), "old");
}

TEST_F(LzmaFileTest, FileErrorsRaiseWithNameAndReason) {
  try {
    Util::CompressFileLZMA(Path("missing"), Path("out"));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(Path("missing")));
    EXPECT_THAT(e.what(), HasSubstr("No such file"));
  }
  EXPECT_THROW(Util::DecompressFileLZMA(Path("missing"), Path("out")), std::runtime_error);

  // A write that fails part-way: no output, no temporary file.
  WriteFile(Path("plain"), MixedData(1u << 20, 9));
  const auto before = Entries();
  {
    FileSizeLimit limit(16 * 1024);
    EXPECT_THROW(Util::CompressFileLZMA(Path("plain"), Path("packed.lzma")), std::runtime_error);
  }
  EXPECT_EQ(Entries(), before);
  Util::CompressFileLZMA(Path("plain"), Path("packed.lzma"));
  {
    FileSizeLimit limit(16 * 1024);
    EXPECT_THROW(Util::DecompressFileLZMA(Path("packed.lzma"), Path("restored")),
                 std::runtime_error);
  }
  EXPECT_FALSE(Entries().count("restored"));
  EXPECT_EQ(Entries().size(), 2u);
}

}  // namespace
}  // namespace AppFramework
