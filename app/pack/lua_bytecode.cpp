/*
 * Compiles Lua text with LuaJIT and puts the constant tables in the resulting dump into a fixed
 * order. LuaCompiler loads the source as a function on its state's stack; Check drops it, while
 * Compile dumps it and hands the bytes to CanonicalizeBytecode. That runs DumpReader over a copy,
 * which must step through every field in stream order just to reach the tables, and keeps the copy
 * only if the whole walk fits. Each call leaves the Lua stack at the height it found.
 */
#include "app/pack/lua_bytecode.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include <lua.hpp>

namespace apphost {

namespace {

// Walks the dump layout: header, then length-prefixed prototypes, each with its byte code,
// upvalue slots, GC constants, number constants and optional debug info.
class DumpReader {
 public:
  explicit DumpReader(std::string& dump) : d_(dump) {}

  void Canonicalize() {
    if (d_.size() < 5 || d_.compare(0, 3, "\x1bLJ") != 0) throw std::runtime_error("no header");
    pos_ = 4;  // signature and version
    // Bit 2 marks a stripped dump, which has no chunk name here and no debug sizes in its
    // prototypes, so strip_ must be set before either is read.
    const std::uint64_t flags = Uleb();
    strip_ = (flags & 2) != 0;
    if (!strip_) Skip(Uleb());  // chunk name
    for (;;) {
      const std::uint64_t len = Uleb();
      if (len == 0) break;
      const std::size_t end = pos_ + len;
      if (end > d_.size()) throw std::runtime_error("prototype past the end");
      Proto();
      // Still valid after sorting, because Table only reorders bytes and never changes the length.
      if (pos_ != end) throw std::runtime_error("prototype length mismatch");
    }
    if (pos_ != d_.size()) throw std::runtime_error("bytes after the last prototype");
  }

 private:
  void Need(std::size_t n) const {
    // Compares with what remains instead of adding n to pos_, so a huge length cannot wrap around.
    if (n > d_.size() - pos_) throw std::runtime_error("truncated");
  }
  void Skip(std::uint64_t n) {
    Need(n);
    pos_ += n;
  }
  std::uint8_t Byte() {
    Need(1);
    return static_cast<std::uint8_t>(d_[pos_++]);
  }
  // Reads seven bits per byte, lowest first, until a byte below 0x80: 0x96 0x01 gives 22 + (1 <<
  // 7) = 150. An eleventh byte is refused.
  std::uint64_t Uleb() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (shift > 63) throw std::runtime_error("bad number");
      const std::uint8_t b = Byte();
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (b < 0x80) return v;
    }
  }

  void Proto() {
    Skip(3);  // flags, parameters, frame size
    const std::uint8_t sizeuv = Byte();
    const std::uint64_t sizekgc = Uleb();
    const std::uint64_t sizekn = Uleb();
    const std::uint64_t sizebc = Uleb();
    std::uint64_t sizedbg = 0;
    if (!strip_) {
      sizedbg = Uleb();
      if (sizedbg) {
        Uleb();  // first line
        Uleb();  // line count
      }
    }
    Skip(sizebc * 4);
    // Upvalue slots take two bytes each, instructions four.
    Skip(std::uint64_t{sizeuv} * 2);
    for (std::uint64_t i = 0; i < sizekgc; ++i) GcConstant();
    for (std::uint64_t i = 0; i < sizekn; ++i) {
      // A 33-bit number whose low bit tells a double (a second number follows) from an integer;
      // its continuation bits sit where an ordinary one has them.
      const bool isDouble = (Peek() & 1) != 0;
      Uleb();
      if (isDouble) Uleb();
    }
    Skip(sizedbg);
  }

  std::uint8_t Peek() const {
    Need(1);
    return static_cast<std::uint8_t>(d_[pos_]);
  }

  // The type also carries a string's length: 8 means a string of 3 bytes.
  void GcConstant() {
    const std::uint64_t type = Uleb();
    if (type >= 5) {
      Skip(type - 5);  // string
    } else if (type == 1) {
      Table();
    } else if (type == 2 || type == 3) {
      Uleb(), Uleb();  // 64-bit integer
    } else if (type == 4) {
      Uleb(), Uleb(), Uleb(), Uleb();  // complex
    }                                  // 0: child prototype, written before this one
  }

  // Type codes differ from those in GcConstant: here 3 is an integer in one number and 4 is a
  // double in two.
  void TableValue() {
    const std::uint64_t type = Uleb();
    if (type >= 5) {
      Skip(type - 5);
    } else if (type == 3) {
      Uleb();
    } else if (type == 4) {
      Uleb(), Uleb();
    }  // nil, false, true
  }

