// `apphost api` and the listing under it: the listing names exactly what the state holds, the
// checked-in outputs are current, and the four formats are well formed (the Lua language
// server is not packaged, so its annotation syntax is checked here against its documented tags).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/ground/app_const.h"
#include "platform/lua/api_listing.h"
#include "platform/lua/class.h"
#include "platform/lua/class_registry.h"
#include "tests/support/host_fixture.h"
#include "tests/support/run_apphost.h"

namespace apphost_test {
namespace {

using Result = ApphostResult;

// The whole file as bytes, with no newline translation. A file that can't be opened gives an empty
// string, so the comparisons below fail on it like on any other difference.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ApiListingTest : public HostFixture {};

// Raw string keys of a registry table (own keys only, not the base class's).
std::set<std::string> OwnKeys(lua_State* L, int ref, bool functionsOnly) {
  std::set<std::string> out;
  // Pushes the table, then nil as the first key: at each lua_next call the key is on top and the
  // table is at -2.
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    const bool keep = !functionsOnly || lua_isfunction(L, -1);
    // false marks a read-only property that hides a base setter: no member of its own
    if (lua_type(L, -2) == LUA_TSTRING && keep && !lua_isboolean(L, -1))
      out.insert(lua_tostring(L, -2));
    // Drops the value but leaves the key, which the next lua_next needs. The lua_type test above
    // comes before lua_tostring for the same reason: lua_tostring would turn a number key into a
    // string in place and upset the traversal.
    lua_pop(L, 1);
  }
  // The last lua_next popped its key, so only the table is left; removing it leaves the stack as
  // it was found.
  lua_pop(L, 1);
  return out;
}

TEST_F(ApiListingTest, ListsExactlyTheMembersTheStateResolves) {
  ASSERT_TRUE(StartHost());
  lua::ApiListing listing = lua::ListApi(L());
  lua_State* Ls = L().L();
  ASSERT_GT(listing.types.size(), 100u);
  for (const auto& owned : L().classes().classes) {
    const lua::ClassInfo& c = *owned;
    const lua::ApiType* t = nullptr;
    for (const auto& candidate : listing.types)
      if (candidate.fullName == c.fullName) t = &candidate;
    ASSERT_NE(t, nullptr) << c.fullName << " is not listed";
    // The listed members are sorted into four sets, one for each registry table they are compared
    // with. Set equality catches both a registered name that is not listed and a listed name that
    // is not registered.
    std::set<std::string> methods, statics, props, staticProps;
    for (const auto& m : t->members) {
      switch (m.kind) {
        case lua::ApiMember::Kind::Method:
          methods.insert(m.name);
          break;
        case lua::ApiMember::Kind::StaticFunction:
          statics.insert(m.name);
          break;
        case lua::ApiMember::Kind::Property:
          props.insert(m.name);
          break;
        case lua::ApiMember::Kind::StaticProperty:
          staticProps.insert(m.name);
          break;
      }
    }
    // The listing keeps constructors apart from the members, while the class table holds them as a
    // function named New.
    if (!t->constructors.empty()) statics.insert("New");
    // Methods and static functions count only function values, so other values stored in those
    // tables are passed over. The getter tables count every string key whose value is not a
    // boolean.
    EXPECT_EQ(OwnKeys(Ls, c.methodsRef, true), methods) << c.fullName << " methods";
    EXPECT_EQ(OwnKeys(Ls, c.classTableRef, true), statics) << c.fullName << " static functions";
    EXPECT_EQ(OwnKeys(Ls, c.gettersRef, false), props) << c.fullName << " properties";
    EXPECT_EQ(OwnKeys(Ls, c.staticGettersRef, false), staticProps)
        << c.fullName << " static properties";
    for (const auto& m : t->members) {
      if (m.IsFunction()) continue;
      const int setters = m.IsStatic() ? c.staticSettersRef : c.settersRef;
      // A property is read-only when its own setter table has no entry that counts. OwnKeys skips
      // booleans, so a setter stored as false must be listed as read-only too.
      EXPECT_EQ(m.readOnly, !OwnKeys(Ls, setters, false).count(m.name))
          << c.fullName << "." << m.name << " read-only mark";
    }
  }
}

TEST_F(ApiListingTest, SignaturesNameRegisteredClassesAndOverloads) {
  ASSERT_TRUE(StartHost());
  lua::ApiListing listing = lua::ListApi(L());
  const lua::ApiType* rm = listing.FindType("ResourceManager");
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(rm->base, "Behaviour");
  EXPECT_TRUE(rm->component);
  const lua::ApiMember* load = nullptr;
  for (const auto& m : rm->members)
    if (m.name == "LoadAsset") load = &m;
  ASSERT_NE(load, nullptr);
  ASSERT_EQ(load->overloads.size(), 3u);
  EXPECT_EQ(load->overloads[0].params,
            (std::vector<std::string>{"string", "string[]", "function"}));
  const lua::ApiType* banner = listing.FindType("BannerCallback");
  ASSERT_NE(banner, nullptr);
  bool sawSlot = false;
  for (const auto& m : banner->members)
    if (m.name == "OnAdLoadFail_Lua") {
      // Remembers that the loop met the slot; without it a missing OnAdLoadFail_Lua would skip
      // both checks and pass.
      sawSlot = true;
      EXPECT_FALSE(m.readOnly);
      EXPECT_EQ(m.calls, "placementId: string, code: string, message: string");
    }
  EXPECT_TRUE(sawSlot);
  bool sawEnum = false;
  for (const auto& e : listing.enums) sawEnum = sawEnum || !e.values.empty();
  EXPECT_TRUE(sawEnum);
}

TEST_F(ApiListingTest, UnknownMembersAreQuietInRelease) {
  ASSERT_TRUE(StartHost());
  // Debug mode is off only while InitStart runs and is on again before the script does, so the
  // silence checked below has to come from the state InitStart set up.
  AppFramework::AppConst::DebugMode = false;
  AppFramework::LuaManager::Instanse()->InitStart();
  AppFramework::AppConst::DebugMode = true;
  Run("local x = WebRequestManager.Instance; local y = GameObject.New('a').nmae");
  EXPECT_FALSE(log_.Contains("does not exist"));
}

TEST(ApiCommand, CheckedInOutputsAreCurrent) {
  const fs::path root = APPHOST_SOURCE_DIR;
  for (const auto& [format, file] :
       {std::pair<std::string, fs::path>{"markdown", root / "docs/lua-api.md"},
        {"luacheck", root / "examples/demo/apphost.luacheck.lua"}}) {
    Result r = RunApphost("api --format " + format);
    ASSERT_EQ(r.code, 0) << r.output;
    // Compared inside EXPECT_TRUE so that a failure prints the short message rather than both
    // texts in full.
    EXPECT_TRUE(r.output == ReadFile(file))
        << file << " is stale (the registrations changed): regenerate it with scripts/update-api";
  }
}

TEST(ApiCommand, NativeModuleDescriptionsNameLiveFunctions) {
  // Quiet unless a described function is missing from its module (a stale description).
  Result r = RunApphost("api --format json -o /dev/null");
  EXPECT_EQ(r.code, 0);
  // The listing itself goes to /dev/null, so whatever is captured here is a complaint.
  EXPECT_EQ(r.output, "");
}

TEST(ApiCommand, WritesTheEditorFilesIntoAGameKeepingItsOwnSettings) {
  TempDir dir;
  WriteFile(dir.path() / ".luacheckrc", "std = \"mine\"\n");
  Result r = RunApphost("api --game " + dir.path().string());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(ReadFile(dir.path() / ".apphost/apphost.lua").find("---@class GameObject"),
            std::string::npos);
  EXPECT_NE(ReadFile(dir.path() / "apphost.luacheck.lua").find("WebRequestManager"),
            std::string::npos);
  EXPECT_NE(ReadFile(dir.path() / ".luarc.json").find("workspace.library"), std::string::npos);
  // The settings file that was there before the command must come through byte for byte, while the
  // other three files are written around it.
  EXPECT_EQ(ReadFile(dir.path() / ".luacheckrc"), "std = \"mine\"\n");
}

TEST(ApiCommand, WritesJsonForTools) {
  Result r = RunApphost("api --format json");
  // Only the first 500 characters go into the failure message, as the listing is long.
  ASSERT_EQ(r.code, 0) << r.output.substr(0, 500);
  auto j = nlohmann::json::parse(r.output);
  bool found = false;
  for (const auto& t : j["types"])
    if (t["name"] == "WebRequestManager") {
      found = true;
      EXPECT_EQ(t["namespace"], "AppFramework");
      EXPECT_EQ(t["area"], "Web");
    }
  EXPECT_TRUE(found);
  std::set<std::string> modules;
  for (const auto& m : j["modules"]) modules.insert(m["name"]);
  for (const char* m : {"pb", "protobuf.c", "struct", "cjson", "lpeg", "socket", "bit"})
    EXPECT_TRUE(modules.count(m)) << m;
  EXPECT_NE(RunApphost("api --format yaml").code, 0);
}

// A type expression as the language server reads it: names (dotted), `?`, `[]`, `|`,
// `fun(name: type, ...): type`, `table<K, V>`.
class TypeParser {
 public:
  // A recursive descent over one string with pos_ as the shared cursor. A failed rule does not
  // rewind, so an object is good for one Leading() call. With "string[] the names", Name stops at
  // 6, the brackets move the cursor to 8, and the blank there ends the type.
  explicit TypeParser(std::string s) : s_(std::move(s)) {}
  // A type followed by nothing or by a blank and a description.
  bool Leading() { return Union() && (pos_ == s_.size() || s_[pos_] == ' '); }

