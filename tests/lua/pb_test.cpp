// The "pb" module against the reference compiler: the schemas in tests/lua/pb are compiled by
// protoc at test time, each case's message in text form is encoded by `protoc --encode`, and
// pb.encode of the same message as a Lua table must give the same bytes, while pb.decode of
// protoc's bytes must give the same table back. The rest covers loading, options, hooks,
// introspection and bad input, seen from Lua.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/lua/modules/modules.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

namespace fs = std::filesystem;

// APPHOST_SOURCE_DIR has to be a string literal, since it is joined to the rest of the path by
// literal concatenation. Protoc() passes this folder as the -I root, so callers name the schemas
// by bare file name, such as wire2.proto.
const char* const kSchemaDir = APPHOST_SOURCE_DIR "/tests/lua/pb";

// Helpers for the test scripts. deepeq compares types first, then walks the keys of `want` and
// afterwards those of `got`, so both a missing and an extra key are reported with their path. NaN
// counts as equal to NaN, and -0 equals 0 as in Lua. Because the walk uses pairs, a nil inside an
// expected row is a hole: the second pass fails if `got` has something there. collect stops at the
// first row whose first value is nil and keeps at most seven values for each step.
const char* const kPrelude = R"lua(
function deepeq(got, want, path)
  path = path or "result"
  if type(got) ~= type(want) then
    error(path .. ": expected " .. type(want) .. " " .. tostring(want) .. ", got " .. type(got) ..
          " " .. tostring(got), 0)
  end
  if type(want) ~= "table" then
    if got ~= want and not (got ~= got and want ~= want) then
      error(path .. ": expected " .. tostring(want) .. ", got " .. tostring(got), 0)
    end
    return
  end
  for k, v in pairs(want) do deepeq(got[k], v, path .. "." .. tostring(k)) end
  for k, v in pairs(got) do
    if want[k] == nil then error(path .. "." .. tostring(k) .. ": unexpected " .. tostring(v), 0) end
  end
end
function collect(iter, ...)
  local rows = {}
  for a, b, c, d, e, f, g in iter, ... do rows[#rows + 1] = {a, b, c, d, e, f, g} end
  return rows
end
)lua";

// Binary mode keeps descriptor sets and encoded messages unchanged. A file that cannot be opened
// gives an empty string and no error, so callers learn of a failure from protoc's exit status or
// from a later comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A scratch directory for protoc's inputs and outputs, removed at exit.
const fs::path& WorkDir() {
  static const apphost_test::TempDir dir;  // one for the process, removed at exit
  return dir.path();
}

// Runs protoc on the test schemas; returns its stdout, or fails the test with its stderr.
std::string Protoc(const std::string& args, const std::string& input = "") {
  // One number is shared by the three files of a call: the first call uses in0, out0 and err0.
  // Only the last of the three lines increments it, so a new line that builds another name must
  // come before that one.
  static int serial = 0;
  fs::path in = WorkDir() / ("in" + std::to_string(serial));
  fs::path out = WorkDir() / ("out" + std::to_string(serial));
  fs::path err = WorkDir() / ("err" + std::to_string(serial++));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before protoc opens it as stdin.
  std::ofstream(in, std::ios::binary) << input;
  // `args` goes to the shell unquoted so that it can carry several flags and file names. Callers
  // therefore put their own quotes around paths inside it, as WireSet() does for its output file.
  std::string command = std::string("'") + APPHOST_PROTOC + "' -I '" + kSchemaDir + "' " + args +
                        " < '" + in.string() + "' > '" + out.string() + "' 2> '" + err.string() +
                        "'";
  int status = std::system(command.c_str());
  // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
  // returning a string cannot do. After a failure the caller still gets whatever protoc wrote to
  // stdout, with the test already marked as failed.
  EXPECT_EQ(status, 0) << command << "\n" << ReadFile(err);
  return ReadFile(out);
}

// The descriptor set of both schemas, compiled once.
const std::string& WireSet() {
  // The static initializer runs protoc on the first call, and later states reuse the bytes.
  // --include_imports puts imported files into the set too, so that it can be loaded by itself.
  static const std::string set = [] {
    fs::path out = WorkDir() / "wire.pb";
    Protoc("--include_imports --descriptor_set_out='" + out.string() + "' wire2.proto wire3.proto");
    return ReadFile(out);
  }();
  return set;
}

// Makes a state with the module opened, the descriptor set in the global WIRE and the script
// helpers defined. No schema is loaded yet: each script calls pb.load(WIRE) itself, which lets the
// loading tests start from an empty registry. The set is pushed with its length because serialized
// descriptors can contain zero bytes. The caller owns the state and must close it.
lua_State* NewState() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushcfunction(L, luaopen_pb);
  lua_call(L, 0, 1);
  lua_pop(L, 1);
  const std::string& set = WireSet();
  lua_pushlstring(L, set.data(), set.size());
  lua_setglobal(L, "WIRE");
  luaL_dostring(L, lua::testing::kScriptAssertions);
  luaL_dostring(L, kPrelude);
  return L;
}

using lua::testing::RunLua;

// Googletest builds a new fixture for each test, so each one gets its own Lua state. Loaded types,
// options and hooks set by one script therefore don't carry over to the next, and scripts need not
// restore them at their end.
class PbTest : public ::testing::Test {
 protected:
  void SetUp() override { L_ = NewState(); }
  void TearDown() override { lua_close(L_); }
  // Gives an empty string when the script succeeds and the error text otherwise, which is why
  // callers compare the result with "" and get the Lua message in the failure output.
  std::string Run(const std::string& code) { return RunLua(L_, code); }
  // Hands binary data to a script as a global. The explicit length keeps zero bytes, and going
  // through a global avoids having to escape the data inside Lua source.
  void SetBytes(const char* name, const std::string& bytes) {
    lua_pushlstring(L_, bytes.data(), bytes.size());
    lua_setglobal(L_, name);
  }
  // Owned by the fixture: created in SetUp and closed in TearDown, so tests must not close it
  // themselves.
  lua_State* L_ = nullptr;
};

// ---- byte identity with protoc ----

struct WireCase {
  // Becomes the last part of the test's name through the generator at the end of the
  // instantiation, so it must be unique and hold only letters, digits and underscores.
  const char* name;
  // Full message name without a leading dot. Its package prefix also decides which schema file is
  // given to protoc, so a type from another package would need a change in the test body.
  const char* type;
  const char* text;     // the message in protoc's text format
  const char* table;    // the same message as a Lua table
  const char* decoded;  // what decoding gives, when it differs from `table`
  const char* options;  // Lua run first, after pb.option("no_default_values")
};

