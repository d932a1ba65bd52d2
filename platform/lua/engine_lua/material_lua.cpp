// Shader (found by name) and Material (shader and colour) as scripts see them; materials made by
// scripts are owned by their Lua values.
#include <memory>
#include <string>

#include "platform/engine/graphics/material.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

void RegisterMaterials(State& state) {
  using engine::Material;
  using engine::Shader;
  Class<Shader, engine::Object>(state, "Engine", "Shader")
      .StaticFunction("Find", [](std::string name) { return OwnedObject{Shader::Find(name)}; });
  Class<Material, engine::Object>(state, "Engine", "Material")
      // Material.New(shader) or Material.New(material), which copies it.
      .Constructor([](OwnedObject from) -> OwnedObject {
        if (auto m = std::dynamic_pointer_cast<Material>(from.object))
          return {Material::CopyOf(*m)};
        if (auto s = std::dynamic_pointer_cast<Shader>(from.object))
          return {std::make_shared<Material>(s)};
        throw Error("Material.New: expected a Shader or a Material");
      })
      .Property(
          "shader", [](Material* m) { return OwnedObject{m->shader()}; },
          [](Material* m, OwnedArg<Shader> s) { m->set_shader(s.object); })
      .Property("color", &Material::color, &Material::set_color);
}

}  // namespace lua::engine_face
