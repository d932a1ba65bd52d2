// LPeg patterns built from data and matched against the rest of it. The input is a program for a
// small stack machine (one byte an operation, operands from the bytes that follow) that builds a
// pattern from lpeg's constructors, captures and grammars; a '\0' ends it and the bytes after it
// are the subject. Building may raise a Lua error (a pattern lpeg refuses); matching (followed
// by a position capture) gives nil, the captures and a position within the subject, or a Lua
// error, and the same match twice gives the same results.
//
// lpeg comes from a Debian library built without coverage, so libFuzzer sees none of its code:
// the script reports what it built and what the match gave through `note`, which feeds extra
// counters, so inputs that make new kinds of patterns and outcomes are kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "platform/lua/modules/modules.h"
#include "platform/lua/state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// One Lua state serves the whole run: LLVMFuzzerInitialize fills it with `note`, `lpeg` and
// `fuzz_match`, and each input then calls into it. Anything a script leaves in a global would
// therefore be seen by later inputs, which is why the script keeps its stack and size tables local
// to one build.
std::unique_ptr<lua::State> state;

// Must stay above the largest index the script passes to `note`, or different events would share a
// counter. The ranges there do not overlap: operations with stack depth reach 239, operation pairs
// 256 to 1155, build errors 1200 to 1399, match errors 1400 to 1599, result shapes end at 1766,
// and end positions stop at 1864.
constexpr size_t kCounters = 4096;
// libFuzzer finds these counters by the section name and reads them as one byte each, next to its
// own coverage, so both the name and the uint8_t element type have to stay.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t gCounters[kCounters];

// Called from Lua as `note(index)`; a non-numeric argument raises a Lua error through
// luaL_checkinteger.
int Note(lua_State* L) {
  // The cast to an unsigned type comes before the remainder, so even a negative index lands inside
  // the array: -1 becomes 4095.
  uint8_t& c = gCounters[static_cast<size_t>(luaL_checkinteger(L, 1)) % kCounters];
  // Stops at 255 instead of wrapping, since a wrap to 0 would make an event hit 256 times look as
  // if it never happened.
  if (c < 255) ++c;
  return 0;
}

// Only `fuzz_match` and the globals it needs are visible outside the chunk. Since a zero byte ends
// the program, operation 0 is reached through bytes such as 30 or 60. For example, the bytes 30,
// 1, "a", 10, 0, "ab" push P("a"), wrap it in C and match "ab": the packed result is true, "a", 2,
// which notes 1600 + 3 * 8 + 2 = 1626 and position 1802. The raw literal keeps "\0" as an escape
// for Lua to read; a real zero byte would cut the text short in luaL_loadstring.
const char* const kScript = R"lua(
local P, R, S, V = lpeg.P, lpeg.R, lpeg.S, lpeg.V
local C, Cc, Cp, Cs, Ct, Cg, Cb, Carg, Cmt, Cf =
  lpeg.C, lpeg.Cc, lpeg.Cp, lpeg.Cs, lpeg.Ct, lpeg.Cg, lpeg.Cb, lpeg.Carg, lpeg.Cmt, lpeg.Cf
local names = { "a", "b", "c" }
-- Values as text that is the same in every run (no table or function addresses).
local function show(v)
  local t = type(v)
  if t == "string" or t == "number" or t == "boolean" or t == "nil" then return tostring(v) end
  return t
