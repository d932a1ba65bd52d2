// The native Lua modules, opened the way the host opens them (push the opener, call it) into a
// bare state, and exercised from Lua.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lua/modules/modules.h"
#include "tests/lua/lua_test_support.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

using lua::testing::kScriptAssertions;

// Binary mode keeps the bytes of the descriptor set unchanged. A file that can't be opened gives
// an empty string, not an error, so the failure shows up later in the tests that load FIXTURE.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The FileDescriptorProto entries (field 1, length-delimited) of a serialized FileDescriptorSet.
std::vector<std::string> SplitDescriptorSet(const std::string& set) {
  std::vector<std::string> files;
  size_t pos = 0;
  // The byte 0x0a is the tag for field 1 with wire type 2 (1 << 3 | 2). The loop ends at the first
  // other tag, so the entries must come first in the set.
  while (pos < set.size() && set[pos] == '\x0a') {
    ++pos;
    size_t len = 0;
    // Decodes a varint length, seven bits per byte with the lowest group first; a clear high bit
    // marks the last byte. For example, 0xac 0x02 gives 44 | 2 << 7 = 300.
    for (int shift = 0;; shift += 7) {
      // at() throws when the data ends inside a length, where operator[] would read past the
      // contents.
      auto byte = static_cast<unsigned char>(set.at(pos++));
      len |= static_cast<size_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) break;
    }
    // substr stops at the end of the string, so a length larger than what is left gives a shorter
    // last entry.
    files.push_back(set.substr(pos, len));
    pos += len;
  }
  return files;
}

// Calls the opener for its side effects, such as setting globals, and drops its one result so that
// the stack is as before. The call is unprotected: an error in an opener goes to the panic
// function and does not come back here.
void Open(lua_State* L, lua_CFunction opener) {
  lua_pushcfunction(L, opener);
  lua_call(L, 0, 1);
  lua_pop(L, 1);
}

// Stores the opener without calling it; require(name) finds it in package.preload and runs it on
// first use. lua_setfield pops the function, so the two values popped at the end are preload and
// package.
void Preload(lua_State* L, const char* name, lua_CFunction opener) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, opener);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

// Opens every module in the host's order and publishes the fixture descriptor set as FIXTURE and
// its files (common, player, bag) as FILES.
lua_State* NewHostState() {
  // The caller owns the returned state and must close it with lua_close.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // These are called at once because the scripts use pb, struct, lpeg and bit as globals, without
  // a require.
  for (lua_CFunction opener : {luaopen_pb, luaopen_protobuf_c, luaopen_struct, luaopen_lpeg_guarded,
                               luaopen_bit, luaopen_socket_core})
    Open(L, opener);
  Preload(L, "socket.core", luaopen_socket_core);
  Preload(L, "mime.core", luaopen_mime_core);
  // This registry table is package.loaded in Lua 5.1. The results of the cjson openers are stored
  // in it directly, so require returns them without a search. The table stays on the stack below
  // each result, which is why both lua_setfield calls use index -2.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushcfunction(L, luaopen_cjson);
  lua_call(L, 0, 1);
  lua_setfield(L, -2, "cjson");
  lua_pushcfunction(L, luaopen_cjson_safe);
  lua_call(L, 0, 1);
  lua_setfield(L, -2, "cjson.safe");
  lua_settop(L, 0);

  std::string set = ReadFile(APPHOST_SOURCE_DIR "/tests/lua/fixtures/modules/fixture.pb");
  lua_pushlstring(L, set.data(), set.size());
  lua_setglobal(L, "FIXTURE");
  lua_newtable(L);
  // Names are paired with files by position, so this order must match the order of the files in
  // fixture.pb. If the fixture is regenerated in another order, FILES.bag would hold the wrong
  // descriptor.
  const char* names[] = {"common", "player", "bag"};
  std::vector<std::string> files = SplitDescriptorSet(set);
  // Bounded by both the files found and the three names, so a shorter set leaves some FILES
  // entries nil and a longer one can't index past names.
  for (size_t i = 0; i < files.size() && i < 3; ++i) {
    lua_pushlstring(L, files[i].data(), files[i].size());
    lua_setfield(L, -2, names[i]);
  }
  lua_setglobal(L, "FILES");
  // Defines eq, hex, fails, raises and varint as globals, which the scripts below depend on.
  luaL_dostring(L, kScriptAssertions);
  return L;
}