 private:
  // One or more types joined by '|' with no blanks around it: "string|nil" passes, "string|" fails
  // because a type must follow.
  bool Union() {
    if (!Single()) return false;
    while (Eat('|'))
      if (!Single()) return false;
    return true;
  }
  bool Single() {
    // The "fun(" and "table<" forms are tried before a plain name, since Name would accept "fun"
    // and stop at the bracket. The compare calls need pos_ to be at most the string's length, or
    // they throw.
    if (s_.compare(pos_, 4, "fun(") == 0) {
      pos_ += 4;
      // An immediate ')' is an empty parameter list. Otherwise each comma demands another "name:
      // type", so "fun(a: string,)" is refused.
      if (!Eat(')')) {
        do {
          Space();
          if (!Name(true) || !Eat(':')) return false;
          Space();
          if (!Union()) return false;
        } while (Eat(','));
        if (!Eat(')')) return false;
      }
      // The return part is optional and may list several types, as in "fun(): string, number".
      if (Eat(':')) {
        Space();
        do {
          Space();
          if (!Union()) return false;
        } while (Eat(','));
      }
    } else if (s_.compare(pos_, 6, "table<") == 0) {
      pos_ += 6;
      if (!Union() || !Eat(',')) return false;
      Space();
      if (!Union() || !Eat('>')) return false;
    } else if (!Name(false)) {
      return false;
    }
    while (s_.compare(pos_, 2, "[]") == 0) pos_ += 2;
    // The optional mark comes after the array brackets: "string[]?" is read whole, while
    // "string?[]" leaves the cursor on '[' and Leading() refuses it.
    Eat('?');
    return true;
  }
  // With param set, "..." is a name of its own and a trailing '?' marks an optional parameter.
  bool Name(bool param) {
    const size_t start = pos_;
    if (param && s_.compare(pos_, 3, "...") == 0) {
      pos_ += 3;
      return true;
    }
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) ||
                                s_[pos_] == '_' || s_[pos_] == '.'))
      ++pos_;
    if (param) Eat('?');
    // The length test comes first, so s_[start] is read only when at least one character was
    // taken.
    return pos_ > start && !std::isdigit(static_cast<unsigned char>(s_[start]));
  }
  // Moves the cursor only on a match and returns false at the end of the string, so callers need
  // no bounds check.
  bool Eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Space() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  std::string s_;
  size_t pos_ = 0;
};

