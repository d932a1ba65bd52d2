// pb.decode over arbitrary bytes against a schema with every wire shape, under each decode
// option, with the result encoded again: decode gives a table or nil and a message (or raises
// for a declared field with the wrong wire type), and a table it gave encodes and decodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "fuzz/pb_lua.h"

namespace {

std::unique_ptr<lua::State> state;

const char* const kScript = R"lua(
local types = {}
for name, _, kind in pb.types() do
  if kind == "message" then types[#types + 1] = name end
end
table.sort(types)
assert(#types > 0, "schema without messages")
local enums = { "enum_as_name", "enum_as_value" }
local ints = { "int64_as_number", "int64_as_string" }
local defaults = { "auto_default_values", "use_default_values", "no_default_values" }
-- Each type's decoding plan is made once and kept; make them all now, so that an input that
-- makes one is not taken for a leak.
for _, t in ipairs(types) do pb.decode(t, "") end

function fuzz_decode(selector, bytes)
  local t = types[selector % 16 % #types + 1]
  local o = math.floor(selector / 16)
  pb.option(enums[o % 2 + 1])
  pb.option(ints[math.floor(o / 2) % 2 + 1])
  pb.option(defaults[math.floor(o / 4) % 3 + 1])
  local done, value, message = pcall(pb.decode, t, bytes)
  if not done then
    assert(tostring(value):find("type mismatch for field", 1, true),
           "decode raised: " .. tostring(value))
    return
  end
  if value == nil then
    assert(type(message) == "string", "decode failed without a message")
    return
  end
  assert(type(value) == "table", "decode gave a " .. type(value))
  local ok, again = pcall(pb.encode, t, value)
  assert(ok, "a decoded value does not encode: " .. tostring(again))
  assert(pb.decode(t, again), "an encoded value does not decode")
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  state = fuzz::PbState("");
  // Closed at exit, before the binding layer's own statics go, so that the leak check sees the
  // module's memory freed.
  std::atexit([] { state.reset(); });
  std::ifstream in(APPHOST_FUZZ_SCHEMA, std::ios::binary);
  std::stringstream schema;
  schema << in.rdbuf();
  lua_State* L = state->L();
  lua_getglobal(L, "pb");
  lua_getfield(L, -1, "load");
  const std::string bytes = schema.str();
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_call(L, 1, 1);
  if (!lua_toboolean(L, -1)) fuzz::Fail("cannot load the schema " APPHOST_FUZZ_SCHEMA);
  lua_settop(L, 0);
  if (luaL_loadstring(L, kScript) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    fuzz::Fail(std::string("fuzz script: ") + lua_tostring(L, -1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CallWithInput(state.get(), "fuzz_decode", data, size);
  return 0;
}
