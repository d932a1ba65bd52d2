// The engine behind the "protobuf.c" Lua module: a descriptor pool loaded from serialized
// descriptor sets, and conversion between Lua tables and dynamic messages. ("pb" has its own
// direct wire codec, pb_codec.h.)
//
// Nothing here raises a Lua error: every failure comes back as false plus a message, which the
// face returns to scripts as nil, message.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

extern "C" {
#include <lua.h>
}

namespace lua::modules {

struct DecodeOptions {
  bool fillDefaults = true;  // every non-oneof scalar field, repeated and map field appears
  bool enumNames = true;     // enums as value names rather than numbers
};

class ProtoPool {
 public:
  static constexpr int kMaxDepth = 100;  // message nesting, on encode and decode alike

  ProtoPool();
  ~ProtoPool();
  ProtoPool(const ProtoPool&) = delete;
  ProtoPool& operator=(const ProtoPool&) = delete;

  // Adds the files of a serialized FileDescriptorSet (or of one FileDescriptorProto), in
  // dependency order whatever their order in the set. Either every file is added or none.
  bool Load(std::string_view bytes, std::string* error);
  void Clear();

  // Full names, with or without a leading ".".
  const google::protobuf::Descriptor* FindMessage(std::string_view name) const;
  const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;

  // Encodes the Lua table at stack index `index`. The Lua stack is left as it was.
  bool Encode(lua_State* L, const google::protobuf::Descriptor* type, int index, std::string* out,
              std::string* error);
  // On success pushes one table; on failure pushes nothing.
  bool Decode(lua_State* L, const google::protobuf::Descriptor* type, std::string_view bytes,
              const DecodeOptions& options, std::string* error);

 private:
  std::unique_ptr<google::protobuf::DescriptorPool> pool_;
  std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
};

// Lua glue shared by the two faces. The pool is upvalue 1 of each function.
void PushProtoPool(lua_State* L);                             // a new pool userdata, freed by __gc
int ProtoLoad(lua_State* L);                                  // (bytes) -> true | nil, msg
int ProtoEncode(lua_State* L);                                // (type, table) -> bytes | nil, msg
int ProtoDecode(lua_State* L, const DecodeOptions& options);  // (type, bytes) -> table | nil, msg
int ProtoType(lua_State* L);   // (name) -> full name, "message" | "enum"  or nil
int ProtoClear(lua_State* L);  // ()

}  // namespace lua::modules