// Googletest finds this by argument-dependent lookup when it prints a parameter. Without it, the
// struct would be shown as raw bytes, which are mostly pointers.
void PrintTo(const WireCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins the per-test Lua state of PbTest with a WireCase parameter, so one case's options can't
// affect another case.
class PbWireTest : public PbTest, public ::testing::WithParamInterface<WireCase> {};

// Checks both directions against the same reference bytes. Protoc encodes the text form into WANT,
// the module encodes the table and must match it byte for byte, and then the module decodes WANT
// itself. Decoding protoc's output and not its own means that an encoder and decoder sharing the
// same mistake can't agree with each other unnoticed.
TEST_P(PbWireTest, EncodesAsProtocDoesAndDecodesProtocsBytes) {
  const WireCase& c = GetParam();
  // rfind with start 0 can match only at the beginning, so this is a prefix test: "wire2.Scalars"
  // gives 0 and picks wire2.proto, while "wire3.Maps" gives npos and picks wire3.proto.
  std::string file = std::string(c.type).rfind("wire2.", 0) == 0 ? "wire2.proto" : "wire3.proto";
  // Deterministic output makes protoc write map entries in sorted key order. Without it, their
  // order is unspecified and maps with several entries could not be compared byte for byte.
  std::string want =
      Protoc(std::string("--deterministic_output --encode=") + c.type + " " + file, c.text);
  SetBytes("WANT", want);
  // The script is assembled in the order it must run: load the types, turn defaults off, apply the
  // case's own options, then define T, t and d. With defaults off, the decoded table holds only
  // what the wire carried, so most cases can use one table for both directions. The bytes are
  // compared as hex to keep a mismatch readable.
  std::string code = std::string("assert(pb.load(WIRE)); pb.option('no_default_values')\n") +
                     (c.options ? c.options : "") + "\nlocal T = '" + c.type + "'\n" +
                     "local t = " + c.table + "\n" +
                     "local d = " + (c.decoded ? c.decoded : c.table) + "\n" + R"lua(
    local got = assert(pb.encode(T, t))
    eq(hex(got), hex(WANT), "bytes")
    deepeq(assert(pb.decode(T, WANT)), d)
  )lua";
  EXPECT_EQ(Run(code), "");
}

