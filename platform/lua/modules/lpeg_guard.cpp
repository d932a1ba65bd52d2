// Guards in front of the packaged lpeg (1.0.2, Debian's lua-lpeg) for faults of its own that end
// the process on patterns a script can build. Each is checked on the pattern trees lpeg builds
// (their layout is that version's, so the guards are installed only when lpeg.version() says
// 1.0.2):
//
// - An and predicate (#p) drops p's captures when it succeeds, but not the values a match-time
//   capture inside p left on the Lua stack: an assertion then aborts the match. Over a match-time
//   capture or a rule reference, #p is built as -(-p), which matches the same subjects, consumes
//   nothing and, like #p, gives no captures.
// - lpeg.B over a rule reference outside a grammar reaches an assertion while it checks for
//   captures: it is refused with a Lua error instead.
// - A grammar whose left recursion passes through a predicate or repetition over a nested
//   grammar ("a = -lpeg.P{...} * lpeg.V'a'") is not seen by lpeg's left-recursion check, which
//   takes the nested grammar's own nullability for the predicate's; lpeg then loops for ever
//   when it is used, or its compiler recurses until the C stack overflows. Every table becomes
//   a grammar through a guarded function, which checks its rules first with the predicate
//   counted as nullable, and raises lpeg's own "rule 'a' may be left recursive".
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/lua/c_stack.h"
#include "platform/lua/modules/modules.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// lpeg 1.0.2's tree node (lptree.h) and the head of its pattern userdata.
enum Tag : uint8_t {
  TChar = 0,
  TSet,
  TAny,
  TTrue,
  TFalse,
  TRep,
  TSeq,
  TChoice,
  TNot,
  TAnd,
  TCall,
  TOpenCall,
  TRule,
  TGrammar,
  TBehind,
  TCapture,
  TRunTime,
  kTagCount
};
struct Node {
  uint8_t tag;
  uint8_t cap;
  uint16_t key;  // ktable index of a rule's name (calls, rules)
  int32_t ps;    // second child, relative to this node
};
static_assert(sizeof(Node) == 8);
constexpr size_t kTreeOffset = sizeof(void*) + sizeof(int);  // after `code` and `codesize`
constexpr uint8_t kChildren[kTagCount] = {0, 0, 0, 0, 0, 1, 2, 2, 1, 1, 0, 0, 2, 1, 1, 1, 1};
constexpr int kMaxRules = 250;               // lpeg's MAXRULES: left calls followed in a row
constexpr long kMaxCheckSteps = 10'000'000;  // our own check stays bounded too
constexpr const char* kPatternType = "lpeg-pattern";

struct Tree {
  const Node* nodes = nullptr;
  size_t size = 0;
  bool has(size_t i) const { return i < size; }
  size_t second(size_t i) const {
    const int64_t j = static_cast<int64_t>(i) + nodes[i].ps;
    return j > static_cast<int64_t>(i) && j < static_cast<int64_t>(size) ? static_cast<size_t>(j)
                                                                         : size;
  }
};

bool IsPattern(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, kPatternType);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

// The tree of the pattern at `index`, or an empty one when it is no pattern.
Tree TreeOf(lua_State* L, int index) {
  Tree t;
  if (!IsPattern(L, index)) return t;
  const size_t bytes = lua_objlen(L, index);
  if (bytes < kTreeOffset + sizeof(Node)) return t;
  t.nodes = reinterpret_cast<const Node*>(static_cast<const char*>(lua_touserdata(L, index)) +
                                          kTreeOffset);
  t.size = (bytes - kTreeOffset) / sizeof(Node);
  return t;
}

// Whether the subtree at the root holds a node of one of the tags in `mask`.
bool Holds(const Tree& t, uint32_t mask) {
  std::vector<size_t> todo{0};
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    if (!t.has(i) || t.nodes[i].tag >= kTagCount) continue;
    const uint8_t tag = t.nodes[i].tag;
    if (mask & (1u << tag)) return true;
    if (kChildren[tag] >= 1) todo.push_back(i + 1);
    if (kChildren[tag] == 2) todo.push_back(t.second(i));
  }
  return false;
}

