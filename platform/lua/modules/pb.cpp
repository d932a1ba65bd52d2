// The "pb" module: descriptor sets loaded at run time, tables encoded and decoded by type name.
#include "platform/lua/modules/modules.h"
#include "platform/lua/modules/proto_pool.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

int Decode(lua_State* L) {
  return lua::modules::ProtoDecode(L, lua::modules::DecodeOptions{});
}

const luaL_Reg kPbFunctions[] = {
    {"load", lua::modules::ProtoLoad}, {"encode", lua::modules::ProtoEncode}, {"decode", Decode},
    {"type", lua::modules::ProtoType}, {"clear", lua::modules::ProtoClear},   {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_pb(lua_State* L) {
  lua::modules::PushProtoPool(L);
  luaL_openlib(L, "pb", kPbFunctions, 1);
  return 1;
}
