// DictionaryExt and StreamExt from scripts: the two dictionary kinds, AddExt of a present key,
// RemoveExt of an absent one, memory and file streams read and written through byte arrays.
#include <gtest/gtest.h>

#include <string>

#include "host/extends/streams.h"
#include "tests/extends/extends_fixture.h"

namespace apphost_test {
namespace {

class DictionaryExtTest : public ExtendsTest {};

// AddExt is reached both as a method and through DictionaryExt, on one dictionary. Removing
// "absent" must raise nothing, or the set-up script itself would fail.
TEST_F(DictionaryExtTest, StringDictionaryAddsRemovesAndRefusesAPresentKey) {
  Run(R"(
    d = DictionaryExt.CreateStringDictonary()
    d:AddExt("lang", "zh")
    DictionaryExt.AddExt(d, "region", "cn")
    d:RemoveExt("absent")
  )");
  EXPECT_EQ(Num("d.Count"), 2);
  EXPECT_EQ(Str("d:Get('lang')"), "zh");
  std::string err = Fails("d:AddExt('lang', 'en')");
  EXPECT_NE(err.find("'lang'"), std::string::npos) << err;
  EXPECT_EQ(Str("d:Get('lang')"), "zh");  // the first value stays
  Run("DictionaryExt.RemoveExt(d, 'lang')");
  EXPECT_FALSE(Bool("d:ContainsKey('lang')"));
  EXPECT_TRUE(Bool("d:Get('lang') == nil"));
  // One key is left, so the joined text does not depend on the order Keys gives.
  EXPECT_EQ(Str("table.concat(d:Keys(), ',')"), "region");
}

TEST_F(DictionaryExtTest, ObjectDictionaryHoldsAnyScriptValue) {
  Run(R"(
    o = DictionaryExt.CreateObjectDictonary()
    go = GameObject.New("held")
    o:AddExt("object", go)
    o:AddExt("table", {n = 3})
    o:AddExt("fn", function() return "called" end)
    ok, v = o:TryGetValue("table")
    missing, none = o:TryGetValue("nope")
  )");
  EXPECT_EQ(Str("o:Get('object').name"), "held");
  EXPECT_TRUE(Bool("ok and v.n == 3"));
  EXPECT_TRUE(Bool("missing == false and none == nil"));
  EXPECT_EQ(Str("o:Get('fn')()"), "called");
  // Presence of the key alone decides: a number is refused where a table, then a function, is
  // held, through both call forms.
  EXPECT_NE(Fails("o:AddExt('table', 1)").find("'table'"), std::string::npos);
  EXPECT_NE(Fails("DictionaryExt.AddExt(o, 'fn', 2)").find("'fn'"), std::string::npos);
  // The second removal finds nothing and is no error: three entries less one leave 2.
  Run("o:RemoveExt('object'); o:RemoveExt('object')");
  EXPECT_EQ(Num("o.Count"), 2);
}

class StreamExtTest : public ExtendsTest {};

// The writes cut "world", the space and "hello" out of the source by offset and count, 5 + 1 + 5 =
// 11 bytes. Reads and writes share one position, so the script sets it back to 0 before reading.
TEST_F(StreamExtTest, MemoryStreamReadsBackWhatWasWritten) {
  Run(R"(
    ms = MemoryStream.New()
    src = ByteArray.New("hello world")
    ms:WriteExt(src, 6, 5)
    ms:WriteExt(src, 5, 1)
    ms:WriteExt(src, 0, 5)
    ms.Position = 0
    buf = ByteArray.New(16)
    n1 = ms:ReadExt(buf, 2, 8)
    n2 = ms:ReadExt(buf, 0, 4)     -- 3 bytes were left
    n3 = StreamExt.ReadExt(ms, buf, 0, 4)  -- at the end
  )");
  // The first read fills buf[2] to buf[9] with "world he"; the second asks for 4 bytes, gets "llo"
  // and puts it at buf[0] to buf[2], over the "w". A read at the end returns 0.
  EXPECT_EQ(Num("n1"), 8);
  EXPECT_EQ(Num("n2"), 3);
  EXPECT_EQ(Num("n3"), 0);
  EXPECT_EQ(Str("ms:ToArray()"), "world hello");
  EXPECT_EQ(Str("buf:Sub(3, 7)"), "orld he");  // [2] was overwritten by the second read
  EXPECT_EQ(Str("buf:Sub(0, 3)"), "llo");
  EXPECT_EQ(Num("ms.Length"), 11);
}

TEST_F(StreamExtTest, RangesOutsideTheBufferAreScriptErrors) {
  Run("ms = MemoryStream.New('abc'); buf = ByteArray.New(4)");
  // Offset 2 plus count 3 makes 5, past the 4 bytes of the buffer, although the stream does hold
  // the 3 bytes asked for.
  EXPECT_NE(Fails("ms:ReadExt(buf, 2, 3)").find("past the end"), std::string::npos);
  EXPECT_NE(Fails("ms:WriteExt(buf, -1, 1)").find("offset"), std::string::npos);
  Run("ms:Close()");
  EXPECT_NE(Fails("ms:ReadExt(buf, 0, 1)").find("closed"), std::string::npos);
}

TEST_F(StreamExtTest, FileStreamWritesAFileAndReadsItBack) {
  std::string path = (dir_.path() / "blob.bin").string();
  // Lua long brackets take the path literally, so backslashes in it are not read as escapes.
  Run("path = [[" + path + "]]");
  Run(R"(
    fs = FileStream.New(path, FileMode.Create)
    data = ByteArray.New("\0\1\2binary\255")
    fs:WriteExt(data, 0, data.Length)
    fs:Close()
    app = FileStream.New(path, FileMode.Append)
    app:Write("tail", 0, 4)
    app:Close()
    rd = FileStream.New(path, FileMode.Open, FileAccess.Read)
    buf = ByteArray.New(64)
    n = rd:ReadExt(buf, 0, 64)
    len = rd.Length
    rd:Seek(3, SeekOrigin.Begin)
    rest = rd:ReadToEnd()
    rd:Close()
  )");
  // The length is given because the data starts with a zero byte: 3 + 6 + 1 bytes from Create and
  // 4 from Append make 14.
  EXPECT_EQ(ReadFile(dir_.path() / "blob.bin"), std::string("\0\1\2binary\xff"
                                                            "tail",
                                                            14));
  EXPECT_EQ(Num("n"), 14);
  EXPECT_EQ(Num("len"), 14);
  EXPECT_EQ(Str("rest"), std::string("binary\xff"
                                     "tail"));
  EXPECT_NE(Fails("FileStream.New(path .. '.missing', FileMode.Open)").find(".missing"),
            std::string::npos);
  EXPECT_NE(Fails("FileStream.New(path, FileMode.CreateNew)").find("exists"), std::string::npos);
  EXPECT_NE(Fails("rd:ReadExt(buf, 0, 1)").find("closed"), std::string::npos);
}

TEST(Streams, MemoryStreamWritesPastTheEndFillWithZeros) {
  Extends::MemoryStream ms;
  ms.Seek(3, Extends::SeekOrigin::Begin);
  ms.Write(std::string_view("x"), 0, 1);
  EXPECT_EQ(ms.ToArray(), std::string("\0\0\0x", 4));
  // Cutting to 2 bytes pulls the position back from 4 to 2, so the seek by -3 would land at -1 and
  // throws.
  ms.SetLength(2);
  EXPECT_EQ(ms.Position(), 2);
  EXPECT_THROW(ms.Seek(-3, Extends::SeekOrigin::Current), Extends::StreamError);
}

}  // namespace
}  // namespace apphost_test
