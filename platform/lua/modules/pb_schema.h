// The types behind the "pb" module: a descriptor pool built from loaded descriptor sets, and for
// each message type a flat plan (fields in number order, tags precomputed) that the wire codec
// walks instead of going through reflection. Plans live as long as the pool they were built from.
//
// Loading keeps every file it was given, so a set that changes a file already loaded rebuilds
// the pool from the kept files with the new version in place; a set that fails changes nothing.
// The pool allows unknown imports and type names: a field whose type a later load defines
// resolves when it is first used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <google/protobuf/descriptor.h>

struct lua_State;

namespace lua::modules::pbs {

namespace gpb = google::protobuf;

enum class DefaultsMode { Auto, Use, None };

enum class Int64Mode { Number, String, HexString };

struct Options {
  bool enumAsValue = false;
  Int64Mode int64 = Int64Mode::Number;
  DefaultsMode defaults = DefaultsMode::Auto;
  bool encodeDefaults = false;
  bool hooks = true;              // decode hooks run
  bool encodeHooks = true;        // encode hooks run
  bool defaultMessages = false;   // absent singular messages decode as default tables
  bool defaultArrays = false;     // absent repeated and map fields decode as empty tables
  bool defaultMetatable = false;  // decoded messages read absent fields through a metatable
};

class Schema;

struct TypeInfo;

struct FieldInfo {
  const gpb::FieldDescriptor* fd = nullptr;
  std::string name;
  uint32_t number = 0;
  gpb::FieldDescriptor::Type type{};
  uint8_t wireType = 0;  // the wire type of one element (2 for strings and messages)
  bool repeated = false;
  bool packed = false;    // written packed
  bool packable = false;  // scalar numeric repeated: accepted packed or not when read
  bool isMap = false;
  bool required = false;
  bool implicitPresence = false;  // proto3 singular scalar: the default value is not written
  bool utf8 = false;              // proto3 string: must be valid UTF-8 both ways
  bool message = false;           // message or group
  int oneof = -1;                 // index of its real oneof in the message
  int repSlot = -1;               // index among the repeated fields, for the decoder
  uint8_t tagLen = 0;
  uint8_t packedTagLen = 0;
  char tag[5] = {};
  char packedTag[5] = {};
  const gpb::EnumDescriptor* enumType = nullptr;  // null when its type is not loaded
  const gpb::Descriptor* subDesc = nullptr;       // message type, null when not loaded
  std::string typeName;             // the declared type name of a message or enum field, for errors
  mutable TypeInfo* sub = nullptr;  // message, group or map entry plan, built on first use
};

struct TypeInfo {
  const gpb::Descriptor* desc = nullptr;
  std::string name;               // full name, no leading dot
  std::vector<FieldInfo> fields;  // in field number order
  std::vector<int16_t> byNumber;  // number -> index in fields, -1 when none (small numbers only)
  int repeatedCount = 0;
  bool hasRequired = false;
  bool isMapEntry = false;
  std::vector<std::vector<int>> oneofMembers;  // field indices of each real oneof
  // Field indices filled in when absent on decode, per defaults mode (computed on first use).
  std::vector<int> autoDefaults, useDefaults;
  int decodeHook = -2;  // registry references, LUA_NOREF (-2) when unset
  int encodeHook = -2;
  Schema* schema = nullptr;

  const FieldInfo* FindNumber(uint32_t number) const;
  // The plan of a message field's type; null when that type is not loaded.
  TypeInfo* Sub(const FieldInfo& f) const;
};

class Schema {
 public:
  Schema();
  ~Schema();
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // Loads a serialized FileDescriptorSet (or one FileDescriptorProto). On failure nothing
  // changes, `position` is the byte offset of the part that could not be used, and `error` says
  // why. Data that is not well-formed as a set is refused.
  bool Load(std::string_view bytes, size_t* position, std::string* error);
  void Clear();
  // Removes one type (and the types nested in it), and the fields of other types that use it;
  // another file may define it again. False when no loaded file defines it.
  bool Clear(std::string_view name);
  // Removes one field of a message type. False when there is no such field.
  bool ClearField(std::string_view type, std::string_view field);

  // Names with or without a leading ".". Null when unknown or cleared.
  TypeInfo* FindMessage(std::string_view name);
  const gpb::EnumDescriptor* FindEnum(std::string_view name) const;
  // The plan of a type reached through a field; built on first use.
  TypeInfo* Plan(const gpb::Descriptor* desc);

  // The proto3 rules for a file (also for one loaded as proto2 to accept its enums).
  bool Proto3(const gpb::FileDescriptor* file) const;

  // Every message and enum, in file order.
  void ForEachType(const std::function<void(const gpb::Descriptor*)>& onMessage,
                   const std::function<void(const gpb::EnumDescriptor*)>& onEnum) const;

  // Hook references by full type name; they outlive a pool rebuild. Returns the previous
  // reference (LUA_NOREF when none); the caller owns it.
  int SetHook(const std::string& type, bool encode, int ref);
  int Hook(const std::string& type, bool encode) const;
  std::vector<int> TakeAllHooks();

  // Whether any enum type has a hook (enum hooks are looked up by name only then).
  bool EnumHooks() const { return enumHooks_ > 0; }

  Options options;
  // Pushes the metatable decoded messages of a type get under "use_default_metatable"; null
  // type for arrays (kind 'a') and maps (kind 'm'), where it may push nil.
  std::function<void(lua_State* L, const TypeInfo* type, char kind)> pushMetatable;
  int busy = 0;  // encodes and decodes running; the pool must not change under them

 private:
  void ResetPlans();
  // Builds `files` into a new pool; on failure `failed` is the index of the file that failed.
  bool Build(const std::vector<std::pair<std::string, std::string>>& files, size_t* failed,
             std::string* error);

  std::unique_ptr<gpb::DescriptorPool> pool_;
  std::vector<std::pair<std::string, std::string>> files_;  // name, serialized proto; load order
  std::set<std::string> relaxed_;                           // proto3 files built as proto2
  int unnamed_ = 0;
  int enumHooks_ = 0;
  std::unordered_map<const gpb::Descriptor*, std::unique_ptr<TypeInfo>> plans_;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Lookups by the name as a script gives it, with or without the dot.
  std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> byName_;
  std::unordered_map<std::string, std::pair<int, int>> hooks_;  // decode, encode
};

}  // namespace lua::modules::pbs
