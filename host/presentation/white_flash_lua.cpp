// WhiteFlash and its shared material as scripts see them.
#include <string>

#include "host/presentation/presentation_lua.h"
#include "host/presentation/white_flash.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterWhiteFlash(lua::State& L) {
  // The getters run on each read. Reading whiteFlashShader or sharedMaterial creates nothing, so
  // both hold null until a flash material is first made; GetShareMaterial is the call that makes
  // it.
  lua::Class<WhiteFlashMaterial, engine::Material>(L, "AppFramework", "WhiteFlashMaterial")
      .StaticProperty("WhiteFlashShaderName",
                      [] { return std::string(WhiteFlashMaterial::WhiteFlashShaderName); })
      .StaticProperty("whiteFlashShader",
                      [] { return lua::OwnedObject{WhiteFlashMaterial::whiteFlashShader}; })
      .StaticProperty("sharedMaterial",
                      [] { return lua::OwnedObject{WhiteFlashMaterial::sharedMaterial}; })
      .StaticFunction("GetShareMaterial",
                      [] { return lua::OwnedObject{WhiteFlashMaterial::GetShareMaterial()}; });

  // Reading m_sprite resolves the weak reference, giving null once the renderer is gone. Setting
  // m_body changes which material the renderer gets back when a flash ends. The iswhite property
  // has a getter only, so scripts can watch a flash but not alter its guard.
  lua::Class<WhiteFlash, engine::Behaviour>(L, "AppFramework", "WhiteFlash")
      .Method("DoWhiteFlash", &WhiteFlash::DoWhiteFlash)
      .Property(
          "m_sprite", [](WhiteFlash* w) { return w->m_sprite.get(); },
          [](WhiteFlash* w, engine::SpriteRenderer* r) { w->m_sprite = r; })
      .Property(
          "m_body", [](WhiteFlash* w) { return lua::OwnedObject{w->m_body}; },
          [](WhiteFlash* w, lua::OwnedArg<engine::Material> m) { w->m_body = m.object; })
      .Property("iswhite", [](WhiteFlash* w) { return w->iswhite; });
  lua::RegisterComponentType<WhiteFlash>(L);
}

}  // namespace AppFramework
