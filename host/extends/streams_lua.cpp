// Streams as scripts see them: `Extends.ByteArray`, `Extends.MemoryStream`, `Extends.FileStream`
// (both `Extends.Stream`), the SeekOrigin, FileMode and FileAccess tables, and StreamExt, whose
// ReadExt / WriteExt are also methods of every stream.
#include <optional>
#include <string>
#include <string_view>

#include "host/extends/extends_lua_private.h"
#include "host/extends/streams.h"
#include "platform/lua/class.h"

namespace Extends {
namespace {

using StreamPtr = std::shared_ptr<Stream>;

// A script creates the array either from a size, which goes through the check below, or from a
// string whose bytes go to the ByteArray constructor. Indexes, offsets and counts are handed on
// exactly as the script gave them, with no shift from Lua's usual 1-based counting. Get widens the
// byte to an int so that it reaches Lua as a number, while ToBytes and Sub wrap their result in
// lua::ByteBuffer.
void RegisterByteArray(lua::State& state) {
  using Ptr = std::shared_ptr<ByteArray>;
  lua::Class<ByteArray>(state, "Extends", "ByteArray")
      .Constructor([](int size) {
        // This has to come before the cast to size_t: -1 would wrap to the largest size_t value
        // and ask for an impossible allocation. Zero passes and gives an array of length 0.
        if (size < 0) throw StreamError("ByteArray size must not be negative");
        return std::make_shared<ByteArray>(static_cast<size_t>(size));
      })
      .Constructor([](std::string_view bytes) { return std::make_shared<ByteArray>(bytes); })
      .Property("Length", [](const Ptr& b) { return b->Length(); })
      .Method("Get", [](const Ptr& b, int i) { return static_cast<int>(b->Get(i)); })
      .Method("Set", [](const Ptr& b, int i, int v) { b->Set(i, v); })
      .Method("ToBytes", [](const Ptr& b) { return lua::ByteBuffer(b->ToBytes()); })
      .Method("Sub", [](const Ptr& b, int offset,
                        int count) { return lua::ByteBuffer(b->Sub(offset, count)); })
      .Method("Resize", [](const Ptr& b, int size) { b->Resize(size); });
}

// Stream is registered ahead of MemoryStream and FileStream, which name it as their base and so
// need only their own constructors and extras here.
void RegisterStreams(lua::State& state) {
  lua::Enum(state, "Extends", "SeekOrigin")
      .Value("Begin", SeekOrigin::Begin)
      .Value("Current", SeekOrigin::Current)
      .Value("End", SeekOrigin::End);
  lua::Enum(state, "Extends", "FileMode")
      .Value("CreateNew", FileMode::CreateNew)
      .Value("Create", FileMode::Create)
      .Value("Open", FileMode::Open)
      .Value("OpenOrCreate", FileMode::OpenOrCreate)
      .Value("Truncate", FileMode::Truncate)
      .Value("Append", FileMode::Append);
  // The FileStream constructor below takes its access argument as an optional int rather than as
  // this enum type, unlike its mode argument.
  lua::Enum(state, "Extends", "FileAccess")
      .Value("Read", FileAccess::Read)
      .Value("Write", FileAccess::Write)
      .Value("ReadWrite", FileAccess::ReadWrite);

  // No constructor is bound, so scripts create streams through the two derived classes. Lengths
  // and positions cross as doubles because an int could not hold a large file's size; a double is
  // exact for whole numbers up to 2^53. Write has two overloads, one for a ByteArray and one for a
  // string.
  lua::Class<Stream>(state, "Extends", "Stream")
      .Property("CanRead", [](const StreamPtr& s) { return s->CanRead(); })
      .Property("CanWrite", [](const StreamPtr& s) { return s->CanWrite(); })
      .Property("CanSeek", [](const StreamPtr& s) { return s->CanSeek(); })
      .Property("Length", [](const StreamPtr& s) { return static_cast<double>(s->Length()); })
      .Property(
          "Position", [](const StreamPtr& s) { return static_cast<double>(s->Position()); },
          [](const StreamPtr& s, double p) { s->SetPosition(static_cast<int64_t>(p)); })
      .Method("Seek",
              [](const StreamPtr& s, double offset, SeekOrigin origin) {
                // The cast drops any fraction towards zero, so an offset of 2.7 seeks by 2 and
                // -2.7 by -2. SetPosition and SetLength convert their arguments in the same way.
                return static_cast<double>(s->Seek(static_cast<int64_t>(offset), origin));
              })
      .Method("SetLength",
              [](const StreamPtr& s, double length) { s->SetLength(static_cast<int64_t>(length)); })
      .Method("Read", [](const StreamPtr& s, ByteArray& buffer, int offset,
                         int count) { return s->Read(buffer, offset, count); })
      .Method("Write", [](const StreamPtr& s, const ByteArray& buffer, int offset,
                          int count) { s->Write(buffer, offset, count); })
      .Method("Write", [](const StreamPtr& s, std::string_view bytes, int offset,
                          int count) { s->Write(bytes, offset, count); })
      .Method("ReadToEnd", [](const StreamPtr& s) { return lua::ByteBuffer(s->ReadToEnd()); })
      .Method("Flush", [](const StreamPtr& s) { s->Flush(); })
      .Method("Close", [](const StreamPtr& s) { s->Close(); })
      .Method("ReadExt", [](const StreamPtr& s, ByteArray& buffer, int offset,
                            int count) { return StreamExt::ReadExt(*s, buffer, offset, count); })
      .Method("WriteExt", [](const StreamPtr& s, const ByteArray& buffer, int offset, int count) {
        StreamExt::WriteExt(*s, buffer, offset, count);
      });

  lua::Class<MemoryStream, Stream>(state, "Extends", "MemoryStream")
      .Constructor([](std::optional<std::string> initial) {
        // A missing argument becomes an empty string, so leaving it out and passing "" build the
        // same stream.
        return std::make_shared<MemoryStream>(initial.value_or(std::string()));
      })
      .Method("ToArray",
              [](const std::shared_ptr<MemoryStream>& s) { return lua::ByteBuffer(s->ToArray()); });

  lua::Class<FileStream, Stream>(state, "Extends", "FileStream")
      .Constructor([](const std::string& path, FileMode mode, std::optional<int> access) {
        // An omitted access is passed on as 0, so the FileStream constructor cannot tell it from
        // an explicit 0.
        return std::make_shared<FileStream>(path, mode, access.value_or(0));
      })
      .Property("Name", [](const std::shared_ptr<FileStream>& s) { return s->Name(); });

  // These are the same functions that the ReadExt and WriteExt methods of Stream call, here with
  // the stream as an explicit first argument. A change to either function therefore shows in both
  // calling styles.
  lua::Class<StreamExt>(state, "Extends", "StreamExt")
      .StaticFunction("ReadExt", &StreamExt::ReadExt)
      .StaticFunction("WriteExt", &StreamExt::WriteExt);
}

}  // namespace

// The one function here visible to other source files; the two helpers it calls sit in an unnamed
// namespace. ByteArray goes first because the stream methods take it as a parameter.
void RegisterStreamExt(lua::State& state) {
  RegisterByteArray(state);
  RegisterStreams(state);
}

}  // namespace Extends