// The text column uses protobuf's octal escapes and the table column Lua's decimal ones, so
// \303\251 and \195\169 are the same two bytes. A separate decoded table is given where reading
// changes the form: 0.1 stored as a single comes back as 0.10000000149011612, an enum number comes
// back as its name, a set oneof adds its `pick` key, and integers beyond 2^53 come back as strings
// starting with '#'. The literal 18446744073709549568 is 2^64 - 2048, the largest double below
// 2^64.
INSTANTIATE_TEST_SUITE_P(
    Schemas, PbWireTest,
    ::testing::Values(
        WireCase{"p2_zero_values_are_written", "wire2.Scalars",
                 "i32: 0 i64: 0 u32: 0 u64: 0 s32: 0 s64: 0 f32: 0 f64: 0 sf32: 0 sf64: 0 fl: 0 "
                 "db: 0 b: false s: \"\" by: \"\" level: LOW",
                 "{i32 = 0, i64 = 0, u32 = 0, u64 = 0, s32 = 0, s64 = 0, f32 = 0, f64 = 0, "
                 "sf32 = 0, sf64 = 0, fl = 0, db = 0, b = false, s = '', by = '', level = 'LOW'}",
                 nullptr, nullptr},
        WireCase{"p2_negatives", "wire2.Scalars",
                 "i32: -1 i64: -1 s32: -1 s64: -1 sf32: -1 sf64: -1 fl: -1.5 db: -0.25",
                 "{i32 = -1, i64 = -1, s32 = -1, s64 = -1, sf32 = -1, sf64 = -1, fl = -1.5, "
                 "db = -0.25}",
                 nullptr, nullptr},
        WireCase{"p2_32bit_limits", "wire2.Scalars",
                 "i32: -2147483648 u32: 4294967295 s32: 2147483647 f32: 4294967295 "
                 "sf32: -2147483648",
                 "{i32 = -2^31, u32 = 2^32 - 1, s32 = 2^31 - 1, f32 = 2^32 - 1, sf32 = -2^31}",
                 nullptr, nullptr},
        WireCase{"p2_64bit_values_doubles_hold", "wire2.Scalars",
                 "i64: -9223372036854775808 u64: 9223372036854775808 s64: -9223372036854775808 "
                 "f64: 9007199254740992 sf64: -9007199254740992 s32: -2147483648",
                 "{i64 = -2^63, u64 = 2^63, s64 = -2^63, f64 = 2^53, sf64 = -2^53, s32 = -2^31}",
                 nullptr, nullptr},
        WireCase{"p2_64bit_values_beyond_doubles_as_strings", "wire2.Scalars",
                 "i64: 9223372036854775807 u64: 18446744073709551615 s64: -9223372036854775807 "
                 "f64: 18446744073709551615 sf64: 9007199254740993",
                 "{i64 = '9223372036854775807', u64 = '18446744073709551615', "
                 "s64 = '-9223372036854775807', f64 = '18446744073709551615', "
                 "sf64 = '9007199254740993'}",
                 "{i64 = '#9223372036854775807', u64 = '#18446744073709551615', "
                 "s64 = '#-9223372036854775807', f64 = '#18446744073709551615', "
                 "sf64 = '#9007199254740993'}",
                 "pb.option('int64_as_string')"},
        WireCase{"p2_strings_bytes_and_enum_numbers", "wire2.Scalars",
                 "s: \"h\\303\\251llo\" by: \"\\000\\377\\n\" level: HIGH",
                 "{s = 'h\\195\\169llo', by = '\\0\\255\\n', level = 3}",
                 "{s = 'h\\195\\169llo', by = '\\0\\255\\n', level = 'HIGH'}", nullptr},
        WireCase{"p2_floats_round_to_single", "wire2.Scalars", "fl: 0.1 db: 1e+300",
                 "{fl = 0.1, db = 1e300}", "{fl = 0.10000000149011612, db = 1e300}", nullptr},
        WireCase{"p2_required_only", "wire2.Defaults", "id: 5", "{id = 5}", nullptr, nullptr},
        WireCase{"p2_repeated_packed_and_unpacked", "wire2.Lists",
                 "plain: [1, -1, 300] packed: [0, -1, 1099511627776] names: [\"a\", \"\"] "
                 "levels: [LOW, HIGH] reals: [0.5, -2] items { i32: 1 } items { s: \"x\" }",
                 "{plain = {1, -1, 300}, packed = {0, -1, 2^40}, names = {'a', ''}, "
                 "levels = {'LOW', 'HIGH'}, reals = {0.5, -2}, items = {{i32 = 1}, {s = 'x'}}}",
                 nullptr, nullptr},
        WireCase{"p2_empty_lists_write_nothing", "wire2.Lists", "",
                 "{plain = {}, packed = {}, names = {}}", "{}", nullptr},
        WireCase{"p2_nested_messages_and_groups", "wire2.Tree",
                 "name: \"root\" children { name: \"a\" children { name: \"a1\" } } "
                 "children { name: \"b\" Extra { weight: 7 } } Extra { weight: -2 }",
                 "{name = 'root', children = {{name = 'a', children = {{name = 'a1'}}}, "
                 "{name = 'b', extra = {weight = 7}}}, extra = {weight = -2}}",
                 nullptr, nullptr},
        WireCase{"p2_large_field_numbers", "wire2.Sparse", "low: 1 mid: 2 high: \"top\"",
                 "{low = 1, mid = 2, high = 'top'}", nullptr, nullptr},
        WireCase{"p3_default_values_are_not_written", "wire3.Scalars",
                 "i32: 0 s: \"\" b: false mood: MOOD_NONE db: 0",
                 "{i32 = 0, s = '', b = false, mood = 'MOOD_NONE', db = 0, u64 = 0}", "{}",
                 nullptr},
        WireCase{"p3_every_kind", "wire3.Scalars",
                 "i32: -5 i64: -1099511627776 u32: 7 u64: 1 s32: -64 s64: 64 f32: 1 f64: 2 "
                 "sf32: -3 sf64: -4 fl: 0.5 db: -1e-300 b: true s: \"\\344\\270\\255\" "
                 "by: \"\\001\" mood: SAD",
                 "{i32 = -5, i64 = -2^40, u32 = 7, u64 = 1, s32 = -64, s64 = 64, f32 = 1, f64 = 2, "
                 "sf32 = -3, sf64 = -4, fl = 0.5, db = -1e-300, b = true, s = '\\228\\184\\173', "
                 "by = '\\1', mood = 'SAD'}",
                 nullptr, nullptr},
        WireCase{"p3_negative_zero_is_written", "wire3.Scalars", "fl: -0 db: -0",
                 "{fl = -0.0, db = -0.0}", nullptr, nullptr},
        WireCase{"p3_enum_alias_reads_as_first_name", "wire3.Scalars", "mood: GLAD",
                 "{mood = 'GLAD'}", "{mood = 'HAPPY'}", nullptr},
        WireCase{"p3_open_enum_keeps_undeclared_numbers", "wire3.Scalars", "mood: 7", "{mood = 7}",
                 nullptr, nullptr},
        WireCase{"p3_repeated_packed_by_default", "wire3.Lists",
                 "i32: [1, -1, 0] u64: [18446744073709549568] db: [0.5] flags: [true, false] "
                 "s32: [-1, 1] f32: [0, 4294967295] moods: [SAD, HAPPY] names: [\"\", \"x\"] "
                 "blobs: [\"\\000\"]",
                 "{i32 = {1, -1, 0}, u64 = {18446744073709549568}, db = {0.5}, "
                 "flags = {true, false}, s32 = {-1, 1}, f32 = {0, 2^32 - 1}, "
                 "moods = {'SAD', 'HAPPY'}, names = {'', 'x'}, blobs = {'\\0'}}",
                 nullptr, nullptr},
        WireCase{"p3_maps_of_every_key_kind_sorted", "wire3.Maps",
                 "counts { key: \"b\" value: 2 } counts { key: \"a\" value: 0 } "
                 "counts { key: \"\" value: 1 } points { key: -1 value { x: 1 } } "
                 "points { key: 3 value { } } by_id { key: -9007199254740992 value: \"neg\" } "
                 "by_id { key: 5 value: \"\" } seen { key: 4294967295 value: true } "
                 "seen { key: 0 value: false } moods { key: true value: SAD } "
                 "moods { key: false value: MOOD_NONE } sums { key: -2 value: 0.5 } "
                 "sums { key: 1 value: -1 } blobs { key: 18446744073709549568 value: \"\\377\" } "
                 "names { key: \"k\" value: \"v\" }",
                 "{counts = {b = 2, a = 0, [''] = 1}, points = {[-1] = {x = 1}, [3] = {}}, "
                 "by_id = {[-2^53] = 'neg', [5] = ''}, seen = {[2^32 - 1] = true, [0] = false}, "
                 "moods = {[true] = 'SAD', [false] = 'MOOD_NONE'}, sums = {[-2] = 0.5, [1] = -1}, "
                 "blobs = {[18446744073709549568] = '\\255'}, names = {k = 'v'}}",
                 nullptr, nullptr},
        WireCase{"p3_oneof_string_member_set_to_empty", "wire3.Choice", "text: \"\"", "{text = ''}",
                 "{text = '', pick = 'text'}", nullptr},
        WireCase{"p3_oneof_number_member_set_to_zero", "wire3.Choice", "number: 0 after: 1",
                 "{number = 0, after = 1}", "{number = 0, after = 1, pick = 'number'}", nullptr},
        WireCase{"p3_oneof_message_member", "wire3.Choice", "point { y: -1 }", "{point = {y = -1}}",
                 "{point = {y = -1}, pick = 'point'}", nullptr},
        WireCase{"p3_oneof_enum_member_at_default", "wire3.Choice", "mood: MOOD_NONE",
                 "{mood = 'MOOD_NONE'}", "{mood = 'MOOD_NONE', pick = 'mood'}", nullptr},
        WireCase{"p3_optional_scalar_has_presence", "wire3.Choice", "maybe: 0", "{maybe = 0}",
                 nullptr, nullptr},
        WireCase{"p3_nested_three_levels", "wire3.Nested",
                 "inner { deep { tag: \"a\" } list { tag: \"b\" } list { } } inners { } "
                 "inners { deep { } } id: 9",
                 "{inner = {deep = {tag = 'a'}, list = {{tag = 'b'}, {}}}, inners = {{}, "
                 "{deep = {}}}, id = 9}",
                 nullptr, nullptr}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// ---- loading ----

TEST_F(PbTest, LoadReportsBytesReadOrTheBadPosition) {
  // Writing the set to /dev/stdout makes it Protoc's return value, with no extra file to read.
  // Here wire2 alone serves as a valid run of entries to put in front of a damaged one.
  SetBytes("WIRE2", Protoc("--descriptor_set_out=/dev/stdout wire2.proto"));
  // The position is the zero-based offset of the entry that failed. In the third case byte 10
  // opens a new entry, but 200 has its continuation bit set and nothing follows, so the position
  // is #WIRE2. In the last case each entry is a tag, the length 14 and 14 bytes, 16 in all. The
  // two files a.proto and b.proto both define M, so the error is reported at 16, where the second
  // entry starts.
  EXPECT_EQ(Run(R"lua(
    local ok, n = pb.load(WIRE)
    eq(ok, true); eq(n, #WIRE)
    ok, n = pb.load(WIRE)
    eq(ok, true, "loading again is harmless"); eq(n, #WIRE)
    eq(pb.decode("wire3.Point", pb.encode("wire3.Point", {x = 2})).x, 2)

    local cases = {
      {"", 0, "empty"},
      {"\255\255", 0, "malformed"},
      {WIRE2 .. "\10\200", #WIRE2, "malformed length"},          -- truncated entry after a good one
      {"\10\14\10\7a.proto\34\3\10\1M" .. "\10\14\10\7b.proto\34\3\10\1M", 16, "already defined"},
    }
    for i, c in ipairs(cases) do
      local ok2, msg, pos = pb.load(c[1])
      eq(ok2, false, "case " .. i); eq(pos, c[2], "case " .. i .. " position")
      assert(msg:find(c[3], 1, true), "case " .. i .. ": " .. tostring(msg))
    end
    -- a failing set changes nothing
    eq(pb.type("wire3.Point"), ".wire3.Point")
    eq(pb.type("x.M"), nil)
    raises("string expected", pb.load, {})
  )lua"),
            "");
}

// A missing file is reported by return values, not by a raised error: false, a message and
// position 0, the same shape that pb.load uses for bad bytes.
TEST_F(PbTest, LoadFileReadsSetsAndReportsMissingFiles) {
  fs::path set = WorkDir() / "loadfile.pb";
  // WireSet() is also what WIRE holds, so the byte count returned by pb.loadfile can be checked
  // against #WIRE.
  std::ofstream(set, std::ios::binary) << WireSet();
  EXPECT_EQ(Run("local ok, n = pb.loadfile('" + set.string() + "')\n" + R"lua(
    eq(ok, true); eq(n, #WIRE)
    assert(pb.type(".wire2.Tree"))
    local ok2, msg, pos = pb.loadfile("/nonexistent/x.pb")
    eq(ok2, false); eq(pos, 0); assert(msg:find("cannot open", 1, true))
  )lua"),
            "");
}

// Replacement depends on the file name. Both sets describe game.proto, so the second takes the
// place of the first, whereas the same type coming from two differently named files is refused as
// already defined in the loading test.
TEST_F(PbTest, ReloadingAChangedFileReplacesItsTypes) {
  fs::path dir = WorkDir() / "reload";
  fs::create_directories(dir);
  // Each call overwrites the same game.proto and returns the compiled set as bytes, so the first
  // version survives only in the returned string. The -I in the arguments adds the reload folder
  // to the schema folder that Protoc() already passes.
  auto compile = [&](const char* body) {
    std::ofstream(dir / "game.proto") << "syntax = \"proto3\"; package game; " << body;
    return Protoc("-I '" + dir.string() + "' --descriptor_set_out=/dev/stdout game.proto");
  };
  SetBytes("V1", compile("message Hero { int32 hp = 1; }"));
  SetBytes("V2", compile("message Hero { int32 hp = 1; string name = 2; } enum Side { A = 0; }"));
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(V1))
    eq(pb.field("game.Hero", "name"), nil)
    assert(pb.load(V2))
    eq(pb.decode("game.Hero", pb.encode("game.Hero", {hp = 3, name = "x"})).name, "x")
    eq(select(3, pb.type("game.Side")), "enum")
  )lua"),
            "");
}

TEST_F(PbTest, ClearForgetsAllOrOneType) {
  // The steps build on each other. Clearing Point removes the field of Choice that refers to it
  // but leaves Choice usable, and clearing Nested takes its inner types along. Loading the same
  // set again must then restore them, so a file that was loaded before can't simply be skipped.
  // The last step clears without a name and expects the type iterator to yield nothing.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    pb.clear("wire3.Point")
    eq(pb.type("wire3.Point"), nil)
    raises("unknown message type 'wire3.Point'", pb.encode, "wire3.Point", {})
    raises("unknown message type '.wire3.Point'", pb.decode, ".wire3.Point", "")
    -- other types keep working; the fields that used the cleared one go with it
    eq(pb.field("wire3.Choice", "point"), nil)
    eq(pb.decode("wire3.Choice", pb.encode("wire3.Choice", {text = "a"})).text, "a")
    pb.clear(".wire3.Nested")
    eq(pb.type("wire3.Nested.Inner"), nil, "nested types go with their parent")
    assert(pb.load(WIRE))
    eq(pb.type("wire3.Point"), ".wire3.Point", "loading brings a cleared type back")
    eq(pb.type("wire3.Nested.Inner"), ".wire3.Nested.Inner")
    pb.clear()
    eq(pb.type("wire2.Tree"), nil)
    for _ in pb.types() do error("no types after clear") end
  )lua"),
            "");
}

// ---- encode and decode ----

TEST_F(PbTest, NamesResolveWithOrWithoutLeadingDot) {
  // A name must be the full one, with the leading dot optional: "Point" without its package is not
  // searched for. Error messages repeat the name as the caller wrote it, which is why the expected
  // texts here have no dot.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local a = pb.encode("wire3.Point", {x = 1})
    eq(pb.encode(".wire3.Point", {x = 1}), a)
    eq(pb.decode(".wire3.Point", a).x, 1)
    raises("unknown message type 'wire3.Nope'", pb.encode, "wire3.Nope", {})
    raises("unknown message type 'Point'", pb.decode, "Point", a)
    raises("unknown message type", pb.encode, "wire3.Mood", {})  -- an enum is not a message
  )lua"),
            "");
}

