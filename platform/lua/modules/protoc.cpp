// The "protoc" Lua module: .proto text compiled at run time into descriptor sets that "pb"
// loads. Parsing is libprotobuf's own compiler parser; imports are read from the compiler's
// `paths` (or, for the well-known google/protobuf files, taken from the library), and the
// files are built in a scratch pool so type names come out resolved, as protoc writes them.
//
//   local protoc = require "protoc"      -- the module is a compiler too
//   local p = protoc.new()               -- one with its own paths and include_imports
//   p.paths[#p.paths + 1] = "proto"      -- folders imports are read from ("." by default)
//   p.include_imports = true             -- compile() also returns the imported files
//   assert(p:load(text [, name]))        -- compile and pb.load (imports included)
//   local set = p:compile(text [, name]) -- the serialized descriptor set
//   assert(p:loadfile(path))             -- a file found through the paths
//   local set = p:compilefile(path)
// Errors raise "name:line:column: message". A text without a name is named "<input>".
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/api.pb.h>
#include <google/protobuf/compiler/parser.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/duration.pb.h>
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/field_mask.pb.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/source_context.pb.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/type.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include "platform/lua/modules/modules.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

namespace gpb = google::protobuf;

class FirstError final : public gpb::io::ErrorCollector {
 public:
  explicit FirstError(std::string file) : file_(std::move(file)) {}
  void AddError(int line, gpb::io::ColumnNumber column, const std::string& message) override {
    if (error.empty())
      error = file_ + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " +
              message;
  }
  std::string error;

 private:
  std::string file_;
};

class PoolErrors final : public gpb::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element_name, const gpb::Message*,
                ErrorLocation, const std::string& message) override {
    if (error.empty()) error = filename + ": " + element_name + ": " + message;
  }
  std::string error;
};

// The well-known google/protobuf files, from the library itself (naming their types links them
// in, which registers them with the generated pool).
const gpb::FileDescriptor* WellKnown(const std::string& name) {
  static const gpb::FileDescriptor* const kFiles[] = {
      gpb::Any::descriptor()->file(),
      gpb::Api::descriptor()->file(),
      gpb::FileDescriptorSet::descriptor()->file(),
      gpb::Duration::descriptor()->file(),
      gpb::Empty::descriptor()->file(),
      gpb::FieldMask::descriptor()->file(),
      gpb::SourceContext::descriptor()->file(),
      gpb::Struct::descriptor()->file(),
      gpb::Timestamp::descriptor()->file(),
      gpb::Type::descriptor()->file(),
      gpb::DoubleValue::descriptor()->file(),
  };
  for (const gpb::FileDescriptor* f : kFiles)
    if (f->name() == name) return f;
  return nullptr;
}

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  *out = data.str();
  return !in.bad();
}

