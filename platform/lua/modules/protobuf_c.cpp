// The "protobuf.c" module: the low-level protocol face. Same engine as "pb", its own pool, and a
// decode that gives only the fields present in the message, enums as numbers.
#include "platform/lua/modules/modules.h"
#include "platform/lua/modules/proto_pool.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

int Decode(lua_State* L) {
  return lua::modules::ProtoDecode(
      L, lua::modules::DecodeOptions{.fillDefaults = false, .enumNames = false});
}

const luaL_Reg kProtobufFunctions[] = {
    {"register", lua::modules::ProtoLoad},
    {"encode", lua::modules::ProtoEncode},
    {"decode", Decode},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_protobuf_c(lua_State* L) {
  lua::modules::PushProtoPool(L);
  luaL_openlib(L, "protobuf.c", kProtobufFunctions, 1);
  return 1;
}
