// The one rule for relative names: a name from outside is read as a path below a root, with
// backslashes as separators, and refused when it could reach outside the root; a name the host
// wrote itself must already be in that form.
#include "platform/engine/base/file_io.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeRelativePath, NamesAreReadBelowTheRootOrRefused) {
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
    bool canonical;    // IsSafeRelativeName
  } cases[] = {
      {"a/b.txt", "a/b.txt", true},
      {"a\\b.txt", "a/b.txt", false},  // another system's separator
      {"./a//b/", "a/b", false},
      {"..", nullptr, false},
      {"a/../../etc/passwd", nullptr, false},
      {"a\\..\\..\\x", nullptr, false},  // climbs out through backslashes too
      {"..\\x", nullptr, false},
      {"/etc/passwd", nullptr, false},
      {"\\server\\share", nullptr, false},
      {"C:\\x", nullptr, false},
      {"", nullptr, false},
      {"./", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, reason;
    const bool ok = engine::SafeRelativePath(c.name, &out, &reason);
    EXPECT_EQ(ok, c.path != nullptr) << reason;
    if (ok) {
      EXPECT_EQ(out, c.path);
    }
    EXPECT_EQ(engine::IsSafeRelativeName(c.name), c.canonical);
  }
  EXPECT_FALSE(engine::IsSafeRelativeName(std::string_view("a\0b", 3)));
}

}  // namespace
