// pb.load over arbitrary descriptor sets, in a fresh state each time: it loads or reports where
// it stopped, and whatever it loaded can be listed, asked for its fields and defaults, and
// decode and encode a message.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/pb_lua.h"

namespace {

const char* const kScript = R"lua(
function fuzz_load(selector, bytes)
  local ok, a, b = pb.load(bytes)
  if not ok then
    assert(type(a) == "string", "load failed without a message")
    assert(type(b) == "number", "load failed without a position")
    return
  end
  assert(type(a) == "number", "load without a position")
  local sample = string.char(selector % 256) .. bytes:sub(1, 16)
  for name, _, kind in pb.types() do
    assert(pb.type(name), "a listed type is not found: " .. name)
    if kind ~= "enum" then
      for field, number in pb.fields(name) do
        assert(pb.field(name, number), "a listed field is not found: " .. field)
      end
      pb.defaults(name)
      local done, value = pcall(pb.decode, name, sample)
      if done and value then pcall(pb.encode, name, value) end
    end
  end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A state per input: the types loaded live in Lua memory, which the leak checker cannot see
  // into, so only a closed state shows whether loading leaked.
  const std::unique_ptr<lua::State> state = fuzz::PbState(kScript);
  fuzz::CallWithInput(state.get(), "fuzz_load", data, size);
  return 0;
}