end
local function hash(s)
  local h = 0
  for k = 1, math.min(#s, 64) do h = (h * 31 + s:byte(k)) % 1000003 end
  return h
end

-- Builds the pattern the program describes; errors are lpeg's refusals.
local function build(program)
  local stack, i = {}, 1
  local function byte()
    local b = program:byte(i) or 0
    i = i + 1
    return b
  end
  local function text()
    local n = byte() % 8
    local s = program:sub(i, i + n - 1)
    i = i + n
    return s
  end
  -- The packaged lpeg (1.0.2) ends the process on three constructs of its own: an and predicate
  -- over a match-time capture giving values, a look-behind over a rule reference, and left
  -- recursion through a predicate over a nested grammar. The host's guards (lpeg_guard.cpp) turn
  -- them into matches or Lua errors, and the program builds them like any other.
  -- Repetitions copy their pattern, so nested ones grow it exponentially: a pattern's size is
  -- estimated (the sizes popped for it, plus one) and a repetition that would pass the bound is
  -- left out. Scripts that build such patterns pay in memory, which is not what this looks for.
  -- Rule references are counted the same way: lpeg's walks over a grammar (for a capture or a
  -- predicate over it) follow every reference, so rules that each name the next many times
  -- take time exponential in their number (docs/limits.md), which is not what this looks for
  -- either.
  local sizes = setmetatable({}, { __mode = "k" })
  local refs = setmetatable({}, { __mode = "k" })
  local popped, poppedRefs = 0, 0
  local function pop()
    local p = table.remove(stack)
    popped = popped + (p and sizes[p] or 1)
    poppedRefs = poppedRefs + (p and refs[p] or 0)
    return p or P(true)
  end
  local function push(p, ownRefs)
    sizes[p] = popped + 1
    refs[p] = poppedRefs + (ownRefs or 0)
    popped, poppedRefs = 0, 0
    stack[#stack + 1] = p
  end
  local previous = 0
  while i <= #program and #stack < 64 do
    local op = byte() % 30
    note(op * 8 + math.min(#stack, 7))
    note(256 + previous * 30 + op)
    previous = op
    if op == 0 then push(P(text()))
    elseif op == 1 then push(P(byte() % 5 - 2))           -- any n characters, or not
    elseif op == 2 then local s = text(); push(S(s))
    elseif op == 3 then local a, b = byte(), byte(); push(R(string.char(math.min(a, b), math.max(a, b))))
    elseif op == 4 then local b = pop(); push(pop() * b)
    elseif op == 5 then local b = pop(); push(pop() + b)
    elseif op == 6 then local b = pop(); push(pop() - b)
    elseif op == 7 then
      local p, n = pop(), byte() % 7 - 3
      if popped * (math.abs(n) + 1) > 4096 or poppedRefs * (math.abs(n) + 1) > 8 then
        push(p)
      else
        popped = popped * (math.abs(n) + 1)
        poppedRefs = poppedRefs * (math.abs(n) + 1)
        push(p ^ n)
      end
    elseif op == 8 then push(-pop())
    elseif op == 9 then push(#pop())
    elseif op == 10 then push(C(pop()))
    elseif op == 11 then push(Cs(pop()))
    elseif op == 12 then push(Ct(pop()))
    elseif op == 13 then push(Cc(byte(), text()))
    elseif op == 14 then push(Cp())
    elseif op == 15 then push(Cg(pop(), names[byte() % 3 + 1]))
    elseif op == 16 then push(Cb(names[byte() % 3 + 1]))
    elseif op == 17 then push(pop() / text())              -- string replacement, %n included
    elseif op == 18 then push(pop() / { x = "y", [1] = 2 })
    elseif op == 19 then push(pop() / function(...) return select("#", ...), ... end)
    elseif op == 20 then push(Carg(byte() % 3 + 1))
    elseif op == 21 then
      -- A match-time capture: its answer comes from the next byte, as true, false, a position
      -- (possibly out of range) or extra values.
      local answer = byte()
      local inner = pop()
      push(Cmt(inner, function(s, at, ...)
        local k = answer % 4
        if k == 0 then return true end
        if k == 1 then return false end
        if k == 2 then return at + answer % 5 - 2 end
        return at, ...
      end))
    elseif op == 22 then push(Cf(pop(), function(a, b) return show(a) .. show(b) end))
    elseif op == 23 then push(V(names[byte() % 3 + 1]), 1)
    elseif op == 24 then
      -- A grammar of up to three rules from the stack; the first is the start.
      local g = {}
      for k = 1, byte() % 3 + 1 do g[names[k]] = pop() end
      g[1] = names[1]
      push(P(g))
    elseif op == 25 then push(lpeg.B(pop()))
    elseif op == 26 then push(P(function(s, at) return at end))
    elseif op == 27 then push(lpeg.locale()[({ "alpha", "digit", "space", "punct" })[byte() % 4 + 1]])
    elseif op == 28 then push(Cs(pop() / ""))
    else push(pop() * pop()) end
  end
  local p = pop()
  for k = #stack, 1, -1 do p = stack[k] * p end
  return p
end

local function pack(...) return { n = select("#", ...), ... } end
local function same(a, b)
  if a.n ~= b.n then return false end
  for k = 1, a.n do
    local x, y = a[k], b[k]
    if type(x) ~= type(y) then return false end
    if type(x) ~= "table" and type(x) ~= "function" and x ~= y and x == x then return false end
  end
  return true
end

function fuzz_match(input)
  local cut = input:find("\0", 1, true) or #input + 1
  local program, subject = input:sub(1, cut - 1), input:sub(cut + 1)
  local built, pattern = pcall(build, program)
  if not built then
    note(1200 + hash(tostring(pattern)) % 200)
    return
  end
  -- The position after the match comes last, behind the pattern's own captures.
  local ended = pattern * Cp()
  local first = pack(pcall(lpeg.match, ended, subject, 1, "x", 2))
  if not first[1] then
    assert(type(first[2]) == "string", "match failed without a message")
    note(1400 + hash(first[2]) % 200)
    return
  end
  local r = first[2]
  if r ~= nil then
    local at = first[first.n]
    assert(type(at) == "number" and at >= 1 and at <= #subject + 1,
           "match position " .. tostring(at) .. " outside the subject")
  end
  local kinds = { ["nil"] = 0, number = 1, string = 2, table = 3, boolean = 4, ["function"] = 5 }
  note(1600 + math.min(first.n, 20) * 8 + (kinds[type(r)] or 6))
  if r ~= nil then note(1800 + math.min(first[first.n], 64)) end
  assert(same(first, pack(pcall(lpeg.match, ended, subject, 1, "x", 2))),
         "the same match gave other results")
  -- Anchored elsewhere, and through the pattern's own method.
  pcall(pattern.match, pattern, subject, -1)
  pcall(lpeg.match, pattern, subject, #subject + 5)
end
)lua";

}  // namespace

// libFuzzer calls this once before the first input. The order matters: the libraries and `lpeg`
// have to be in place before the script chunk runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  state = std::make_unique<lua::State>();
  state->OpenLibs();
  lua_State* L = state->L();
  lua_pushcfunction(L, Note);
  lua_setglobal(L, "note");
  // The opener is called directly and its single result becomes the global `lpeg`. The script's
  // first lines read lpeg.P and the other constructors into locals while the chunk loads, so
  // setting the global later would fail there.
  lua_pushcfunction(L, luaopen_lpeg_guarded);
  lua_call(L, 0, 1);
  lua_setglobal(L, "lpeg");
  // A syntax error skips the call, and a runtime error comes from it; both leave their message on
  // top of the stack, where index -1 finds it.
  if (luaL_loadstring(L, kScript) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    fuzz::Fail(std::string("fuzz script: ") + lua_tostring(L, -1));
  // Exit handlers run in reverse order of registration, so this one closes the state before the
  // destructors of statics built before main. The destructor of `state` itself then finds it
  // empty.
  std::atexit([] { state.reset(); });
  return 0;
}

// There is no selector byte here: the whole input goes to `fuzz_match`. An empty one is valid too,
// building P(true) and matching at position 1 of an empty subject.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = state->L();
  lua_getglobal(L, "fuzz_match");
  // The explicit length keeps zero bytes, which the script needs to split the program from the
  // subject.
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  // The script catches errors from building and matching with its own pcall, so what arrives here
  // is something else, such as a failed assert, and aborts the run.
  if (lua_pcall(L, 1, 0, 0) != 0) fuzz::Fail(std::string("fuzz script: ") + lua_tostring(L, -1));
  // The state outlives the input, so the stack is emptied for the next one.
  lua_settop(L, 0);
  static unsigned runs = 0;
  // Patterns and captures from past inputs pile up as garbage in the shared state. A full
  // collection on runs 256, 512 and so on bounds that without paying for one on every input.
  if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