TEST(ApiCommand, LanguageServerAnnotationsFollowTheDocumentedTags) {
  Result r = RunApphost("api --format luals");
  ASSERT_EQ(r.code, 0) << r.output.substr(0, 500);
  // The file is Lua the server can read.
  lua_State* L = luaL_newstate();
  // luaL_loadbuffer compiles the text without running it; on failure the error message is on top
  // of the stack.
  EXPECT_EQ(luaL_loadbuffer(L, r.output.data(), r.output.size(), "=luals"), 0)
      << lua_tostring(L, -1);
  lua_close(L);

  const std::regex cls(R"(---@class ([A-Za-z_][\w.]*)(: ([A-Za-z_][\w.]*))?)");
  // The type, then an optional description, follows each of these.
  const std::regex field(R"(---@field [A-Za-z_]\w* (.+))");
  // The inner groups do not capture, so the type is m[1] here as in the other patterns that carry
  // one.
  const std::regex param(R"(---@param (?:[A-Za-z_]\w*|\.\.\.)\?? (.+))");
  const std::regex ret(R"(---@return (.+))");
  const std::regex overload(R"(---@overload (fun\(.*))");
  const std::regex enm(R"(---@enum ([A-Za-z_]\w*))");
  const std::regex type(R"(---@type (.+))");
  std::istringstream lines(r.output);
  std::string line;
  std::set<std::string> classes;
  int annotations = 0;
  std::smatch m;
  while (std::getline(lines, line)) {
    // Only lines that begin with the tag are checked; an indented annotation would be passed over.
    if (line.rfind("---@", 0) != 0) continue;
    ++annotations;
    std::string typeText;
    if (line == "---@meta") continue;
    if (std::regex_match(line, m, cls)) {
      // m refers into line, so the name is copied into the set before the next getline overwrites
      // it.
      EXPECT_TRUE(classes.insert(m[1]).second) << "class declared twice: " << line;
      continue;
    }
    if (std::regex_match(line, m, field) || std::regex_match(line, m, param) ||
        std::regex_match(line, m, type) || std::regex_match(line, m, ret) ||
        std::regex_match(line, m, overload))
      typeText = m[1];
    else if (std::regex_match(line, m, enm))
      continue;
    else
      ADD_FAILURE() << "not an annotation the server documents: " << line;
    // Empty after an unknown tag, which has already been reported and has no type to parse.
    if (!typeText.empty()) {
      EXPECT_TRUE(TypeParser(typeText).Leading()) << "bad type in: " << line;
    }
  }
  // A listing without annotations would pass the loop unchecked; this minimum makes it fail.
  EXPECT_GT(annotations, 1000);
  for (const char* c : {"GameObject", "ResourceManager", "Vector3", "pb_module"})
    EXPECT_TRUE(classes.count(c)) << c;
}

}  // namespace
}  // namespace apphost_test
