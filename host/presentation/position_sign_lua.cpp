// PositionSign and SignInfo as scripts see them. Signs is a table of the component's own SignInfo
// records, so changing a record changes the component.
#include <memory>
#include <vector>

#include "host/presentation/position_sign.h"
#include "host/presentation/presentation_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterPositionSign(lua::State& L) {
  lua::Class<SignInfo>(L, "AppFramework", "SignInfo")
      .Doc("One position marker: a name and a local position")
      .Constructor<>()
      .Property("name", &SignInfo::name)
      .Property("localPosition", &SignInfo::localPosition);
  lua::Class<PositionSign, engine::Behaviour>(L, "AppFramework", "PositionSign")
      .Doc("A set of named position markers placed in the editor")
      .Property(
          "Signs", [](PositionSign* p) { return p->Signs; },
          [](PositionSign* p, std::vector<std::shared_ptr<SignInfo>> signs) {
            std::erase(signs, nullptr);
            p->Signs = std::move(signs);
          })
      .Property("objectSettingsFoldout", &PositionSign::objectSettingsFoldout);
  lua::RegisterComponentType<PositionSign>(L);
}

}  // namespace AppFramework