// Two ways of failing are kept apart. A value of the wrong type or range raises, so `raises`
// receives the function and its arguments. A missing required field makes encode return its
// failure, so `fails` receives the results of a finished call.
TEST_F(PbTest, WrongValueTypesRaiseNamingFieldAndTypes) {
  // For nested values the message names the innermost field: an item of Lists with a bad i32 is
  // reported as wire2.Scalars.i32. Range cases sit just past the limit, such as 2^31 for int32 and
  // 2^64 for uint64. In the hex result, 20 is the tag of field 4 as a varint. The 64 one-bits then
  // take ten bytes: nine ff carry 63 of them and the final 01 carries the last.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local S2, S3 = "wire2.Scalars", "wire3.Scalars"
    local cases = {
      {"field 'wire2.Scalars.i32': integer expected, got table", S2, {i32 = {}}},
      {"field 'wire2.Scalars.i32': integer expected, got 1.5", S2, {i32 = 1.5}},
      {"field 'wire2.Scalars.i32': value out of range", S2, {i32 = 2^31}},
      {"field 'wire2.Scalars.u32': value out of range", S2, {u32 = -1}},
      {"field 'wire2.Scalars.u64': value out of range", S2, {u64 = 2^64}},
      {"field 'wire2.Scalars.i64': integer expected, got string", S2, {i64 = "12x"}},
      {"field 'wire2.Scalars.db': number expected, got string", S2, {db = "1"}},
      {"field 'wire2.Scalars.b': boolean expected, got number", S2, {b = 1}},
      {"field 'wire2.Scalars.s': string expected, got number", S2, {s = 5}},
      {"field 'wire2.Scalars.by': bytes expected, got boolean", S2, {by = true}},
      {"'ROGUE' is not a value of enum 'wire2.Level'", S2, {level = "ROGUE"}},
      {"field 'wire2.Lists.items': table expected, got string", "wire2.Lists", {items = "x"}},
      {"field 'wire2.Scalars.i32': integer expected, got string", "wire2.Lists",
       {items = {{i32 = "x"}}}},
      {"field 'wire3.Maps.CountsEntry.key': string expected, got number", "wire3.Maps",
       {counts = {[1] = 2}}},
      {"field 'wire3.Maps.PointsEntry.value': table expected, got number", "wire3.Maps",
       {points = {[1] = 2}}},
      {"field 'wire3.Scalars.s': string is not valid UTF-8", S3, {s = "\255"}},
      {"more than one field of oneof 'wire3.Choice.pick' is set", "wire3.Choice",
       {text = "a", number = 1}},
    }
    for i, c in ipairs(cases) do
      local ok, err = pcall(pb.encode, c[2], c[3])
      if ok then error("case " .. i .. ": no error") end
      if not err:find(c[1], 1, true) then error("case " .. i .. ": " .. err) end
    end
    -- 64-bit fields take decimal strings, exact beyond 2^53
    eq(hex(pb.encode(S2, {u64 = "18446744073709551615"})), "20ffffffffffffffffff01")
    -- a message without its required field is refused, not sent
    fails("missing required field 'wire2.Defaults.id'", pb.encode("wire2.Defaults", {}))
    raises("table expected", pb.encode, S2, "x")
  )lua"),
            "");
}

