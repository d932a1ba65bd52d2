// "Did you mean": typos find their name however long the shared rest, other words find none.
#include "platform/engine/base/closest_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ClosestName, TyposFindTheirNameAndOtherWordsNone) {
  const std::vector<std::string> keys = {"enabled", "fill", "failCode", "location", "network"};
  const std::vector<std::string> members = {"Instanse", "GetInstanceID", "name"};
  const std::vector<std::string> bundles = {"res/ui/bag.unity3d.bytes", "res/ui/shop.unity3d.bytes",
                                            "res/common/icons.unity3d.bytes"};
  struct Case {
    const char* name;
    const std::vector<std::string>* known;
    const char* expected;  // "" for no suggestion
  } cases[] = {
      {"fil", &keys, "fill"},           // a letter missing
      {"locaton", &keys, "location"},   // a letter missing in the middle
      {"FailCode", &keys, "failCode"},  // case
      {"netwrok", &keys, "network"},    // two letters swapped
      {"ads", &keys, ""},               // another word
      {"fill", &keys, ""},              // itself is no suggestion
      {"res/ui/bga.unity3d.bytes", &bundles, "res/ui/bag.unity3d.bytes"},
      {"res/ui/shpo.unity3d.bytes", &bundles, "res/ui/shop.unity3d.bytes"},
      // The long shared prefix and suffix do not make another folder close.
      {"res/ui/cart.unity3d.bytes", &bundles, ""},
      // A longer name that merely contains a short one is another name.
      {"Instance", &members, "Instanse"},
      {"GetInstanseID", &members, "GetInstanceID"},
      {"nam", &members, "name"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::ClosestName(c.name, *c.known), c.expected) << c.name;
  // Best first, at most the count asked for.
  EXPECT_EQ(engine::ClosestNames("bat", {"cat", "bath", "bar", "batch"}, 2),
            (std::vector<std::string>{"cat", "bath"}));
  EXPECT_EQ(engine::ClosestNames("Instance", members), std::vector<std::string>{"Instanse"});
}

}  // namespace