class Compiler {
 public:
  explicit Compiler(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  // Parses `text` as `name`, then its imports; false with `error` set on the first failure.
  bool Add(const std::string& text, const std::string& name, std::string* error) {
    if (parsed_.count(name) != 0) return true;
    auto file = std::make_unique<gpb::FileDescriptorProto>();
    gpb::io::ArrayInputStream input(text.data(), static_cast<int>(text.size()));
    FirstError errors(name);
    gpb::io::Tokenizer tokenizer(&input, &errors);
    gpb::compiler::Parser parser;
    parser.RecordErrorsTo(&errors);
    if (!parser.Parse(&tokenizer, file.get()) || !errors.error.empty()) {
      *error = errors.error.empty() ? name + ": cannot parse" : errors.error;
      return false;
    }
    file->set_name(name);
    parsed_.insert(name);
    std::vector<std::string> deps(file->dependency().begin(), file->dependency().end());
    files_.push_back(std::move(file));
    for (const std::string& dep : deps) {
      if (parsed_.count(dep) != 0) continue;
      std::string body;
      if (Find(dep, &body)) {
        if (!Add(body, dep, error)) return false;
        imported_.insert(dep);
      } else if (const gpb::FileDescriptor* known = WellKnown(dep)) {
        // Its own imports (all well-known) first.
        for (int i = 0; i < known->dependency_count(); ++i) {
          const gpb::FileDescriptor* d = known->dependency(i);
          if (parsed_.count(d->name()) != 0) continue;
          auto proto = std::make_unique<gpb::FileDescriptorProto>();
          d->CopyTo(proto.get());
          parsed_.insert(d->name());
          imported_.insert(d->name());
          files_.push_back(std::move(proto));
        }
        auto proto = std::make_unique<gpb::FileDescriptorProto>();
        known->CopyTo(proto.get());
        parsed_.insert(dep);
        imported_.insert(dep);
        files_.push_back(std::move(proto));
      }
      // Otherwise the import is left to whatever pb has loaded, or loads later.
    }
    return true;
  }

  // The files built (names resolved), imports first; only `main` unless `imports`.
  bool Finish(const std::string& main, bool imports, std::string* out, std::string* error) {
    gpb::DescriptorPool pool;
    pool.AllowUnknownDependencies();
    gpb::FileDescriptorSet set;
    std::set<std::string> built;
    std::function<bool(const gpb::FileDescriptorProto&)> build =
        [&](const gpb::FileDescriptorProto& file) -> bool {
      if (!built.insert(file.name()).second) return true;
      for (const std::string& dep : file.dependency())
        for (const auto& f : files_)
          if (f->name() == dep && !build(*f)) return false;
      PoolErrors errors;
      const gpb::FileDescriptor* fd = pool.BuildFileCollectingErrors(file, &errors);
      if (fd == nullptr) {
        *error = errors.error.empty() ? file.name() + ": cannot build" : errors.error;
        return false;
      }
      if (file.name() == main || (imports && imported_.count(file.name()) != 0)) {
        gpb::FileDescriptorProto* out = set.add_file();
        fd->CopyTo(out);
        fd->CopyJsonNameTo(out);
      }
      return true;
    };
    for (const auto& f : files_)
      if (!build(*f)) return false;
    *out = set.SerializeAsString();
    return true;
  }

  // Finds `name` through the paths.
  bool Find(const std::string& name, std::string* body) const {
    if (!name.empty() && name[0] == '/') return ReadWhole(name, body);
    for (const std::string& dir : paths_) {
      std::string path = dir.empty() || dir == "." ? name : dir + "/" + name;
      if (ReadWhole(path, body)) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<gpb::FileDescriptorProto>> files_;
  std::set<std::string> parsed_;
  std::set<std::string> imported_;
};

std::vector<std::string> Paths(lua_State* L, int index) {
  std::vector<std::string> paths;
  if (lua_istable(L, index)) {
    size_t n = lua_objlen(L, index);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, index, static_cast<int>(i));
      if (lua_isstring(L, -1)) paths.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  if (paths.empty()) paths.emplace_back(".");
  return paths;
}

// compile(text | nil, name, paths, include_imports[, from_file]) -> set. With from_file, `name`
// is found through the paths and `text` is ignored. Raises on errors.
int Compile(lua_State* L) {
  size_t n = 0;
  const char* text = lua_isnoneornil(L, 1) ? nullptr : luaL_checklstring(L, 1, &n);
  const char* name = luaL_optstring(L, 2, "<input>");
  bool imports = lua_toboolean(L, 4) != 0;
  bool ok;
  {
    // A file without a syntax line is proto2, which the parser would also log as a warning.
    gpb::LogSilencer quiet;
    Compiler compiler(Paths(L, 3));
    std::string error, body, out;
    if (text != nullptr) {
      body.assign(text, n);
      ok = true;
    } else {
      ok = compiler.Find(name, &body);
      if (!ok) error = std::string("cannot open '") + name + "' (looked in the compiler's paths)";
    }
    ok = ok && compiler.Add(body, name, &error) && compiler.Finish(name, imports, &out, &error);
    if (ok)
      lua_pushlstring(L, out.data(), out.size());
    else
      lua_pushlstring(L, error.data(), error.size());
  }
  if (!ok) return lua_error(L);
  return 1;
}

const char kProtocLua[] = R"lua(
local compile = ...
local pb = require "pb"

local M = {paths = {}, include_imports = false}
M.__index = M

function M.new()
  return setmetatable({paths = {}, include_imports = false}, M)
end

function M:compile(text, name)
  return compile(text, name, self.paths, self.include_imports)
end

function M:compilefile(path)
  return compile(nil, path, self.paths, self.include_imports)
end

-- Compiles with the imports it read and loads the set into pb: pb.load's results.
function M:load(text, name)
  return pb.load(compile(text, name, self.paths, true))
end

function M:loadfile(path)
  return pb.load(compile(nil, path, self.paths, true))
end

return M
)lua";

}  // namespace

extern "C" int luaopen_protoc(lua_State* L) {
  if (luaL_loadbuffer(L, kProtocLua, sizeof kProtocLua - 1, "=protoc") != 0) return lua_error(L);
  lua_pushcfunction(L, Compile);
  lua_call(L, 1, 1);
  return 1;
}