TEST_F(PbTest, UnknownTableFieldsAreIgnoredAndUnknownWireFieldsSkipped) {
  // The tag is the field number times 8 plus the wire type, so \35 and \36 start and end a group
  // for field 4. The \8\1 inside would set x to 1 if the group were not skipped as a unit, but x
  // must stay 4. y reads 0 because the default option fills proto3 scalars. In the last case \10
  // is field 1 as length-delimited data, while x is a varint, and this mismatch raises.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    eq(pb.encode("wire3.Point", {x = 1, nope = {1, 2}, [5] = true}), pb.encode("wire3.Point", {x = 1}))
    -- a Scalars message read as a Point: field 1 is shared, every other field is skipped
    local bytes = pb.encode("wire2.Scalars", {i32 = 4, f64 = 1, fl = 1, s = "abc", b = true})
    local group = "\35" .. "\8\1" .. "\36"   -- field 4 as a group holding a varint
    local t = assert(pb.decode("wire3.Point", bytes .. group))
    deepeq(t, {x = 4, y = 0})
    -- a declared field on the wire with a type other than its own is an error
    raises("type mismatch for field 'x'", pb.decode, "wire3.Point", "\10\1a" .. "\16\3")
  )lua"),
            "");
}

// Each input breaks one rule. Tag \0 has field number 0, \15 has wire type 7, \12 ends a group
// that was never opened, and \43 opens one that never ends. Eleven 255 bytes exceed the ten a
// varint may take. The id 300 is encoded as the bytes 172 and 2, so dropping the last byte of the
// good message leaves a varint whose continuation bit promises more. \114 is field 14 with a
// one-byte string that is not UTF-8.
TEST_F(PbTest, BadBytesReturnErrorsWithoutCrashing) {
  // nested() builds from the inside out: each step wraps the bytes so far in tag \18, field 2 as
  // length-delimited, and their length. It needs no deep Lua tables. Depth 90 stays under the cap
  // of 100 and 300 exceeds it. The same cap ends encoding of the self-containing table, which
  // would otherwise recurse without end.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local N = "wire3.Nested"
    local good = assert(pb.encode(N, {inner = {deep = {tag = "abcdef"}, list = {{tag = "x"}}},
                                      inners = {{}}, id = 300}))
    fails("truncated data", pb.decode(N, good:sub(1, 5)))
    fails("malformed varint", pb.decode(N, good:sub(1, -2)))
    fails("malformed", pb.decode(N, "\255\255\255\255\255\255\255\255\255\255\255"))
    fails("invalid field number", pb.decode(N, "\0"))
    fails("invalid wire type", pb.decode(N, "\15"))
    fails("unexpected end of group", pb.decode(N, "\12"))
    fails("unterminated group", pb.decode(N, "\43\8\1"))
    fails("invalid UTF-8", pb.decode("wire3.Scalars", "\114\1\255"))
    fails("missing required field 'wire2.Defaults.id'", pb.decode("wire2.Defaults", ""))
    fails("cannot decode 'wire3.Nested'", pb.decode(N, "\10\5\10"))
    raises("string expected", pb.decode, N, {})
    -- every prefix either decodes or fails cleanly
    for i = 0, #good - 1 do
      local t, msg = pb.decode(N, good:sub(1, i))
      assert(t or msg, "prefix " .. i)
    end

    -- nesting within the cap decodes, beyond it fails; a table cycle is refused on encode
    local function nested(depth)
      local s = ""
      for _ = 1, depth do s = "\18" .. varint(#s) .. s end
      return s
    end
    assert(pb.decode("wire2.Tree", nested(90)))
    fails("nesting deeper than 100", pb.decode("wire2.Tree", nested(300)))
    local loop = {}
    loop.children = {loop}
    fails("nesting deeper than 100", pb.encode("wire2.Tree", loop))
  )lua"),
            "");
}

