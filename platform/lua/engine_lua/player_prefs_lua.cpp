// PlayerPrefs: static access to the default preference store.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/device/prefs.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

// Gives scripts static access to the default preference store under Engine.PlayerPrefs. A call
// from Lua goes through Store(), which fetches the store or throws, and then on to the method of
// the same name, so no store pointer is kept between calls. The empty struct holds no data; it
// gives the class binding a C++ type to register under.
struct PlayerPrefsFace {};

// The store follows the launch profile, so it is looked up on every call.
std::shared_ptr<engine::Prefs> Store() {
  // The temporary shared_ptr in a call such as Store()->GetInt(...) lives to the end of that
  // expression, so the store cannot be destroyed while the call runs.
  auto prefs = engine::Prefs::Default();
  // Throwing here lets the lambdas below dereference the result without a check of their own.
  if (!prefs) throw Error("PlayerPrefs: the preference store is not available");
  return prefs;
}

}  // namespace

void RegisterPlayerPrefs(State& state) {
  Class<PlayerPrefsFace>(state, "Engine", "PlayerPrefs")
      .Doc("The persistent key-value store")
      .StaticFunction("GetInt",
                      [](std::string_view key, std::optional<int> defaultValue) {
                        // An omitted default becomes 0, so GetInt("k") and GetInt("k", 0) ask the
                        // same thing. HasKey is what tells an absent key from a stored 0.
                        return Store()->GetInt(key, defaultValue.value_or(0));
                      })
      .StaticFunction("GetFloat",
                      [](std::string_view key, std::optional<float> defaultValue) {
                        return Store()->GetFloat(key, defaultValue.value_or(0.0f));
                      })
      .StaticFunction("GetString",
                      [](std::string_view key, std::optional<std::string_view> defaultValue) {
                        return Store()->GetString(key, defaultValue.value_or(std::string_view()));
                      })
      .StaticFunction("SetInt",
                      [](std::string_view key, int value) { Store()->SetInt(key, value); })
      .StaticFunction("SetFloat",
                      [](std::string_view key, float value) { Store()->SetFloat(key, value); })
      .StaticFunction("SetString", [](std::string_view key,
                                      std::string_view value) { Store()->SetString(key, value); })
      .StaticFunction("HasKey", [](std::string_view key) { return Store()->HasKey(key); })
      .StaticFunction("DeleteKey", [](std::string_view key) { Store()->DeleteKey(key); })
      .StaticFunction("DeleteAll", [] { Store()->DeleteAll(); })
      .StaticFunction("Save", [] { Store()->Save(); });
}

}  // namespace lua::engine_face
