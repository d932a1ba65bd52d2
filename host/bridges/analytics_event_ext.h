// Analytics events with a parameter table from Lua: the one case the analytics SDK cannot take
// from scripts directly.
#pragma once

#include <string>

#include "platform/lua/reference.h"

namespace AppFramework {

class AnalyticsEventExt {
 public:
  // Sends `key` with the table's entries as parameters. Every key must be text: any other key
  // throws std::bad_cast (an invalid cast, raised to the Lua caller) before anything is sent.
  static void OnEventLua(const std::string& key, const lua::Table& luatable);
};

}  // namespace AppFramework