TEST_F(PbTest, RandomGarbageNeverCrashesTheDecoder) {
  // The seed is fixed, and the standard defines the generator's output exactly, so a failing round
  // number leads to the same data on each run.
  std::mt19937 rng(20);
  std::string corpus;
  // Starting from valid encodings, with maps, nested messages and a group, lets small edits reach
  // deep into the decoder. Purely random bytes would mostly be rejected at the first tag.
  ASSERT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    SEED = pb.encode("wire3.Maps", {counts = {a = 1}, points = {[1] = {x = 2}}, names = {k = "v"}})
      .. pb.encode("wire2.Tree", {name = "r", children = {{name = "c"}}, extra = {weight = 1}})
  )lua"),
            "");
  lua_getglobal(L_, "SEED");
  std::string seed = lua_tostring(L_, -1);
  lua_pop(L_, 1);
  for (int round = 0; round < 3000; ++round) {
    std::string data = seed;
    // Between one and four edits, so that much of the valid structure remains around the damage.
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // `data` must not be empty here, because the size is the divisor. The seed starts out
      // non-empty and the check at the end of each edit keeps it so.
      size_t at = rng() % data.size();
      switch (rng() % 3) {
        case 0:
          data[at] = static_cast<char>(rng());
          break;
        case 1:
          // Removes one to three bytes. erase() stops at the end of the string, so a count that
          // reaches past it is fine.
          data.erase(at, 1 + rng() % 3);
          break;
        default:
          data.insert(at, 1, static_cast<char>(rng()));
          break;
      }
      // Puts back one byte after an erase has removed everything, so the next edit has a valid
      // index and the decoder gets some input.
      if (data.empty()) data = "\x08";
    }
    SetBytes("DATA", data);
    // The same bytes are read as four message types, so a field number meets different declared
    // types. pcall is needed because a wire type that differs from the declared one raises, while
    // other malformed input comes back as nil and a message.
    ASSERT_EQ(Run(R"lua(
      for _, T in ipairs({"wire3.Maps", "wire2.Tree", "wire3.Scalars", "wire2.Lists"}) do
        local ok, t, msg = pcall(pb.decode, T, DATA)
        assert(not ok and t:find("type mismatch", 1, true) or t or type(msg) == "string")
      end
    )lua"),
              "")
        << "round " << round;
    // Every tenth round, 300 of the 3000, also feeds the bytes to the schema loader. On success
    // its second result is the number of bytes read, and on failure its third is the bad position,
    // so the expression picks the number in either case.
    if (round % 10 == 0) {
      ASSERT_EQ(Run("local ok, a, b = pb.load(DATA); assert(type(ok and a or b) == 'number')"), "");
    }
  }
}

TEST_F(PbTest, DecodeFillsAGivenTableAndMergesRepeatedMessages) {
  // Defaults are not written into a table the caller supplies: y stays 9, though a new table would
  // get 0. Joining two encodings is how the wire format expresses a merge, so the script
  // concatenates them to repeat fields. The final \42\1\6 is field 5 in packed form with one byte,
  // and 6 in zigzag coding is 3, so a packed run must extend the list made by the earlier ones.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local target = {keep = 1, x = 9, y = 9}
    local got = pb.decode("wire3.Point", pb.encode("wire3.Point", {x = 5}), target)
    assert(got == target)
    eq(target.keep, 1); eq(target.x, 5); eq(target.y, 9, "what the wire does not carry stays")
    -- a message field seen twice on the wire merges; the last oneof member wins
    local C = "wire3.Choice"
    local twice = pb.encode(C, {point = {x = 1}}) .. pb.encode(C, {point = {y = 2}})
    deepeq(pb.decode(C, twice).point, {x = 1, y = 2})
    local t = pb.decode(C, pb.encode(C, {text = "a"}) .. pb.encode(C, {number = 3}))
    eq(t.text, nil); eq(t.number, 3); eq(t.pick, "number", "the oneof names its member")
    -- repeated fields append across the wire, packed or not
    local L = "wire3.Lists"
    local s32 = pb.decode(L, pb.encode(L, {s32 = {1}}) .. pb.encode(L, {s32 = {2}}) .. "\42\1\6").s32
    deepeq(s32, {1, 2, 3})
  )lua"),
            "");
}

TEST_F(PbTest, DevelopmentWarningsNameUnknownKeysButNotTheOneofNameADecodeGives) {
  // The capture has to exist before the script runs, since the warnings are later read back from
  // its sink.
  engine::ScopedLogCapture log;
  // This switch is global, not tied to the Lua state, so closing the state does not undo it.
  engine::Log::SetDevelopmentWarnings(true);
  std::string result = Run(R"lua(
    assert(pb.load(WIRE))
    local C = "wire3.Choice"
    local t = pb.decode(C, pb.encode(C, {text = "a"}))
    eq(t.pick, "text")
    eq(pb.encode(C, t), pb.encode(C, {text = "a"}))
    pb.encode(C, {txt = "a"})
  )lua");
  // Turned off before anything is checked, because the ASSERT below can leave the function early
  // and the setting would then stay on for later tests.
  engine::Log::SetDevelopmentWarnings(false);
  EXPECT_EQ(result, "");
  std::vector<std::string> warnings;
  // Entries of other levels are left out, so unrelated log output does not upset the count.
  for (const auto& e : log.sink().Entries())
    if (e.level == engine::LogLevel::Warning) warnings.push_back(e.message);
  // Exactly one warning is expected: the misspelled txt causes it, while the `pick` key that
  // decode added to the table must not. ASSERT is needed because the next line reads warnings[0].
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("has no field 'txt' (did you mean 'text'?)"), std::string::npos)
      << warnings[0];
}

// ---- options ----

