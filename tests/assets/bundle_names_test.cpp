// Interned bundle names: every name keeps its id and its text while the table grows.
#include "host/assets/bundle_names.h"

#include <gtest/gtest.h>

#include <string>

namespace apphost_test {
namespace {

using AppFramework::BundleId;
using AppFramework::BundleNames;

TEST(BundleNamesTest, IdsAndNamesSurviveGrowth) {
  BundleNames names;
  bool fresh = false;
  const BundleId first = names.Intern("res/ui/bag.unity3d.bytes", &fresh);
  EXPECT_TRUE(fresh);
  const std::string_view firstName = names.Name(first);
  for (int i = 0; i < 5000; ++i)
    names.Intern("res/top/t" + std::to_string(i) + std::string(i % 7, 'x') + ".unity3d.bytes");
  EXPECT_EQ(names.size(), 5001u);
  EXPECT_EQ(names.Intern("res/ui/bag.unity3d.bytes", &fresh), first);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(firstName.data(), names.Name(first).data()) << "names never move";
  for (int i = 0; i < 5000; i += 499) {
    const std::string n =
        "res/top/t" + std::to_string(i) + std::string(i % 7, 'x') + ".unity3d.bytes";
    const BundleId id = names.Find(n);
    ASSERT_NE(id, BundleNames::kNone) << n;
    EXPECT_EQ(names.Name(id), n);
  }
  EXPECT_EQ(names.Find("res/top/t1.unity3d.bytes"), BundleNames::kNone) << "t1 is stored as t1x";
  EXPECT_EQ(names.Find(""), BundleNames::kNone);
  // A name longer than a storage block still gets one piece of its own.
  const std::string huge(100000, 'a');
  EXPECT_EQ(names.Name(names.Intern(huge)), huge);
}

}  // namespace
}  // namespace apphost_test
