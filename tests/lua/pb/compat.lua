-- Cases for pb and protobuf.c as scripts written for the widely used Lua libraries use them:
-- {name, function returning the results, the expected results (or {raises = "text"})}.
-- Faults first. `protoc(files, args[, stdin])` runs the reference compiler (see
-- pb_compat_test.cpp); every case runs in a fresh state.

local c = require "protobuf.c"

-- The descriptor set of `files` (name -> .proto text), imports included.
local function compile(files)
  local names = {}
  for name in pairs(files) do names[#names + 1] = name end
  table.sort(names)
  return protoc(files, "--include_imports --descriptor_set_out=/dev/stdout " .. table.concat(names, " "))
end

-- protoc's encoding of a message in text form, and its text form of bytes.
local function encode_text(files, file, type, text)
  return protoc(files, "--deterministic_output --encode=" .. type .. " " .. file, text)
end
local function decode_text(files, file, type, bytes)
  return (protoc(files, "--decode=" .. type .. " " .. file, bytes):gsub("%s+", " "):gsub(" $", ""))
end

local GAME = {["game.proto"] = [[
syntax = "proto3";
package game;
enum Color { RED = 0; GREEN = 1; BLUE = 2; }
message Item { string name = 1; int32 count = 2; }
message Hero {
  string name = 1;
  int32 hp = 2;
  Color color = 3;
  repeated Item bag = 4;
  map<string, int32> stats = 5;
  oneof body { int32 foo = 6; string bar = 7; }
  int64 gold = 8;
  Item weapon = 9;
  repeated int32 marks = 10;
}
]]}

local P2 = {["p2.proto"] = [[
syntax = "proto2";
package p2;
enum Kind { ONE = 1; TWO = 2; }
message M {
  optional int32 a = 1 [default = 7];
  optional Kind kind = 2;
  repeated Kind kinds = 3;
  optional string s = 4 [default = "hi"];
  optional bool flag = 5 [default = true];
  optional int32 plain = 6;
}
]]}

-- A descriptor set of one file holding message types r.M1 .. r.Mn, each with a field `next` of
-- the following type and the last pointing back at the first: a ring.
local function ring(n)
  local types = {}
  for i = 1, n do
    types[i] = {name = "M" .. i, field = {{name = "next", number = 1, label = "LABEL_OPTIONAL",
                type = "TYPE_MESSAGE", type_name = ".r.M" .. (i % n + 1)}}}
  end
  return c.encode("google.protobuf.FileDescriptorSet",
                  {file = {{name = "ring.proto", package = "r", message_type = types}}})
end

-- `depth` levels of field 1 holding the next level.
local function nested(depth)
  local s = ""
  for _ = 1, depth do s = "\10" .. varint(#s) .. s end
  return s
end

local function types()
  local names = {}
  for name in pb.types() do names[#names + 1] = name end
  table.sort(names)
  return names
end

return {
  -- ---- faults ----
  {"a set that is not well-formed is refused with the byte position", function()
    return pb.load("\10\2\18\3")
  end, {false, "not a descriptor set: truncated data at byte 2", 2}},

  {"protobuf.c refuses it too", function()
    return c.register("\10\2\18\3")
  end, {nil, "not a descriptor set: truncated data at byte 2"}},

  {"a protoc set with a damaged byte is refused or still gives its types", function()
    local set = compile(GAME)
    local refused = 0
    for i = 1, #set do
      local damaged = set:sub(1, i - 1) .. "\255" .. set:sub(i + 1)
      pb.clear()
      local ok, msg, pos = pb.load(damaged)
      if ok then
        assert(#types() > 0, "byte " .. i .. ": loaded without types")
      else
        assert(type(msg) == "string" and type(pos) == "number", "byte " .. i)
        refused = refused + 1
      end
    end
    return refused > #set / 2
  end, {true}},

  {"a cleared type may be defined again by another file", function()
    local a = compile({["a.proto"] = "syntax = 'proto3'; package p; message T { int32 a = 1; }"})
    local b = compile({["b.proto"] = "syntax = 'proto3'; package p; message T { string b = 1; }"})
    assert(pb.load(a))
    pb.clear("p.T")
    assert(pb.load(b))
    return pb.decode("p.T", pb.encode("p.T", {b = "x"})).b
  end, {"x"}},

  {"protobuf.c decodes through a ring of 20000 message types", function()
    local set = ring(20000)
    assert(c.register(set))
    local t = assert(c.decode("r.M1", nested(50)))
    local depth = 0
    while rawget(t, "next") do t, depth = rawget(t, "next"), depth + 1 end
    return depth, type(c.decode("r.M1", "").next)
  end, {50, "table"}},

  {"protobuf.c refuses nesting beyond the cap with a clear error", function()
    assert(c.register(ring(20000)))
    return c.decode("r.M1", nested(150))
  end, {nil, "cannot decode 'r.M1': message nesting deeper than 100 levels at byte 286"}},

  {"pb handles the ring as well", function()
    assert(pb.load(ring(20000)))
    return pb.decode("r.M7", nested(3)).next.next.next ~= nil
  end, {true}},

  {"pb and protobuf.c both refuse a map value, entry or field missing a required field", function()
    local set = compile({["req.proto"] = [[
      syntax = "proto2";
      package q;
      message V { required int32 x = 1; optional int32 y = 2; }
      message M { map<string, V> m = 1; optional V v = 2; repeated V r = 3; }
    ]]})
    assert(pb.load(set))
    assert(c.register(set))
    local messages = {}
    -- A map value without x, a map entry without a value, a field and an element without x.
    for _, bytes in ipairs({"\10\7\10\1k\18\2\16\1", "\10\3\10\1k", "\18\2\16\1", "\26\2\16\1"}) do
      local a, why = pb.decode("q.M", bytes)
      local b, whyC = c.decode("q.M", bytes)
      assert(a == nil and b == nil and why == whyC, tostring(why) .. " / " .. tostring(whyC))
      messages[#messages + 1] = why
    end
    local t = c.decode("q.M", "\10\7\10\1k\18\2\8\1")
    messages[#messages + 1] = t.m.k.x
    return unpack(messages)
  end, {"cannot decode 'q.M': missing required field 'q.V.x' at byte 9",
        "cannot decode 'q.M': missing required field 'q.V.x' at byte 5",
        "cannot decode 'q.M': missing required field 'q.V.x' at byte 4",
        "cannot decode 'q.M': missing required field 'q.V.x' at byte 4", 1}},

  -- ---- behaviour ----
  {"decoding names the set member of a oneof under the oneof's name", function()
    assert(pb.load(compile(GAME)))
    local t = pb.decode("game.Hero", pb.encode("game.Hero", {foo = 5}))
    return t.foo, t.body, t.bar, pb.encode("game.Hero", t) == pb.encode("game.Hero", {foo = 5})
  end, {5, "foo", nil, true}},

  {"an enum's values iterate, and field and enum map names and numbers", function()
    assert(pb.load(compile(GAME)))
    local rows = {}
    for name, number in pb.fields("game.Color") do rows[#rows + 1] = name .. "=" .. number end
    return table.concat(rows, " "), pb.field("game.Color", "BLUE"), pb.enum("game.Color", "GREEN"),
           pb.enum("game.Color", 2)
  end, {"RED=0 GREEN=1 BLUE=2", 2, 1, "BLUE"}},

  {"a schema may import a file loaded later; its types resolve at first use", function()
    local files = {["a.proto"] = "syntax = 'proto3'; package a; message A { int32 v = 1; }",
                   ["b.proto"] = "syntax = 'proto3'; package b; import 'a.proto'; " ..
                                 "message B { a.A inner = 1; }"}
    assert(pb.load(protoc(files, "--descriptor_set_out=/dev/stdout b.proto")))
    local before = select(2, pcall(pb.encode, "b.B", {inner = {v = 1}}))
    assert(pb.load(protoc(files, "--descriptor_set_out=/dev/stdout a.proto")))
    return before, pb.decode("b.B", pb.encode("b.B", {inner = {v = 3}})).inner.v
  end, {"field 'b.B.inner': type 'a.A' is not loaded", 3}},

  {"clear(type, field) takes one field; clear(type) also the fields that use it", function()
    assert(pb.load(compile(GAME)))
    pb.clear("game.Hero", "hp")
    local hp = pb.field("game.Hero", "hp")
    local name = pb.field("game.Hero", "name")
    pb.clear("game.Item")
    return hp, name, pb.field("game.Hero", "bag"), pb.field("game.Hero", "weapon"),
           pb.type("game.Item"), pb.decode("game.Hero", pb.encode("game.Hero", {name = "n"})).name
  end, {nil, "name", nil, nil, nil, "n"}},

  {"types() given an unknown name ends", function()
    assert(pb.load(compile(GAME)))
    local next_type = pb.types()
    local first = next_type(nil, nil)
    return first, next_type(nil, ".game.Nope")
  end, {".game.Color"}},

  {"a declared field with the wrong wire type raises", function()
    assert(pb.load(compile(GAME)))
    return pb.decode("game.Hero", "\21\0\0\0\0")  -- hp (int32) as fixed32
  end, {raises = "type mismatch for field 'hp' of 'game.Hero'"}},

  {"an empty repeated field round-trips as an empty table where defaults ask for it", function()
    assert(pb.load(compile(GAME)))
    local bytes = pb.encode("game.Hero", {marks = {}, bag = {}})
    local plain = pb.decode("game.Hero", bytes).marks
    pb.option("decode_default_array")
    local t = pb.decode("game.Hero", bytes)
    pb.option("no_decode_default_array")
    pb.option("use_default_values")
    return bytes, plain, t.marks, t.bag, t.stats, pb.decode("game.Hero", bytes).marks
  end, {"", nil, {}, {}, {}, {}}},

  {"unknown types raise in encode and decode", function()
    return pcall(pb.encode, "game.Nope", {}), select(2, pcall(pb.decode, "game.Nope", ""))
  end, {false, "unknown message type 'game.Nope'"}},

  {"decode(type) with no data gives the type's defaults", function()
    assert(pb.load(compile(P2)))
    return pb.decode("p2.M")
  end, {{a = 7, s = "hi", flag = true}}},

  {"load and loadfile give true, pos or false with a message assert shows", function()
    local set = compile(GAME)
    local ok, pos = pb.load(set)
    local path = WORK .. "/game.pb"
    assert(require("pb.io").dump(path, set))
    local ok2, pos2 = pb.loadfile(path)
    local _, err = pcall(function() assert(pb.loadfile(WORK .. "/none.pb")) end)
    return ok, pos == #set, ok2, pos2 == #set, err:find("cannot open '" .. WORK .. "/none.pb'", 1, true) ~= nil
  end, {true, true, true, true, true}},

  {"descriptors as the Lua schema compiler writes them load", function()
    local f = {name = "lenient.proto", package = "l", syntax = "proto3",
      enum_type = {{name = "Mode", value = {{name = "FAST", number = 1}, {name = "SLOW", number = 2}}}},
      message_type = {{name = "M",
        field = {
          {name = "a", number = 1, label = "LABEL_OPTIONAL", type = "TYPE_INT32",
           default_value = "nil", options = {deprecated = true}},
          {name = "on", number = 2, label = "LABEL_OPTIONAL", type = "TYPE_BOOL", default_value = "1"},
          {name = "m", number = 3, label = "LABEL_REPEATED", type = "TYPE_MESSAGE",
           type_name = ".l.M.MEntry", options = {packed = true}},
          {name = "mode", number = 4, label = "LABEL_OPTIONAL", type = "TYPE_ENUM", type_name = ".l.Mode"},
        },
        nested_type = {{name = "MEntry", options = {map_entry = true}, field = {
          {name = "key", number = 1, label = "LABEL_OPTIONAL", type = "TYPE_STRING"},
          {name = "value", number = 2, label = "LABEL_OPTIONAL", type = "TYPE_INT32"}}}},
        extension_range = {{start = 100, ["end"] = 199}, {start = 3, ["end"] = 5}},
      }}}
    local ok, err = pb.load(c.encode("google.protobuf.FileDescriptorSet", {file = {f}}))
    assert(ok, err)
    local t = pb.decode("l.M", pb.encode("l.M", {a = 1, m = {k = 2}, mode = "SLOW"}))
    return t.a, t.m.k, t.mode, pb.enum("l.Mode", 1)
  end, {1, 2, "SLOW", "FAST"}},

  {"schemas compiled without a file name do not replace one another", function()
    local protoc_lua = require "protoc"
    assert(protoc_lua:load("syntax = 'proto3'; message One { int32 a = 1; }"))
    assert(protoc_lua:load("syntax = 'proto3'; message Two { int32 b = 1; }"))
    assert(protoc_lua:load("syntax = 'proto3'; message Two { int32 b = 1; }"))  -- again: harmless
    return (pb.type("One")), (pb.type("Two"))
  end, {".One", ".Two"}},

  {"64-bit integers take '#' strings and give them under the int64 options", function()
    assert(pb.load(compile(GAME)))
    local bytes = pb.encode("game.Hero", {gold = "#9007199254740993"})
    pb.option("int64_as_string")
    local s = pb.decode("game.Hero", bytes).gold
    pb.option("int64_as_hexstring")
    local h = pb.decode("game.Hero", bytes).gold
    pb.option("int64_as_number")
    return s, h, pb.decode("game.Hero", pb.encode("game.Hero", {gold = "#-5"})).gold,
           decode_text(GAME, "game.proto", "game.Hero", bytes)
  end, {"#9007199254740993", "#0x20000000000001", -5, "gold: 9007199254740993"}},

  {"pb.conv reinterprets integers", function()
    local conv = require "pb.conv"
    return conv.encode_int32(-1), conv.encode_int32(0xFFFFFFFF), conv.encode_int32(2^32 + 7),
           conv.encode_uint32(-1), conv.decode_int32(2^31), conv.decode_uint32(-2),
           conv.encode_sint32(-1), conv.decode_sint32(3), conv.encode_sint64(-2), conv.decode_sint64(4),
           conv.encode_float(1), conv.decode_float(0x3f800000), conv.encode_double(2),
           conv.decode_double(0x4000000000000000)
  end, {-1, -1, 7, 4294967295, -2147483648, 4294967294, 1, -2, 3, 2, 0x3f800000, 1,
        0x4000000000000000, 2}},

  {"proto2 enums keep undeclared numbers on the wire and in tables", function()
    assert(pb.load(compile(P2)))
    local t = pb.decode("p2.M", pb.encode("p2.M", {kind = 9, kinds = {1, 5}}))
    return t.kind, t.kinds[1], t.kinds[2]
  end, {9, "ONE", 5}},

  {"hooks work on enum types and encode hooks get any value", function()
    assert(pb.load(compile(GAME)))
    pb.option("enable_hooks")
    pb.option("enable_enchooks")
    pb.hook("game.Color", function(name) return name:lower() end)
    pb.encode_hook("game.Color", function(v) return v:upper() end)
    pb.encode_hook("game.Item", function(v) return {name = v} end)
    local bytes = pb.encode("game.Hero", {color = "blue", weapon = "axe", bag = {"a", "b"}})
    local t = pb.decode("game.Hero", bytes)
    pb.option("disable_hooks")
    return t.color, t.weapon.name, t.bag[2].name, pb.decode("game.Hero", bytes).color
  end, {"blue", "axe", "b", "BLUE"}},

  {"every documented option is accepted", function()
    for _, o in ipairs({"enable_hooks", "enable_enchooks", "disable_hooks", "encode_order",
        "decode_default_message", "no_decode_default_message", "use_default_metatable",
        "decode_default_array", "no_decode_default_array", "encode_default_values",
        "no_encode_default_values", "int64_as_number", "int64_as_string", "int64_as_hexstring",
        "enum_as_name", "enum_as_value", "auto_default_values", "no_default_values",
        "use_default_values"}) do
      pb.option(o)
    end
    return pcall(pb.option, "no_such_option")
  end, {false, "pb.option: unknown option 'no_such_option'"}},

  {"defaults lists declared defaults; *array and *map set container metatables", function()
    assert(pb.load(compile(P2)))
    assert(pb.load(compile(GAME)))
    local mt = {__index = {tag = "array"}}
    pb.defaults("*array", mt)
    pb.option("use_default_metatable")
    pb.option("decode_default_array")
    local hero = pb.decode("game.Hero", "")
    return pb.defaults("p2.M"), pb.defaults("*array") == mt, hero.marks.tag, hero.hp, hero.color,
           pb.defaults("*map")
  end, {{a = 7, s = "hi", flag = true}, true, "array", 0, "RED", nil}},

  {"default messages decode as tables of their type's defaults", function()
    assert(pb.load(compile(GAME)))
    pb.option("decode_default_message")
    pb.option("use_default_metatable")
    local t = pb.decode("game.Hero", "")
    return t.weapon.count, t.weapon.name
  end, {0, ""}},

  {"tohex writes spaced upper-case bytes; fromhex reads both forms", function()
    return pb.tohex("\10\3\1\2\3"), pb.fromhex("0A 03 01 02 03"), pb.fromhex("0a030102")
  end, {"0A 03 01 02 03", "\10\3\1\2\3", "\10\3\1\2"}},

  {"field and fields give name, number, type, default, label and the oneof", function()
    assert(pb.load(compile(GAME)))
    assert(pb.load(compile(P2)))
    local rows = {}
    for name, number, type, default, label, oneof, index in pb.fields("game.Hero") do
      if number == 6 or number == 4 then rows[#rows + 1] = {name, type, label, oneof, index} end
    end
    return {pb.field("p2.M", "a")}, rows
  end, {{"a", 1, "int32", 7, "optional"},
        {{"bag", ".game.Item", "repeated"}, {"foo", "int32", "optional", "body", 0}}}},

  {"decoding into a given table keeps its nested tables and their metatables", function()
    assert(pb.load(compile(GAME)))
    local mt = {}
    local weapon = setmetatable({mark = 1}, mt)
    local into = {weapon = weapon}
    local t = pb.decode("game.Hero", pb.encode("game.Hero", {weapon = {name = "w"}}), into)
    return t == into, t.weapon == weapon, getmetatable(t.weapon) == mt, t.weapon.name, t.weapon.mark
  end, {true, true, true, "w", 1}},

  {"pb.io reads and dumps whole files", function()
    local io_ = require "pb.io"
    local path = WORK .. "/io.bin"
    assert(io_.dump(path, "a\0", "b"))
    return io_.read(path), io_.write(), io_.read(WORK .. "/missing")
  end, {"a\0b", true, nil, "cannot open '" .. WORK .. "/missing'"}},

  {"pb.slice reads by format, enters length-delimited values and leaves them", function()
    local slice = require "pb.slice"
    local s = slice.new(pb.pack("v(vs)d", 150, 1, "hi", 7))
    local a = s:unpack("v")
    s:enter()
    local inner = {#s, s:level(), s:unpack("@vs@")}
    local _, level = s:leave()
    local rest = {s:unpack("d"), #s, s:unpack("v")}
    local view = slice.new("abcdef", 2, 4)
    return a, inner, level, rest, {view:result(), #view, view:unpack("c", 2), view:level(1)},
           tostring(s):match("^pb.Slice") ~= nil
  end, {150, {4, 2, 4, 1, "hi", 8}, 1, {7, 0, nil}, {"bcd", 3, "bc", 4, 2, 4}, true}},

  {"pb.slice cursor letters move the position", function()
    local slice = require "pb.slice"
    local s = slice.new("\1\2\3\4")
    return s:unpack("v+v*v@", 1, 1)
  end, {1, 3, 1, 2}},

  {"every format letter packs and unpacks", function()
    local fmt = "vdqscbfFijuxyIJUXY"
    local values = {300, 0xFFFFFFFF, 2^40, "str", "raw", true, 0.5, -1.25, -2, -3, 7, 9, -4,
                    -2^40, -5, 2^50, 11, -12}
    local bytes = pb.pack(fmt, unpack(values))
    return {pb.unpack(bytes, fmt, 3)}
  end, {{300, 0xFFFFFFFF, 2^40, "str", "raw", true, 0.5, -1.25, -2, -3, 7, 9, -4, -2^40, -5,
         2^50, 11, -12}}},

  {"pb.buffer packs nested lengths, # lengths and gives results and hex", function()
    local buffer = require "pb.buffer"
    local b = buffer.new("\1")
    assert(b:pack("v((s))", 2, "ab") == b)
    local n = #b
    b:pack("vv#", 5, 6, n + 1)
    local all = b:result()
    return pb.tohex(all), b:tohex(2, 3), pb.tohex(b:result(-2)), tostring(b):match("^pb.Buffer") ~= nil,
           #b:reset("x"), b:result()
  end, {"01 02 04 03 02 61 62 02 05 06", "02 04", "05 06", true, 1, "x"}},

  {"typefmt maps type names and letters both ways; state swaps the schema", function()
    assert(pb.load(compile(GAME)))
    local old = pb.state(nil)
    local empty = pb.type("game.Hero")
    pb.state(old)
    return pb.typefmt("sint32"), pb.typefmt("J"), pb.typefmt("string"), empty,
           pb.type("game.Hero") ~= nil, tostring(pb.state()):match("^pb.State") ~= nil
  end, {"j", "sint64", "s", nil, true, true}},

  {"protoc compiles text at run time; round trips with the reference compiler", function()
    local p = require("protoc").new()
    assert(p:load(GAME["game.proto"], "game.proto"))
    local t = {name = "Ada", hp = 7, color = "BLUE", bag = {{name = "sword", count = 2}},
               stats = {str = 3}, bar = "x", gold = -9, marks = {1, -1}}
    local ours = pb.encode("game.Hero", t)
    local text = 'name: "Ada" hp: 7 color: BLUE bag { name: "sword" count: 2 } ' ..
                 'stats { key: "str" value: 3 } bar: "x" gold: -9 marks: 1 marks: -1'
    local theirs = encode_text(GAME, "game.proto", "game.Hero", text)
    local back = pb.decode("game.Hero", theirs)
    return ours == theirs, back.bag[1].name, back.stats.str, back.body,
           decode_text(GAME, "game.proto", "game.Hero", ours)
  end, {true, "sword", 3, "bar", 'name: "Ada" hp: 7 color: BLUE bag { name: "sword" count: 2 } ' ..
        'stats { key: "str" value: 3 } bar: "x" gold: -9 marks: 1 marks: -1'}},

  {"protoc gives sets protoc's own compile of the same file equals", function()
    local p = require("protoc").new()
    local ours = p:compile(P2["p2.proto"], "p2.proto")
    local theirs = protoc(P2, "--descriptor_set_out=/dev/stdout p2.proto")
    return ours == theirs
  end, {true}},

  {"protoc reads imports through its paths, include_imports and loadfile", function()
    local dir = WORK .. "/protos"
    os.execute("mkdir -p '" .. dir .. "'")
    assert(require("pb.io").dump(dir .. "/base.proto", "syntax = 'proto3'; package base; message Id { int64 v = 1; }"))
    assert(require("pb.io").dump(dir .. "/top.proto",
        "syntax = 'proto3'; import 'base.proto'; import 'google/protobuf/any.proto'; " ..
        "package top; message T { base.Id id = 1; google.protobuf.Any any = 2; }"))
    local p = require("protoc").new()
    p.paths[1] = dir
    local only = p:compilefile("top.proto")
    p.include_imports = true
    local all = p:compilefile("top.proto")
    assert(p:loadfile("top.proto"))
    local files = {}
    for _, f in ipairs(c.decode("google.protobuf.FileDescriptorSet", all).file) do
      files[#files + 1] = f.name
    end
    table.sort(files)
    return #c.decode("google.protobuf.FileDescriptorSet", only).file, files,
           pb.decode("top.T", pb.encode("top.T", {id = {v = 5}})).id.v
  end, {1, {"base.proto", "google/protobuf/any.proto", "top.proto"}, 5}},

  {"protoc reports syntax errors with the file, line and column", function()
    local p = require("protoc").new()
    return pcall(p.compile, p, "syntax = 'proto3';\nmessage X { int32 a = ; }", "x.proto")
  end, {false, "x.proto:2:23: Expected field number."}},

  -- ---- protobuf (the C library's face) ----
  {"protobuf decodes enums as names, absent fields as defaults, lists as tables", function()
    local protobuf = require "protobuf"
    assert(protobuf.register(compile(GAME)))
    local t = protobuf.decode("game.Hero", protobuf.encode("game.Hero", {name = "A", color = "GREEN"}))
    return t.name, t.color, t.hp, #t.bag, t.weapon.name, t.weapon.count, rawget(t, "hp")
  end, {"A", "GREEN", 0, 0, "", 0, nil}},

  {"protobuf register_file, pack, unpack, default, enum_id and extract", function()
    local protobuf = require "protobuf"
    local path = WORK .. "/game2.pb"
    assert(require("pb.io").dump(path, compile(GAME)))
    assert(protobuf.register_file(path))
    local bytes = protobuf.pack("game.Item name count", "gem", 4)
    local name, count = protobuf.unpack("game.Item name count", bytes)
    local d = protobuf.default("game.Item")
    local e = protobuf.extract(protobuf.decode("game.Hero", protobuf.encode("game.Hero", {hp = 2})))
    return name, count, d.count, protobuf.enum_id("game.Color", "BLUE"), getmetatable(e), e.hp,
           e.name, e.weapon.count, e.bag
  end, {"gem", 4, 0, 2, nil, 2, "", 0, {}}},

  {"protobuf extract ends on types that contain one another", function()
    local protobuf = require "protobuf"
    assert(protobuf.register(ring(3)))
    local e = protobuf.extract(protobuf.decode("r.M1", nested(2)))
    return getmetatable(e), type(e.next), type(e.next.next), e.next.next.next
  end, {nil, "table", "table", nil}},

  {"protobuf knows descriptor.proto's types and reads a descriptor set", function()
    local protobuf = require "protobuf"
    local set = protobuf.decode("google.protobuf.FileDescriptorSet", compile(GAME))
    local file = set.file[1]
    return file.name, file.package, file.message_type[2].name, file.message_type[2].field[3].type
  end, {"game.proto", "game", "Hero", "TYPE_ENUM"}},

  {"protobuf register refuses a damaged set with the byte position", function()
    local protobuf = require "protobuf"
    return protobuf.register("\10\5\10\3a")
  end, {nil, "not a descriptor set: truncated data at byte 0"}},
}
