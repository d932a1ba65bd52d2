// The "pb" module's round trip against the protocol library's own dynamic messages. Both sides
// work on the same schema and the same 1 KB message (nested and repeated fields): the script
// encodes its table and decodes the bytes back to a table; the baseline parses the bytes into a
// reused DynamicMessage and serializes it again, the plainest way C++ code does that work.
//
// Prints:
//   ratio pb_roundtrip <pb encode+decode / DynamicMessage parse+serialize>  2
#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <cstdio>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

#include "platform/lua/modules/modules.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

namespace gpb = google::protobuf;

// The count is fixed for both sides, so every round does 100,000 round trips per side and the
// library does not choose its own count.
constexpr int kIterations = 100000;
constexpr int kRounds = 3;

// A game's player record: a few scalars, a nested message, repeated messages with packed lists.
const char* const kSchema = R"pb(
  name: "bench.proto"
  package: "bench"
  syntax: "proto3"
  message_type {
    name: "Stats"
    field { name: "hp" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "mp" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "speed" number: 3 label: LABEL_OPTIONAL type: TYPE_FLOAT }
  }
  message_type {
    name: "Item"
    field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "name" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "count" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "attrs" number: 4 label: LABEL_REPEATED type: TYPE_INT32 }
    field { name: "weight" number: 5 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
  }
  message_type {
    name: "Player"
    field { name: "uid" number: 1 label: LABEL_OPTIONAL type: TYPE_INT64 }
    field { name: "name" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "level" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field {
      name: "stats"
      number: 4
      label: LABEL_OPTIONAL
      type: TYPE_MESSAGE
      type_name: ".bench.Stats"
    }
    field {
      name: "items"
      number: 5
      label: LABEL_REPEATED
      type: TYPE_MESSAGE
      type_name: ".bench.Item"
    }
    field { name: "tags" number: 6 label: LABEL_REPEATED type: TYPE_STRING }
  }
)pb";

// The message, built by the script so both sides start from the same bytes.
const char* const kScript = R"lua(
  local pb = require("pb")
  assert(pb.load(SCHEMA))
  local items = {}
  for i = 1, 24 do
    items[i] = {id = 1000 + i, name = "item_" .. i .. "_sword", count = i * 3,
                attrs = {i, i * 7, i * 300, 5}, weight = i / 4}
  end
  PLAYER = {uid = 123456789012, name = "Ada Lovelace", level = 42,
            stats = {hp = 300, mp = 120, speed = 1.5}, items = items,
            tags = {"guild:owls", "season:7", "vip", "daily:done", "event:spring"}}
  BYTES = assert(pb.encode("bench.Player", PLAYER))
  local encode, decode = pb.encode, pb.decode
  function roundtrip()
    local t = decode("bench.Player", encode("bench.Player", PLAYER))
    return t
  end
)lua";

// Holds what both sides share: one schema, built into a descriptor pool for C++ and loaded into
// Lua in serialized form, and one encoded message. The Lua state also lives across rounds, so its
// heap carries over from one to the next.
struct Fixture {
  Fixture() {
    gpb::FileDescriptorProto file;
    if (!gpb::TextFormat::ParseFromString(kSchema, &file)) std::abort();
    // The script's pb.load gets this binary descriptor, so both sides derive their types from the
    // one text in kSchema.
    schema = file.SerializeAsString();
    pool.BuildFile(file);
    factory = std::make_unique<gpb::DynamicMessageFactory>(&pool);

    L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_pb);
    // No result is kept: the script gets the module through require instead.
    lua_call(L, 0, 0);
    // Pushed with its length, because serialized bytes may contain zeros. SCHEMA has to be set
    // before kScript runs, since the script loads it straight away.
    lua_pushlstring(L, schema.data(), schema.size());
    lua_setglobal(L, "SCHEMA");
    if (luaL_dostring(L, kScript) != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      std::abort();
    }
    lua_getglobal(L, "BYTES");
    // The length comes from Lua for the same reason, and assign copies the bytes out of memory
    // that Lua owns.
    bytes.assign(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 1);
  }
  ~Fixture() { lua_close(L); }

  std::string schema;
  std::string bytes;
  gpb::DescriptorPool pool;
  // Declared after pool so that it is destroyed first: the factory's types rely on descriptors the
  // pool owns.
  std::unique_ptr<gpb::DynamicMessageFactory> factory;
  lua_State* L = nullptr;
};

// Built on the first call and shared by every benchmark after that.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DynamicMessageRoundTrip(benchmark::State& state) {
  Fixture& f = Shared();
  const gpb::Descriptor* type = f.pool.FindMessageTypeByName("bench.Player");
  // The prototype belongs to the factory; New() makes a separate message owned here, which must be
  // gone before the factory is. Reusing it lets later parses keep memory it already has.
  std::unique_ptr<gpb::Message> msg(f.factory->GetPrototype(type)->New());
  std::string out;
  for (auto _ : state) {
    if (!msg->ParseFromString(f.bytes)) state.SkipWithError("parse failed");
    msg->SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  // Equal bytes show that the baseline kept every field and wrote the same encoding as the script.
  if (out != f.bytes) state.SkipWithError("the baseline changed the bytes");
  // The message counts once per iteration though it is both read and written: at 1,000 bytes,
  // 100,000 iterations report 100,000,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_PbRoundTrip(benchmark::State& state) {
  Fixture& f = Shared();
  lua_State* L = f.L;
  lua_getglobal(L, "roundtrip");
  int fn = lua_gettop(L);
  for (auto _ : state) {
    // lua_pcall consumes the function it calls, so each iteration pushes a copy and the original
    // stays at index fn.
    lua_pushvalue(L, fn);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // Dropping the decoded table keeps the stack level and leaves the table to the collector,
    // whose work during the loop is part of the measured time.
    lua_pop(L, 1);
  }
  // Removes the function and, after a failed call, the error message above it.
  lua_settop(L, fn - 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // This first call to Shared() also builds the fixture, before any benchmark starts.
  std::fprintf(stderr, "message: %zu bytes\n", Shared().bytes.size());
  // Registering the two sides in turn gives the order baseline, pb, baseline, pb and so on, six
  // runs for three rounds, so a slow spell on the machine is less likely to hit only one side.
  for (int round = 0; round < kRounds; ++round) {
    std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_DynamicMessageRoundTrip" + suffix).c_str(),
                                 &BM_DynamicMessageRoundTrip)
        ->Iterations(kIterations);
    benchmark::RegisterBenchmark(("BM_PbRoundTrip" + suffix).c_str(), &BM_PbRoundTrip)
        ->Iterations(kIterations);
  }
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  // The binding is the numerator, so 2 means it takes twice the baseline's time.
  times.PrintRatio("pb_roundtrip", "BM_PbRoundTrip", "BM_DynamicMessageRoundTrip", 2);
  return 0;
}