// The left-recursion check of a grammar table, before lpeg builds it.
class GrammarCheck {
 public:
  GrammarCheck(lua_State* L, int table) : L_(L), table_(table) {}

  // Raises lpeg's error when a rule may be left recursive.
  void Run() {
    lua_newtable(L_);  // rule name -> rule number
    names_ = lua_gettop(L_);
    lua_newtable(L_);  // rule number -> rule name
    keys_ = lua_gettop(L_);
    lua_newtable(L_);  // rule number -> pattern
    patterns_ = lua_gettop(L_);
    // The initial rule: [1] names it, or is it.
    lua_rawgeti(L_, table_, 1);
    if (lua_isstring(L_, -1)) {
      lua_pushvalue(L_, -1);
      lua_gettable(L_, table_);
      AddRule(-2, -1);
      lua_pop(L_, 2);
    } else {
      lua_pushinteger(L_, 1);
      AddRule(-1, -2);
      lua_pop(L_, 2);
    }
    if (rules_.empty()) return;  // lpeg says what is wrong with the initial rule
    lua_pushnil(L_);
    while (lua_next(L_, table_) != 0) {
      lua_pushvalue(L_, -2);
      lua_rawget(L_, names_);
      const bool known = !lua_isnil(L_, -1);
      lua_pop(L_, 1);
      const bool first = lua_type(L_, -2) == LUA_TNUMBER && lua_tonumber(L_, -2) == 1;
      if (!known && !first) AddRule(-2, -1);
      lua_pop(L_, 1);
    }
    ResolveCalls();
    std::vector<int> passed(kMaxRules);
    for (size_t r = 0; r < rules_.size(); ++r)
      if (used_[r]) Verify(static_cast<int>(r), 0, passed.data(), 0, false);
    lua_pop(L_, 3);
  }

 private:
  // A rule whose key and pattern are at the given (negative) stack indices.
  void AddRule(int key, int value) {
    key = lua_gettop(L_) + key + 1;
    value = lua_gettop(L_) + value + 1;
    const Tree t = TreeOf(L_, value);
    if (!t.size) return;  // not a pattern: lpeg refuses it
    const int number = static_cast<int>(rules_.size()) + 1;
    lua_pushvalue(L_, key);
    lua_pushinteger(L_, number - 1);
    lua_rawset(L_, names_);
    lua_pushvalue(L_, key);
    lua_rawseti(L_, keys_, number);
    lua_pushvalue(L_, value);  // keeps the tree alive
    lua_rawseti(L_, patterns_, number);
    rules_.push_back(t);
  }