TEST_F(PbTest, OptionsChangeHowValuesRead) {
  // Options stay set on the state, so each block switches back before the next one. The default of
  // `big` is -9007199254740993, which is -(2^53 + 1) and has no exact double: as a number it reads
  // as -9007199254740992, and only int64_as_string shows the true value. 2^53 itself is exact and
  // stays a number even then. Decoding an empty Choice gives only `after`, because oneof members
  // and optional fields have presence. In "0800", 08 is the tag of field 1 and 00 its value.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local D = "wire2.Defaults"
    local one = pb.encode(D, {id = 1})
    -- auto: proto2 only where a default is declared, proto3 scalars always
    deepeq(pb.decode(D, one), {id = 1, name = "anon", hp = 100, level = "MID", speed = 1.5,
                               alive = true, big = -9007199254740992})
    deepeq(pb.decode("wire3.Choice", ""), {after = 0})
    pb.option("use_default_values")
    deepeq(pb.decode(D, one), {id = 1, name = "anon", hp = 100, level = "MID", speed = 1.5,
                               alive = true, big = -9007199254740992, plain = 0, list = {}})
    pb.option("no_default_values")
    deepeq(pb.decode(D, one), {id = 1})
    pb.option("auto_default_values")

    pb.option("enum_as_value")
    eq(pb.decode(D, one).level, 2)
    eq(pb.decode("wire3.Scalars", pb.encode("wire3.Scalars", {mood = "SAD"})).mood, 2)
    pb.option("enum_as_name")
    eq(pb.decode(D, one).level, "MID")

    pb.option("int64_as_string")
    eq(pb.decode(D, one).big, "#-9007199254740993")
    local S = "wire2.Scalars"
    eq(pb.decode(S, pb.encode(S, {i64 = 2^53})).i64, 2^53, "exact values stay numbers")
    pb.option("int64_as_number")
    eq(pb.decode(S, pb.encode(S, {i64 = "9007199254740993"})).i64, 2^53)

    pb.option("encode_default_values")
    eq(hex(pb.encode("wire3.Point", {x = 0})), "0800")
    pb.option("no_encode_default_values")
    eq(pb.encode("wire3.Point", {x = 0}), "")
    raises("unknown option 'enum_as_names'", pb.option, "enum_as_names")
  )lua"),
            "");
}

// Ordinary rounding would turn 2^63 - 1 into 2^63, which no longer fits the field, so a decoded
// table could not be encoded again. The decoder must instead give the largest double below the
// limit. Doubles are 1024 apart just under 2^63 and 2048 apart just under 2^64, hence the expected
// 2^63 - 1024 and 2^64 - 2048. The lower limit -2^63 is a power of two and comes back exactly.
TEST_F(PbTest, Int64AsNumberRoundsTheLargestValuesDownSoTheyStillEncode) {
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local S = "wire2.Scalars"
    pb.option("int64_as_number")
    local v = pb.decode(S, pb.encode(S, {i64 = "9223372036854775807", u64 = "18446744073709551615",
                                         f64 = "18446744073709551615", sf64 = "9223372036854775807"}))
    eq(v.i64, 2^63 - 1024)
    eq(v.sf64, 2^63 - 1024)
    eq(v.u64, 2^64 - 2048)
    eq(v.f64, 2^64 - 2048)
    local again = pb.decode(S, assert(pb.encode(S, v)))
    eq(again.u64, 2^64 - 2048)
    eq(again.i64, 2^63 - 1024)
    eq(pb.decode(S, pb.encode(S, {i64 = "-9223372036854775808"})).i64, -2^63)
  )lua"),
            "");
}

// ---- hooks ----

TEST_F(PbTest, HooksReplaceMessagesOnDecodeAndEncode) {
  // pb.hook with one argument only asks for the hook, while an explicit nil removes it and returns
  // the old one. `seen` reaches 3 from a message field, a top-level message and a map value. The
  // encode hook that itself encodes and decodes checks that a nested call leaves the half-written
  // outer message intact: x must become 1 * 100. Clearing types from inside a hook is refused,
  // since the running decode still relies on them, and the last decode shows that the types
  // survived.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local P, C = "wire3.Point", "wire3.Choice"
    local bytes = pb.encode(C, {point = {x = 1, y = 2}})
    eq(pb.hook(P), nil, "off unless set")
    local seen = 0
    local function toPair(t) seen = seen + 1; return {t.x, t.y} end
    eq(pb.hook(P, toPair), nil)
    eq(pb.hook(".wire3.Point"), toPair)
    deepeq(pb.decode(C, bytes).point, {1, 2})
    deepeq(pb.decode(P, pb.encode(P, {x = 3})), {3, 0}, "the top message too")
    -- map values and repeated elements pass through the hook as well
    deepeq(pb.decode("wire3.Maps", pb.encode("wire3.Maps", {points = {[7] = {y = 1}}})).points,
           {[7] = {0, 1}})
    eq(seen, 3)
    eq(pb.hook(P, nil), toPair, "clearing returns the old hook")
    deepeq(pb.decode(C, bytes).point, {x = 1, y = 2})
    -- a hook that returns nothing keeps the message it was given
    pb.hook(P, function(t) t.tagged = true end)
    eq(pb.decode(C, bytes).point.tagged, true)
    pb.hook(P, nil)

    pb.encode_hook(P, function(pair) return {x = pair[1], y = pair[2]} end)
    eq(pb.encode(C, {point = {1, 2}}), bytes)
    -- a hook may code other messages while the outer one is being written
    pb.encode_hook(P, function(pair)
      local inner = pb.decode("wire3.Scalars", pb.encode("wire3.Scalars", {i32 = pair[1] * 100}))
      return {x = inner.i32, y = pair[2]}
    end)
    local viaHook = pb.encode(C, {point = {1, 2}})
    pb.encode_hook(P, nil)
    eq(viaHook, pb.encode(C, {point = {x = 100, y = 2}}))
    pb.encode_hook(P, function() return 5 end)
    raises("table expected for 'wire3.Point', got number", pb.encode, C, {point = {}})
    pb.encode_hook(P, nil)

    pb.hook(P, function() error("boom") end)
    raises("boom", pb.decode, C, bytes)
    pb.hook(P, function() pb.clear() end)
    raises("types cannot change", pb.decode, C, bytes)
    pb.hook(P, nil)
    eq(pb.decode(C, bytes).point.x, 1, "nothing was cleared")
    raises("unknown type 'wire3.Nope'", pb.hook, "wire3.Nope", print)
    raises("function expected", pb.hook, P, 1)
  )lua"),
            "");
}