  // Array values keep their order, since position is their index; only the hash pairs are sorted.
  // For {b = 2, a = 1} the keys are encoded as 06 62 and 06 61, so the pair for a is written
  // first.
  void Table() {
    const std::uint64_t narray = Uleb();
    const std::uint64_t nhash = Uleb();
    for (std::uint64_t i = 0; i < narray; ++i) TableValue();
    const std::size_t start = pos_;
    std::vector<std::pair<std::string, std::string>> pairs;  // key bytes, whole pair bytes
    for (std::uint64_t i = 0; i < nhash; ++i) {
      const std::size_t keyStart = pos_;
      TableValue();
      const std::size_t keyEnd = pos_;
      TableValue();
      // The pairs are copied out before anything is overwritten. Together they fill exactly the
      // bytes from start to pos_, so writing them back leaves pos_ correct.
      pairs.emplace_back(d_.substr(keyStart, keyEnd - keyStart),
                         d_.substr(keyStart, pos_ - keyStart));
    }
    std::sort(pairs.begin(), pairs.end());
    std::size_t at = start;
    for (const auto& [key, pair] : pairs) {
      d_.replace(at, pair.size(), pair);
      at += pair.size();
    }
  }

  std::string& d_;
  std::size_t pos_ = 0;
  bool strip_ = false;
};

// lua_dump may deliver the code in several pieces, so each is appended; returning zero lets it go
// on.
int Writer(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

bool CanonicalizeBytecode(std::string& dump, std::string* error) {
  // Tables are sorted while the walk is still under way, so a layout error found later would
  // otherwise leave the caller's dump half rewritten.
  std::string copy = dump;
  try {
    DumpReader(copy).Canonicalize();
  } catch (const std::exception& e) {
    if (error) *error = std::string("unexpected byte-code layout: ") + e.what();
    return false;
  }
  dump = std::move(copy);
  return true;
}

LuaCompiler::LuaCompiler() : L_(luaL_newstate()) {
  if (!L_) throw std::runtime_error("cannot create a Lua state");
  luaL_openlibs(L_);
}

LuaCompiler::~LuaCompiler() {
  lua_close(L_);
}

// On success the compiled function stays on the stack and the caller must remove it; on failure
// nothing is left. The "t" mode refuses byte code, and "@" makes messages name the chunk as a
// file.
bool LuaCompiler::Load(std::string_view source, const std::string& chunkName, std::string* error) {
  const std::string chunk = "@" + chunkName;
  if (luaL_loadbufferx(L_, source.data(), source.size(), chunk.c_str(), "t") != 0) {
    if (error) *error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "cannot load";
    lua_pop(L_, 1);
    return false;
  }
  return true;
}

bool LuaCompiler::Check(std::string_view source, const std::string& chunkName, std::string* error) {
  if (!Load(source, chunkName, error)) return false;
  lua_pop(L_, 1);
  return true;
}

std::optional<std::string> LuaCompiler::Compile(std::string_view source,
                                                const std::string& chunkName, bool strip,
                                                std::string* error) {
  if (!Load(source, chunkName, error)) return std::nullopt;
  std::string dump;
  if (strip) {
    // string.dump takes the strip flag; lua_dump always keeps debug info.
    lua_getglobal(L_, "string");
    lua_getfield(L_, -1, "dump");
    // Drops the string table and then moves dump below the function, giving the order lua_pcall
    // needs: dump, function, true.
    lua_remove(L_, -2);
    lua_insert(L_, -2);
    lua_pushboolean(L_, 1);
    if (lua_pcall(L_, 2, 1, 0) != 0 || !lua_isstring(L_, -1)) {
      if (error) *error = chunkName + ": cannot dump byte code";
      lua_pop(L_, 1);
      return std::nullopt;
    }
    size_t len = 0;
    const char* p = lua_tolstring(L_, -1, &len);
    // Copied by length, as byte code can contain zero bytes, and before the pop, since Lua owns
    // the buffer.
    dump.assign(p, len);
    lua_pop(L_, 1);
  } else {
    const int rc = lua_dump(L_, Writer, &dump);
    lua_pop(L_, 1);
    if (rc != 0) {
      if (error) *error = chunkName + ": cannot dump byte code";
      return std::nullopt;
    }
  }
  std::string why;
  if (!CanonicalizeBytecode(dump, &why)) {
    if (error) *error = chunkName + ": " + why;
    return std::nullopt;
  }
  return dump;
}

}  // namespace apphost