  // Which rule each rule reference names (-1: none, which lpeg refuses itself).
  void ResolveCalls() {
    targets_.assign(rules_.size(), {});
    used_.assign(rules_.size(), false);
    used_[0] = true;
    for (size_t r = 0; r < rules_.size(); ++r) {
      const Tree& t = rules_[r];
      targets_[r].assign(t.size, -1);
      lua_rawgeti(L_, patterns_, static_cast<int>(r) + 1);
      lua_getfenv(L_, -1);  // the pattern's ktable
      lua_remove(L_, -2);
      std::vector<size_t> todo{0};
      while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        if (!t.has(i) || t.nodes[i].tag >= kTagCount) continue;
        const uint8_t tag = t.nodes[i].tag;
        if (tag == TGrammar) continue;  // complete: its calls are its own
        if (tag == TOpenCall && lua_istable(L_, -1)) {
          lua_rawgeti(L_, -1, t.nodes[i].key);
          lua_rawget(L_, names_);
          if (lua_isnumber(L_, -1)) {
            const int target = static_cast<int>(lua_tointeger(L_, -1));
            targets_[r][i] = target;
            used_[static_cast<size_t>(target)] = true;
          }
          lua_pop(L_, 1);
        }
        if (kChildren[tag] >= 1) todo.push_back(i + 1);
        if (kChildren[tag] == 2) todo.push_back(t.second(i));
      }
      lua_pop(L_, 1);
    }
  }

  void Step() {
    if (++steps_ > kMaxCheckSteps)
      luaL_error(L_, "grammar too complex to check for left recursion");
    if ((steps_ & 63) == 0 && lua::CStackExhausted()) lua::RaiseCStackOverflow(L_);
  }

  // lpeg's verifyrule over the rules as given: true when the pattern at node i of rule r can
  // succeed without consuming (or `nb` is set). A nested grammar under a predicate or
  // repetition counts as passable, where lpeg takes its own nullability.
  bool Verify(int r, size_t i, int* passed, int npassed, bool nb) {
    for (;;) {
      Step();
      const Tree& t = rules_[static_cast<size_t>(r)];
      if (!t.has(i) || t.nodes[i].tag >= kTagCount) return nb;
      switch (t.nodes[i].tag) {
        case TChar:
        case TSet:
        case TAny:
        case TFalse:
          return nb;
        case TTrue:
        case TBehind:
          return true;
        case TNot:
        case TAnd:
        case TRep:
          ++i;
          nb = true;
          break;
        case TCapture:
        case TRunTime:
          ++i;
          break;
        case TOpenCall: {
          const int target = targets_[static_cast<size_t>(r)][i];
          if (target < 0) return nb;
          if (npassed >= kMaxRules) LeftRecursive(passed, npassed);
          passed[npassed++] = target;
          r = target;
          i = 0;
          break;
        }
        case TSeq:
          if (!Verify(r, i + 1, passed, npassed, false)) return nb;
          i = t.second(i);
          break;
        case TChoice:
          nb = Verify(r, i + 1, passed, npassed, nb);
          i = t.second(i);
          break;
        case TGrammar:
          return nb || Nullable(t, i);
        default:  // calls and rules live inside complete grammars only
          return nb;
      }
    }
  }

  // lpeg's nullable over a complete tree (grammars already checked, so calls end).
  bool Nullable(const Tree& t, size_t i) {
    for (;;) {
      Step();
      if (!t.has(i) || t.nodes[i].tag >= kTagCount) return false;
      switch (t.nodes[i].tag) {
        case TChar:
        case TSet:
        case TAny:
        case TFalse:
        case TOpenCall:
          return false;
        case TRep:
        case TTrue:
        case TNot:
        case TBehind:
        case TAnd:
          return true;
        case TRunTime:
        case TCapture:
        case TGrammar:
        case TRule:
          ++i;
          break;
        case TSeq:
          if (!Nullable(t, i + 1)) return false;
          i = t.second(i);
          break;
        case TChoice:
          if (Nullable(t, t.second(i))) return true;
          ++i;
          break;
        case TCall:
          i = t.second(i);
          break;
        default:
          return false;
      }
    }
  }

  [[noreturn]] void LeftRecursive(const int* passed, int npassed) {
    for (int i = npassed - 1; i >= 0; --i) {
      for (int j = i - 1; j >= 0; --j) {
        if (passed[i] == passed[j]) {
          lua_rawgeti(L_, keys_, passed[i] + 1);
          const char* name = lua_tostring(L_, -1);
          if (name)
            luaL_error(L_, "rule '%s' may be left recursive", name);
          else
            luaL_error(L_, "rule '(a %s)' may be left recursive", luaL_typename(L_, -1));
        }
      }
    }
    luaL_error(L_, "too many left calls in grammar");
    __builtin_unreachable();
  }

  lua_State* L_;
  int table_;
  int names_ = 0, keys_ = 0, patterns_ = 0;
  std::vector<Tree> rules_;
  std::vector<std::vector<int>> targets_;
  std::vector<bool> used_;
  long steps_ = 0;
};