// ---- introspection ----

TEST_F(PbTest, TypesFieldsEnumsAndDefaultsDescribeTheSchema) {
  // A field is described by name, number, type, default, label, and for a oneof member its name
  // and zero-based index. A field without a default has nil in the fourth place, so the position
  // of the later values is kept. Enum numbers map back to the first declared name: GLAD is 1, but
  // 1 reads as HAPPY. pb.defaults lists only declared defaults, so it is empty for the proto3
  // message although decoding fills in zeros.
  EXPECT_EQ(Run(R"lua(
    assert(pb.load(WIRE))
    local kinds = {}
    for name, basename, kind in pb.types() do kinds[name] = basename .. ":" .. kind end
    eq(kinds[".wire2.Level"], "Level:enum")
    eq(kinds[".wire2.Tree"], "Tree:message")
    eq(kinds[".wire2.Tree.Extra"], "Extra:message")
    eq(kinds[".wire3.Maps.CountsEntry"], "CountsEntry:map")
    eq(kinds[".wire3.Nested.Inner.Deep"], "Deep:message")
    deepeq({pb.type("wire3.Point")}, {".wire3.Point", "Point", "message"})
    deepeq({pb.type(".wire3.Mood")}, {".wire3.Mood", "Mood", "enum"})
    eq(pb.type("wire3.Nope"), nil)

    local fields = collect(pb.fields("wire2.Defaults"))
    eq(#fields, 9)
    deepeq(fields[1], {"id", 1, "int32", nil, "required"})
    deepeq(fields[2], {"name", 2, "string", "anon", "optional"})
    deepeq(fields[4], {"level", 4, ".wire2.Level", "MID", "optional"})
    deepeq(fields[9], {"list", 9, "int32", nil, "repeated"})
    deepeq({pb.field("wire3.Lists", "i32")}, {"i32", 1, "int32", nil, "repeated"})
    deepeq({pb.field("wire3.Lists", 5)}, {"s32", 5, "sint32", nil, "repeated"})
    deepeq({pb.field("wire3.Choice", "point")},
           {"point", 3, ".wire3.Point", nil, "optional", "pick", 0})
    eq(select(7, pb.field("wire3.Choice", "maybe")), nil, "proto3 optional is not a oneof")
    eq(select(3, pb.field("wire3.Maps", "counts")), ".wire3.Maps.CountsEntry")
    eq(pb.field("wire3.Lists", "nope"), nil)
    eq(pb.field("wire3.Lists", 99), nil)
    raises("unknown type", pb.fields, "wire3.Nope")

    eq(pb.enum("wire3.Mood", "GLAD"), 1)
    eq(pb.enum(".wire3.Mood", 1), "HAPPY")
    eq(pb.enum("wire3.Mood", 5), nil)
    eq(pb.enum("wire3.Mood", "NOPE"), nil)
    raises("unknown enum type", pb.enum, "wire3.Point", 1)

    deepeq(pb.defaults("wire2.Defaults"), {name = "anon", hp = 100, level = "MID",
           speed = 1.5, alive = true, big = -9007199254740992})
    deepeq(pb.defaults("wire3.Choice"), {})
    raises("unknown message type", pb.defaults, "wire3.Nope")
  )lua"),
            "");
}

// ---- helpers ----

TEST_F(PbTest, HexHelpersAndConvReinterpretIntegers) {
  // The 32-bit conversions keep the low 32 bits: 2^32 + 5 becomes 5, and 0xFFFFFFFF read as signed
  // is -1. The sint functions use zigzag, which maps 0, -1, 1, -2 to 0, 1, 2, 3, so -2^31 becomes
  // 2^32 - 1. The float and double ones exchange a number for its IEEE bit pattern, such as 1 for
  // 0x3f800000. The last check needs int64_as_string because its result, 2^64 - 1, has no exact
  // double.
  EXPECT_EQ(Run(R"lua(
    eq(pb.tohex("\0\1\171\255"), "00 01 AB FF")
    eq(pb.fromhex("0001ABff"), "\0\1\171\255")
    eq(pb.fromhex("08 96 01\n"), "\8\150\1")
    fails("odd number of hex digits", pb.fromhex("abc"))
    fails("invalid hex digit at position 2", pb.fromhex("0g"))

    local conv = require("pb.conv")
    eq(require("pb.conv"), conv)
    local cases = {
      {conv.encode_int32, -1, -1}, {conv.encode_int32, 0xFFFFFFFF, -1},
      {conv.encode_int32, 2^32 + 5, 5}, {conv.decode_int32, 2^31, -2^31},
      {conv.encode_uint32, -1, 4294967295}, {conv.decode_uint32, 2^32 + 5, 5},
      {conv.encode_sint32, -1, 1}, {conv.encode_sint32, 1, 2}, {conv.encode_sint32, -2^31, 2^32 - 1},
      {conv.decode_sint32, 3, -2}, {conv.decode_sint32, 2^32 - 1, -2^31},
      {conv.encode_sint64, -2^52, 2^53 - 1}, {conv.decode_sint64, 2^53 - 1, -2^52},
      {conv.encode_float, 1, 0x3f800000}, {conv.decode_float, 0xc0200000, -2.5},
      {conv.encode_double, 1, 0x3ff0000000000000}, {conv.decode_double, 0x4000000000000000, 2},
    }
    for i, c in ipairs(cases) do eq(c[1](c[2]), c[3], "case " .. i) end
    raises("integer expected", conv.encode_int32, "x")
    pb.option("int64_as_string")
    eq(conv.encode_sint64("-9223372036854775808"), "#18446744073709551615")
  )lua"),
            "");
}

// Both states are open at once, so types kept in process-wide storage would show up in b right
// after a loads them. a is then closed before b loads the same set, which also checks that b
// depends on nothing owned by a.
TEST(PbStateTest, EachStateHasItsOwnTypes) {
  lua_State* a = NewState();
  lua_State* b = NewState();
  EXPECT_EQ(RunLua(a, "assert(pb.load(WIRE)); assert(pb.encode('wire3.Point', {x = 1}))"), "");
  EXPECT_EQ(RunLua(b, "raises('unknown message type', pb.encode, 'wire3.Point', {x = 1})"), "");
  lua_close(a);
  EXPECT_EQ(RunLua(b, "assert(pb.load(WIRE)); eq(pb.type('wire3.Point'), '.wire3.Point')"), "");
  lua_close(b);
}

}  // namespace
