// Lua compilation for packages: a syntax check of every Lua file and, in byte-code mode, its
// byte code in a canonical form.
//
// The runtime's string hashes are seeded at random per state, and a table constructor with
// constant keys ({a = 1, b = 2}) is dumped in hash order, so two compilations of one file can
// differ. CanonicalizeBytecode sorts those constant keys by their encoded bytes; loading such a
// table gives the same contents, and the dump becomes a function of the source alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct lua_State;

namespace apphost {

class LuaCompiler {
 public:
  LuaCompiler();
  ~LuaCompiler();
  LuaCompiler(const LuaCompiler&) = delete;
  LuaCompiler& operator=(const LuaCompiler&) = delete;

  // Parses `source` (text only, never byte code) as the chunk "@<chunkName>". On a syntax error
  // returns none and sets *error to the parser's "<chunkName>:<line>: <message>".
  bool Check(std::string_view source, const std::string& chunkName, std::string* error);

  // Parses and dumps canonical byte code; `strip` drops line numbers and local names.
  std::optional<std::string> Compile(std::string_view source, const std::string& chunkName,
                                     bool strip, std::string* error);

 private:
  bool Load(std::string_view source, const std::string& chunkName, std::string* error);
  lua_State* L_;
};

// Rewrites a byte-code dump in place into its canonical form; false (dump unchanged) when the
// dump does not have the layout this runtime writes.
bool CanonicalizeBytecode(std::string& dump, std::string* error);

}  // namespace apphost
