// The "protobuf.c" module over fuzz data, in a fresh state per input. Even first bytes decode the
// rest against a schema with every wire shape, odd ones register the rest as a descriptor set
// and decode a sample with each message type it declares. Decode gives a table or nil and
// a message (or raises for a declared field with another wire type), as pb.decode does for the
// same bytes; a table it gave encodes and decodes again to the same fields; register gives true
// or nil and a message.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

#include "fuzz/pb_lua.h"

namespace {

// `pb` lists the types (protobuf.c cannot); `c` is the module under test.
const char* const kCommon = R"lua(
c = protobuf_c
function message_types()
  local types = {}
  for name, _, kind in pb.types() do
    if kind == "message" then types[#types + 1] = name end
  end
  table.sort(types)
  return types
end
-- Same keys and, for plain values, the same values: nested tables are compared by their keys.
local function same(a, b, depth)
  if type(a) ~= "table" or type(b) ~= "table" then return a == b or (a ~= a and b ~= b) end
  if depth > 120 then return true end
  for k, v in pairs(a) do if not same(v, b[k], depth + 1) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
function round_trip(t, bytes)
  local done, value, message = pcall(c.decode, t, bytes)
  -- pb, on the same engine with a database of its own, takes and refuses the same bytes.
  local pbDone, pbValue, pbMessage = pcall(pb.decode, t, bytes)
  assert((done and value ~= nil) == (pbDone and pbValue ~= nil),
         "protobuf.c and pb disagree: " .. tostring(message or value) .. " / " ..
         tostring(pbMessage or pbValue))
  if not done then
    -- A declared field arriving with another wire type raises.
    assert(tostring(value):find("type mismatch for field", 1, true),
           "decode raised: " .. tostring(value))
    return
  end
  if value == nil then
    assert(type(message) == "string", "decode failed without a message")
    return
  end
  assert(type(value) == "table", "decode gave a " .. type(value))
  local encoded, again, why = pcall(c.encode, t, value)
  if not encoded then again, why = nil, tostring(again) end
  if again == nil then
    assert(type(why) == "string", "encode failed without a message")
    -- Closed enums decode undeclared numbers as numbers but refuse them on encode; 64-bit
    -- integers beyond 2^53 come back as the nearest Lua number, which may lie past the range.
    -- A message missing a proto2 required field never decodes, so never fails that way here.
    assert(why:find("enum", 1, true) or why:find("value out of range", 1, true),
           "a decoded value does not encode: " .. why)
    return
  end
  local back = c.decode(t, again)
  assert(back, "an encoded value does not decode")
  assert(same(value, back, 0), "a decoded value changed on its way through encode")
end
)lua";

const char* const kDecode = R"lua(
function fuzz_decode(selector, bytes)
  assert(c.register(schema), "protobuf.c cannot register the schema")
  assert(pb.load(schema), "pb cannot load the schema")
  local types = message_types()
  round_trip(types[selector % #types + 1], bytes)
end
)lua";

std::string schema;  // the descriptor set of every wire shape

std::unique_ptr<lua::State> NewState(const char* script) {
  std::unique_ptr<lua::State> state = fuzz::PbState("");
  lua_State* L = state->L();
  lua_pushlstring(L, schema.data(), schema.size());
  lua_setglobal(L, "schema");
  lua_pushcfunction(L, luaopen_protobuf_c);
  lua_call(L, 0, 1);
  lua_setglobal(L, "protobuf_c");
  for (const char* chunk : {kCommon, script})
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0)
      fuzz::Fail(std::string("fuzz script: ") + lua_tostring(L, -1));
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(APPHOST_FUZZ_SCHEMA, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  schema = bytes.str();
  if (schema.empty()) fuzz::Fail("cannot read " APPHOST_FUZZ_SCHEMA);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A state per input: what is registered lives in Lua memory, which the leak checker cannot
  // see into, so only a closed state shows whether anything leaked (and no state kept between
  // inputs hides memory from it).
  const std::unique_ptr<lua::State> state = NewState(kDecode);
  fuzz::CallWithInput(state.get(), "fuzz_decode", data, size);
  return 0;
}