using lua::testing::RunLua;

// Each test gets a new state and closes it afterwards, so types loaded, globals set and
// package.path changes don't carry over to the next.
class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override { L_ = NewHostState(); }
  void TearDown() override { lua_close(L_); }
  // An empty result means success. Tests compare it with "", so a failed script assertion appears
  // in the test output with its message and Lua traceback.
  std::string Run(const std::string& code) { return RunLua(L_, code); }
  lua_State* L_ = nullptr;
};

// ---- struct ----

struct PackCase {
  // May hold several options; spaces between them are ignored, and an endianness mark stays in
  // force for the options after it until another one appears.
  const char* format;
  const char* values;  // Lua expression list
  const char* bytes;   // expected, as hex
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a parameter by its format
// instead of dumping the bytes of the struct.
void PrintTo(const PackCase& c, std::ostream* os) {
  *os << '"' << c.format << '"';
}

class StructPackTest : public ModulesTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(StructPackTest, PacksToExactBytesAndUnpacksBack) {
  const PackCase& c = GetParam();
  // The format and the hex are pasted between single quotes, so neither may contain one. The
  // values go into a table constructor as Lua source, so they may be expressions such as 2^53 or
  // quoted strings. For "<h >H" with -2 and 0xabcd, the bytes are fe ff ab cd, and unpack gives
  // the two values and then 5, the position after the four bytes.
  std::string code = std::string("local fmt, want = '") + c.format + "', '" + c.bytes + "'\n" +
                     "local values = {" + c.values + "}\n" + R"lua(
    local s = struct.pack(fmt, unpack(values))
    eq(hex(s), want, "packed bytes")
    eq(struct.size(fmt), #s, "size")
    local got = {struct.unpack(fmt, s)}
    eq(#got, #values + 1, "result count")
    for i, v in ipairs(values) do eq(got[i], v, "value " .. i) end
    eq(got[#got], #s + 1, "next position")
  )lua";
  EXPECT_EQ(Run(code), "");
}

// With "!n", padding is added before an item up to its size, but no further than n. In "<!4 b i4"
// the integer moves from offset 1 to 4, for 8 bytes in all; "<!2 b i4" pads to offset 2, for 6.
// The 8-byte results for "l" and "L" assume a 64-bit long. 2^53 and 2^63 are powers of two, so
// they are exact as Lua numbers.
INSTANTIATE_TEST_SUITE_P(
    Formats, StructPackTest,
    ::testing::Values(
        PackCase{"<i4", "1", "01000000"}, PackCase{">i4", "1", "00000001"},
        PackCase{"=i4", "-2", "feffffff"},  // native is little on this host
        PackCase{"<h >H", "-2, 0xabcd", "feffabcd"}, PackCase{"b B", "-1, 255", "ffff"},
        PackCase{"<i3", "-2", "feffff"}, PackCase{">I2 I1", "258, 7", "010207"},
        PackCase{"<l", "-1", "ffffffffffffffff"}, PackCase{">L", "2^53", "0020000000000000"},
        PackCase{"<I8", "2^63", "0000000000000080"},
        PackCase{">f <d", "1.5, -2", "3fc0000000000000000000c0"},
        PackCase{"<b i4", "1, 2", "0102000000"},  // no alignment by default
        PackCase{"<!4 b i4", "1, 2", "0100000002000000"},
        PackCase{"<!2 b i4", "1, 2", "010002000000"},
        PackCase{"<! b d", "1, 0.5", "0100000000000000000000000000e03f"},
        PackCase{"<!8 b h b i4", "1, 2, 3, 4", "010002000300000004000000"},
        PackCase{"<b x h", "1, 2", "01000200"}, PackCase{"c3 c1", "'abc', 'z'", "6162637a"}));

TEST_F(ModulesTest, StructVariableLengthStringsAndOffsets) {
  // In the c0 case, B reads 3 and c0 uses it up as a length, so the results are just "abc" and
  // position 1 + 3 + 1 = 5. In buf, the padding puts 10 at position 5 and 11 at position 9, for 12
  // bytes. Reading at #buf - 3 = 9 therefore takes the last integer and returns 13. Starting at 4
  // in "abc", one past the end, is allowed, and an empty format then returns just the position.
  EXPECT_EQ(Run(R"lua(
    local s = struct.pack("s s", "hi", "")
    eq(hex(s), "686900" .. "00")
    local a, b, nxt = struct.unpack("s s", s)
    eq(a, "hi"); eq(b, ""); eq(nxt, 5)
    -- c0: pack takes the whole string; unpack takes the length just read and replaces it
    local p = struct.pack("B c0", 3, "abc")
    eq(hex(p), "03616263")
    local str, pos = struct.unpack("B c0", p .. "tail")
    eq(str, "abc"); eq(pos, 5)
    -- init is a 1-based offset and alignment counts from the start of the data
    local buf = struct.pack("<!4 b i4 i4", 9, 10, 11)
    local v, n2 = struct.unpack("<!4 i4", buf, 5)
    eq(v, 10); eq(n2, 9)
    eq(select(2, struct.unpack("i4", buf, #buf - 3)), #buf + 1)
    eq(select("#", struct.unpack("", "abc", 4)), 1)
  )lua"),
            "");
}

TEST_F(ModulesTest, StructBadFormatsAndShortDataRaise) {
  // Several cases sit just past a limit. 2^64 is one more than I8 can hold, and offset 5 in "abc"
  // is one beyond the last accepted start. "<!4 b i4" needs 8 bytes after padding, so 5 are too
  // few. For c0, the value before it must be a number: the string "5" is refused even though it
  // looks like one. A double used as a length must be a whole, non-negative number in range, so
  // 1.5, -1, NaN and 2.9e48 are refused.
  EXPECT_EQ(Run(R"lua(
    raises("invalid format option 'y'", struct.pack, "y", 1)
    raises("out of limits", struct.pack, "i9", 1)
    raises("out of limits", struct.pack, "i0", 1)
    raises("not a power of 2", struct.pack, "!3 i4", 1)
    raises("number expected", struct.pack, "i4", "abc")
    raises("number expected", struct.pack, "i4 i4", 1)
    raises("integer value out of range", struct.pack, "I8", 2^64)
    raises("integer value out of range", struct.pack, "i4", 0/0)
    raises("string expected", struct.pack, "s", {})
    raises("string contains zeros", struct.pack, "s", "a\0b")
    raises("string too short", struct.pack, "c5", "abc")
    raises("data string too short", struct.unpack, "i4", "abc")
    raises("data string too short", struct.unpack, "<!4 b i4", "\1\0\0\0\2")
    raises("data string too short", struct.unpack, "B c0", "\5ab")
    raises("unfinished string", struct.unpack, "s", "abc")
    raises("needs a previous size", struct.unpack, "c0", "abc")
    raises("needs a previous size", struct.unpack, "c1 c0", "5abcde")
    raises("bad size for 'c0'", struct.unpack, "d c0", struct.pack("d", 2.9e48) .. "abc")
    raises("bad size for 'c0'", struct.unpack, "d c0", struct.pack("d", 1.5) .. "abc")
    raises("bad size for 'c0'", struct.unpack, "d c0", struct.pack("d", -1) .. "abc")
    raises("bad size for 'c0'", struct.unpack, "d c0", struct.pack("d", 0/0) .. "abc")
    raises("offset out of range", struct.unpack, "b", "abc", 5)
    raises("offset out of range", struct.unpack, "b", "abc", 0)
    raises("variable size", struct.size, "i4 s")
    raises("variable size", struct.size, "c0")
    raises("too large", struct.size, "c99999999999")
  )lua"),
            "");
}

// ---- packaged modules ----

TEST_F(ModulesTest, PackagedModulesOpenAndWork) {
  // The same bad JSON is given to both cjson variants: the plain one raises, while cjson.safe
  // returns nil and a message, which is why one is checked with raises and the other with fails.
  // In the lpeg match, "ab" repeats three times and the capture takes the digits left over. The
  // last lines check that the openers called directly also registered in package.loaded, with
  // require returning the very table held by the global.
  EXPECT_EQ(Run(R"lua(
    local cjson = require("cjson")
    local t = cjson.decode(cjson.encode({a = {1, 2, 3}, b = "x"}))
    eq(t.a[3], 3); eq(t.b, "x")
    raises("Expected", cjson.decode, "{bad")
    local safe = require("cjson.safe")
    local v, msg = safe.decode("{bad")
    fails("Expected", v, msg)
    eq(safe.decode("[1]")[1], 1)

    eq(lpeg.match(lpeg.P("ab")^1 * lpeg.C(lpeg.R("09")^1), "ababab123"), "123")
    eq(lpeg.match(lpeg.P("ab"), "x"), nil)
    eq(bit.band(0xff, 0x0f), 15); eq(bit.lshift(1, 4), 16); eq(bit.tohex(255, 2), "ff")

    local core = require("socket.core")
    eq(type(core.gettime()), "number")
    local mime = require("mime.core")
    eq(mime.b64("hello"), "aGVsbG8=")
    eq(mime.unb64("aGVsbG8="), "hello")

    -- the openers registered their names the 5.1 way
    eq(require("pb"), pb); eq(require("struct"), struct)
    eq(require("protobuf.c"), protobuf.c)
  )lua"),
            "");
}

// The packaged lpeg ends the process on these (an assertion, an endless loop or a C stack
// overflow inside lpeg); the host's guards give the same matches or Lua errors.
TEST_F(ModulesTest, LpegPatternsThatEndThePackagedLibraryRaiseOrMatch) {
  // Predicates consume no input, so a rule such as -G * V"a" comes back to itself at the same
  // position and would never end. Grammars are given as tables to P, the * operator, match and Ct
  // because each turns a table into a pattern, and the check has to hold on every one of these
  // routes. The * case is wrapped in a function so that the error occurs inside pcall. In the
  // accepted grammar on "yyy", P"y" consumes a character before each V"a", so it ends at position
  // 4.
  EXPECT_EQ(Run(R"lua(
    local P, V, C = lpeg.P, lpeg.V, lpeg.C
    -- An and predicate over a match-time capture giving values: matches, gives no captures.
    local cmt = lpeg.Cmt(P(true), function(s, i) return i, 1 end)
    eq(lpeg.match(#cmt, ""), 1)
    eq(lpeg.match(#cmt * C"a", "a"), "a")
    eq(lpeg.match(#(cmt * "b"), "a"), nil)
    eq(select("#", lpeg.match(#cmt, "")), 1)
    -- ... and over a rule reference that reaches one.
    eq(lpeg.match(P{"s", s = #V"v" * C(1), v = cmt * "x"}, "x"), "x")
    eq(lpeg.match(P{"s", s = #V"v" * C(1), v = cmt * "x"}, "y"), nil)
    -- A look-behind over a rule reference outside a grammar.
    raises("pattern has a rule reference outside a grammar", lpeg.B, P(true) - V"c")
    eq(lpeg.match(lpeg.B"a" * "b", "ab", 2), 3)
    -- Left recursion through a predicate over a nested grammar, however the grammar is made.
    local G = P{"b", b = P"x"}
    raises("rule 'a' may be left recursive", P, {"a", a = (P(true) - V"a") - G})
    raises("rule 'a' may be left recursive", P, {"c", c = V"a"^0, a = -G * V"a"})
    raises("rule 'a' may be left recursive", function() return P"x" * {"a", a = -G * V"a"} end)
    raises("rule 'a' may be left recursive", lpeg.match, {"a", a = #G^0 * V"a"}, "")
    raises("rule 'r' may be left recursive", lpeg.Ct, {"r", r = -G * V"r"})
    -- Grammars lpeg takes work as before, nested grammars in predicates included.
    eq(lpeg.match(P{"a", a = -G * P"y" * (V"a" + P(true))}, "yyy"), 4)
    eq(lpeg.match(P{"l", l = "(" * V"l"^0 * ")"}, "(())"), 5)
    eq(lpeg.match(P{[1] = P"a" * (V(1) + P(true))}, "aaa"), 4)
    eq(lpeg.match(#P"ab" * C(P"a"), "ab"), "a")
    -- lpeg's own refusals keep their messages.
    raises("rule 'a' may be left recursive", P, {"a", a = V"a" * "x"})
    raises("rule 'b' undefined in given grammar", P, {"a", a = V"b"})
    raises("grammar has no initial rule", P, {})
  )lua"),
            "");
}

TEST_F(ModulesTest, SocketCoreTalksOverLoopback) {
  // Port 0 lets the system choose a free port, which getsockname then reports, so parallel runs
  // don't collide. One thread can play both sides because the kernel completes the connection into
  // the listen queue before accept is called. The two-second timeouts turn a lost connection into
  // a failure instead of a hang. receive("*l") returns the line without its newline.
  EXPECT_EQ(Run(R"lua(
    local core = require("socket.core")
    local server = assert(core.tcp())
    assert(server:bind("127.0.0.1", 0)); assert(server:listen(1))
    server:settimeout(2)
    local _, port = server:getsockname()
    local client = assert(core.tcp())
    client:settimeout(2)
    assert(client:connect("127.0.0.1", port))
    local conn = assert(server:accept())
    conn:settimeout(2)
    assert(client:send("ping\n"))
    eq(conn:receive("*l"), "ping")
    client:close(); conn:close(); server:close()
  )lua"),
            "");
}

TEST_F(ModulesTest, LuaHalfOfSocketLoadsFromSystemPath) {
  // The path must end in a slash because "?.lua" is appended directly to it. Putting it at the
  // front of package.path makes these copies win over others. The Lua halves of socket and mime
  // require socket.core and mime.core, which the host state has preloaded. The parentheses around
  // ltn12.sink.table(out) keep just its first result, so chain gets a filter and one sink.
  std::string dir = lua::modules::SystemLuaPath();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(Run("package.path = '" + dir + "?.lua;' .. package.path\n" + R"lua(
    local socket = require("socket")
    eq(type(socket.gettime()), "number")
    local server = assert(socket.bind("127.0.0.1", 0))
    server:close()
    local mime = require("mime")
    local ltn12 = require("ltn12")
    local out = {}
    ltn12.pump.all(ltn12.source.string("hello"), ltn12.sink.chain(mime.encode("base64"),
                   (ltn12.sink.table(out))))
    eq(table.concat(out), "aGVsbG8=")
  )lua"),
            "");
}

// ---- pb ----

TEST_F(ModulesTest, PbLoadValidatesDescriptors) {
  // "\10" .. varint(#f) .. f rebuilds the entry that SplitDescriptorSet took apart, so a single
  // file can be loaded as a set. A length of 300 becomes the bytes 172 and 2. pb.clear between the
  // phases matters: without it, types from an earlier load would let the later checks pass.
  // pb.type takes names with or without the leading dot, returns them with it, and gives the kind
  // as its third result.
  EXPECT_EQ(Run(R"lua(
    -- pb.load gives false, message, position on a bad set
    function loadfails(part, ok, message, position)
      eq(ok, false); eq(type(position), "number")
      fails(part, nil, message)
    end
    loadfails("empty data", pb.load(""))
    loadfails("invalid wire type at byte 0", pb.load("\255garbage"))
    -- a file whose import is not loaded yet loads; its types resolve once the import is there
    assert(pb.load("\10" .. varint(#FILES.bag) .. FILES.bag))
    raises("is not loaded", pb.encode, "fixture.p3.Bag", {points = {{x = 1}}})
    assert(pb.load(FIXTURE))
    assert(pb.encode("fixture.p3.Bag", {points = {{x = 1}}}))
    pb.clear()

    -- a set in any order; a lone FileDescriptorProto
    local reversed = ""
    for _, f in ipairs({FILES.bag, FILES.player, FILES.common}) do
      reversed = reversed .. "\10" .. varint(#f) .. f
    end
    assert(pb.load(reversed))
    eq(pb.type("fixture.p3.Bag"), ".fixture.p3.Bag")
    pb.clear()
    eq(pb.type("fixture.p3.Bag"), nil)
    assert(pb.load(FILES.common))
    local name, _, kind = pb.type(".fixture.Color")
    eq(name, ".fixture.Color"); eq(kind, "enum")
    eq(select(3, pb.type("fixture.Point")), "message")
    -- loading the same files again is harmless
    assert(pb.load(FIXTURE)); assert(pb.load(FIXTURE))
    eq(pb.decode("fixture.Point", pb.encode("fixture.Point", {x = 2})).x, 2)
  )lua"),
            "");
}

TEST_F(ModulesTest, ProtobufCDecodesEnumsAsNamesAndDefaultsThroughAMetatable) {
  // protobuf.c has its own pool, so the type is unknown until c.register and pb needs its own load
  // before it can read the same bytes. Enums may be encoded by name or number but decode to names:
  // history goes in as 2 and comes back as "MAGE". rawget bypasses the metatable to show that the
  // absent name field is not stored in the table.
  EXPECT_EQ(Run(R"lua(
    local c = require("protobuf.c")
    raises("unknown message type", c.encode, "fixture.p2.Player", {id = 1})  -- own pool
    assert(c.register(FIXTURE))
    local P = "fixture.p2.Player"
    local bytes = assert(c.encode(P, {id = 3, kind = "WARRIOR", history = {2}}))
    local t = assert(c.decode(P, bytes))
    eq(t.id, 3); eq(t.kind, "WARRIOR"); eq(t.history[1], "MAGE")
    eq(rawget(t, "name"), nil, "absent fields read through the metatable")
    fails("malformed", c.decode(P, "\255"))
    fails("empty data", c.register(""))
    -- the wire format is the same as pb's
    assert(pb.load(FIXTURE))
    eq(pb.decode(P, bytes).kind, "WARRIOR")
  )lua"),
            "");
}

// Both states are alive while only the first loads the fixture, so types held in a process-wide
// pool would make the encode in b succeed and the test fail. b then loads and looks up its types
// after a is closed, which shows that it doesn't rely on anything a owned. There is no fixture
// here, so the test closes both states itself.
TEST(ModulesStateTest, EachStateHasItsOwnTypes) {
  lua_State* a = NewHostState();
  lua_State* b = NewHostState();
  EXPECT_EQ(RunLua(a, "assert(pb.load(FIXTURE)); assert(pb.encode('fixture.Point', {x = 1}))"), "");
  EXPECT_EQ(RunLua(b, "raises('unknown message type', pb.encode, 'fixture.Point', {x = 1})"), "");
  lua_close(a);
  EXPECT_EQ(RunLua(b, "assert(pb.load(FIXTURE)); eq(pb.type('fixture.Point'), '.fixture.Point')"),
            "");
  lua_close(b);
}

}  // namespace
