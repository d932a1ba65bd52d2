// protobuf.c over arbitrary descriptor sets, in a fresh state each time: register either loads
// or gives a message, and every message type of a set it loaded (listed by reading the set as a
// google.protobuf.FileDescriptorSet or a lone file, which the module knows) decodes a sample,
// extracts the result through its default metatables and encodes it again. Sets may hold rings of
// types that refer to one another: nothing may recurse without bound.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/pb_lua.h"

namespace {

const char* const kScript = R"lua(
local function names(set)
  local out = {}
  local function walk(prefix, messages)
    for _, m in ipairs(messages or {}) do
      local name = prefix .. m.name
      out[#out + 1] = name
      walk(name .. ".", rawget(m, "nested_type"))
    end
  end
  for _, f in ipairs(set.file) do
    local package = rawget(f, "package")
    walk(package and package ~= "" and package .. "." or "", rawget(f, "message_type"))
  end
  return out
end

function fuzz_register(selector, bytes)
  local ok, message = c.register(bytes)
  if not ok then
    assert(type(message) == "string", "register failed without a message")
    return
  end
  -- A set, or a lone file descriptor (which register also takes).
  local done, set = pcall(c.decode, "google.protobuf.FileDescriptorSet", bytes)
  if not (done and set) then
    set = {file = {assert(c.decode("google.protobuf.FileDescriptorProto", bytes))}}
  end
  local sample = string.char(selector % 256) .. bytes:sub(1, 24)
  for _, name in ipairs(names(set)) do
    local done, t = pcall(c.decode, name, sample)
    if done and t then
      local fine, plain = pcall(c.extract, t)
      assert(fine or tostring(plain):find("not loaded", 1, true), tostring(plain))
      pcall(c.encode, name, t)
    end
    -- An empty message is all defaults: extracting it must end, whatever the types contain.
    -- nil when the type has required fields; a name the set read another way gives (a file
    -- that is both a set and one file) is unknown.
    local known, empty = pcall(c.decode, name, "")
    assert(known or tostring(empty):find("unknown message type", 1, true), tostring(empty))
    if known and empty then
      local fine, plain = pcall(c.extract, empty)
      assert(fine or tostring(plain):find("not loaded", 1, true), tostring(plain))
    end
    pcall(c.default, name)
  end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<lua::State> state = fuzz::PbState(kScript);
  lua_State* L = state->L();
  lua_pushcfunction(L, luaopen_protobuf_c);
  lua_call(L, 0, 1);
  lua_setglobal(L, "c");
  fuzz::CallWithInput(state.get(), "fuzz_register", data, size);
  return 0;
}
