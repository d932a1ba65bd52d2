// TextAsset and Resources.Load: built-in assets by name, owned by the Lua values that hold them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/log.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/text/font.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

void WarnMissingResource(std::string_view call, std::string_view name, const std::string& type) {
  // Tested first, so a miss costs one check and no string building when development warnings are
  // off.
  if (!engine::Log::DevelopmentWarnings()) return;
  const std::string root = engine::Application::resourcesPath();
  // With call Resources.Load, name "ui/a", type TextAsset and root "R" this reads:
  // Resources.Load("ui/a", TextAsset) found nothing: no built-in resource "R/ui/a.*" of type
  // TextAsset; nil is returned. An empty type drops both mentions of it, and an empty root gives
  // "no built-in resource folder is set".
  engine::Log::Warning(std::string(call) + "(\"" + std::string(name) + "\"" +
                       (type.empty() ? "" : ", " + type) +
                       ") found nothing: no built-in resource " +
                       (root.empty() ? std::string("folder is set")
                                     : "\"" + root + "/" + std::string(name) + ".*\"") +
                       (type.empty() ? std::string() : " of type " + type) + "; nil is returned");
}

void RegisterResources(State& state) {
  using engine::Resources;
  using engine::TextAsset;

  Class<TextAsset, engine::Object>(state, "Engine", "TextAsset")
      .Constructor([](std::optional<std::string> text) {
        std::string t = text.value_or(std::string());
        // The bytes are copied from begin to end, not up to a terminator, so zero bytes inside the
        // text are kept. No argument gives an asset with no bytes.
        return OwnedObject{
            std::make_shared<TextAsset>(std::string(), std::vector<uint8_t>(t.begin(), t.end()))};
      })
      .Property("text", &TextAsset::text)
      .Property("bytes", &TextAsset::bytes);

  Class<engine::Prefab, engine::Object>(state, "Engine", "Prefab");

  // Load(name[, type]): any asset kind by name (fonts too); nil when there is none of that type.
  Class<Resources>(state, "Engine", "Resources")
      .Doc("Built-in resources by path under Assets/Resources")
      .StaticFunction("Load",
                      [](std::string_view name, std::optional<ClassArg> type) -> OwnedObject {
                        OwnedObject out;
                        // IsA also accepts classes derived from Font. With no type given, the test
                        // is skipped and LoadAsset does the lookup.
                        if (type && type->cls->IsA(TypeKeyOf<engine::Font>()))
                          out = {Resources::Load<engine::Font>(name)};
                        else
                          out = {Resources::LoadAsset(name, TypeNameOf(type))};
                        if (!out.object)
                          WarnMissingResource("Resources.Load", name,
                                              type ? type->cls->name : std::string());
                        return out;
                      })
      .StaticFunction("LoadAsync",
                      [](std::string name, std::optional<ClassArg> type) {
                        // The name is taken as a std::string because a view into Lua's memory
                        // could not be relied on after this call returns.
                        return Resources::LoadAsync(std::move(name), TypeNameOf(type));
                      })
      .StaticFunction("LoadAll",
                      [](std::string_view path, std::optional<ClassArg> type) {
                        std::vector<OwnedObject> out;
                        // Each asset gets its own OwnedObject, so a script may keep one entry and
                        // drop the rest. No match gives an empty array, without a warning.
                        for (auto& a : Resources::LoadAll(path, TypeNameOf(type)))
                          out.push_back({a});
                        return out;
                      })
      .StaticFunction("UnloadUnusedAssets", [] { return Resources::UnloadUnusedAssets(); });
}

}  // namespace lua::engine_face
