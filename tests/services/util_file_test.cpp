// Util's file operations: md5file and xorfile.
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/services/util.h"
#include "tests/services/file_fixture.h"

namespace AppFramework {
namespace {

using namespace std::string_literals;
using services_test::FileSizeLimit;
using services_test::MixedData;

class UtilFileTest : public services_test::TempDirTest {};

TEST_F(UtilFileTest, Md5FileMatchesMd5OfTheSameBytes) {
  const std::string text = "h\xC3\xA9llo, \xE4\xB8\xAD\xE6\x96\x87\n";
  WriteFile(Path("text.txt"), text);
  EXPECT_EQ(Util::md5file(Path("text.txt")), Util::md5(text));

  WriteFile(Path("empty"), "");
  EXPECT_EQ(Util::md5file(Path("empty")), "d41d8cd98f00b204e9800998ecf8427e");

  // Large enough for the read-ahead path, with a ragged last chunk.
  const std::string big = MixedData((9u << 20) + 7);
  WriteFile(Path("big.bin"), big);
  EXPECT_EQ(Util::md5file(Path("big.bin")), Util::md5(big));
}

TEST_F(UtilFileTest, Md5FileFailureRaisesSystemMessage) {
  // The second path is the test directory itself, which exists but cannot be read as a file, hence
  // EISDIR.
  for (const auto& [path, err] :
       {std::pair{Path("missing"), ENOENT}, std::pair{Path(""), EISDIR}}) {
    try {
      Util::md5file(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "md5file() fail, error:"s + std::strerror(err) + ": " + path);
    }
  }
}

// A FIFO or a device would block the main thread forever or never end: refused at once.
TEST_F(UtilFileTest, NonRegularFilesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const std::string& path : {Path("fifo"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // The inner handler looks at the message and rethrows, so that EXPECT_THROW still sees the
    // exception and fails if none came.
    EXPECT_THROW(
        {
          try {
            Util::md5file(path);
          } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos);
            throw;
          }
        },
        std::runtime_error);
    EXPECT_THROW(Util::DecompressFileLZMA(path, Path("out")), std::runtime_error);
    EXPECT_THROW(Util::CompressFileLZMA(path, Path("out")), std::runtime_error);
    EXPECT_THROW(Util::xorfile(path, Path("out"), "k"), std::runtime_error);
  }
}

TEST_F(UtilFileTest, XorFileStreamsWithTheKeyRunningAcrossChunks) {
  // A 7-byte key does not divide the chunk size, so a key index reset per chunk would show.
  const std::string data = MixedData((2u << 20) + 123);
  // The s suffix keeps the embedded NUL; as a plain C string the key would end after "Pb". At an
  // offset of 1 MiB the running key index is 4 (1048576 mod 7), not 0.
  const std::string key = "Pb\0Key7"s;
  WriteFile(Path("in.pb"), data);
  // An existing target must be replaced as a whole, not appended to.
  WriteFile(Path("out.pb"), "stale content that is longer than nothing");
  Util::xorfile(Path("in.pb"), Path("out.pb"), key);
  EXPECT_EQ(ReadFile(Path("out.pb")), Util::Xor(data, key));

  // In place, and twice restores.
  Util::xorfile(Path("out.pb"), Path("out.pb"), key);
  // Reading and writing the same path works only if the input is not truncated before it has been
  // read. Applying the same key twice cancels out.
  EXPECT_EQ(ReadFile(Path("out.pb")), data);
  // Just the two named files remain, so no temporary file is left behind.
  EXPECT_EQ(Entries(), (std::set<std::string>{"in.pb", "out.pb"}));

  // An empty key has no byte to index, so the data is copied unchanged.
  Util::xorfile(Path("in.pb"), Path("same.pb"), "");
  EXPECT_EQ(ReadFile(Path("same.pb")), data);
}

TEST_F(UtilFileTest, XorFileFailuresLeaveNoPartialOutput) {
  WriteFile(Path("out"), "previous");
  EXPECT_THROW(Util::xorfile(Path("missing"), Path("out"), "key"), std::runtime_error);
  // A missing source must be noticed before the existing target is touched.
  EXPECT_EQ(ReadFile(Path("out")), "previous");

  WriteFile(Path("in"), MixedData(1u << 20));
  {
    // The 1 MiB output exceeds this limit, so writing fails part-way. The inner scope ends the
    // limit before the checks that follow.
    FileSizeLimit limit(64 * 1024);
    EXPECT_THROW(Util::xorfile(Path("in"), Path("new"), "key"), std::runtime_error);
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"in", "out"}));

  // A missing target directory is an error; it is not created.
  EXPECT_THROW(Util::xorfile(Path("in"), Path("no/such/dir/out"), "key"), std::runtime_error);
}

}  // namespace
}  // namespace AppFramework