// Upvalues of a guarded function: the original, which arguments are patterns (bit k for
// argument k + 1), and what to check.
enum Guard : int { kGrammarsOnly = 0, kAndPredicate = 1, kBehind = 2 };

char kOriginalP;  // registry key of lpeg's own P

// Replaces a grammar table at `index` by its checked pattern.
void MakeGrammar(lua_State* L, int index) {
  GrammarCheck(L, index).Run();
  lua_pushlightuserdata(L, &kOriginalP);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, index);
  lua_call(L, 1, 1);
  lua_replace(L, index);
}

int Guarded(lua_State* L) {
  const int patternArgs = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  const int guard = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
  for (int k = 0; k < 2; ++k)
    if ((patternArgs & (1 << k)) && lua_type(L, k + 1) == LUA_TTABLE) MakeGrammar(L, k + 1);
  if (guard == kAndPredicate) {
    const Tree t = TreeOf(L, 1);
    if (t.size && Holds(t, (1u << TRunTime) | (1u << TOpenCall))) {
      lua_settop(L, 1);
      lua_pushvalue(L, lua_upvalueindex(4));  // the original not
      lua_pushvalue(L, lua_upvalueindex(4));
      lua_pushvalue(L, 1);
      lua_call(L, 1, 1);
      lua_call(L, 1, 1);
      return 1;
    }
  } else if (guard == kBehind) {
    const Tree t = TreeOf(L, 1);
    if (t.size && Holds(t, 1u << TOpenCall))
      return luaL_error(L,
                        "bad argument #1 to 'B' (pattern has a rule reference outside a grammar)");
  }
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Replaces t[name] (t at `table`) by its guarded form.
void Wrap(lua_State* L, int table, const char* name, int patternArgs, Guard guard) {
  lua_getfield(L, table, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushinteger(L, patternArgs);
  lua_pushinteger(L, guard);
  int upvalues = 3;
  if (guard == kAndPredicate) {
    lua_getfield(L, table, "__unm");
    ++upvalues;
  }
  lua_pushcclosure(L, &Guarded, upvalues);
  lua_setfield(L, table, name);
}

}  // namespace

extern "C" int luaopen_lpeg_guarded(lua_State* L) {
  luaopen_lpeg(L);
  const int lib = lua_gettop(L);
  lua_getfield(L, lib, "version");
  bool known = false;
  if (lua_isfunction(L, -1)) {
    lua_call(L, 0, 1);
    known = lua_isstring(L, -1) && std::strcmp(lua_tostring(L, -1), "1.0.2") == 0;
  }
  lua_pop(L, 1);
  luaL_getmetatable(L, kPatternType);
  const int meta = lua_gettop(L);
  if (!known || !lua_istable(L, meta)) {
    lua_pop(L, 1);
    return 1;
  }
  // The original P makes the checked grammars.
  lua_pushlightuserdata(L, &kOriginalP);
  lua_getfield(L, lib, "P");
  lua_rawset(L, LUA_REGISTRYINDEX);
  // Every argument lpeg turns from a table into a grammar.
  for (const char* name : {"P", "C", "Cs", "Ct", "Cg", "Cf", "Cmt", "match", "ptree", "pcode"})
    Wrap(L, lib, name, 1, kGrammarsOnly);
  Wrap(L, lib, "B", 1, kBehind);
  Wrap(L, meta, "__len", 1, kAndPredicate);  // before __unm, which it keeps unwrapped
  for (const char* name : {"__mul", "__add", "__sub"}) Wrap(L, meta, name, 3, kGrammarsOnly);
  for (const char* name : {"__pow", "__div", "__unm"}) Wrap(L, meta, name, 1, kGrammarsOnly);
  lua_pop(L, 1);
  return 1;
}
