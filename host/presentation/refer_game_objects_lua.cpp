// ReferGameObjects as scripts see it.
#include <map>
#include <string>
#include <vector>

#include "host/presentation/presentation_lua.h"
#include "host/presentation/refer_game_objects.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterReferGameObjects(lua::State& L) {
  // Get has an int and a string overload, so each is bound through a lambda that picks one;
  // findObject shares the string one.
  lua::Class<ReferGameObjects, engine::Behaviour>(L, "AppFramework", "ReferGameObjects")
      .Doc("Named references to objects set up in the editor, looked up by index or name")
      .Property("names", &ReferGameObjects::names)
      .Property(
          "monos",
          [](ReferGameObjects* r) {
            // Built anew at each read with one slot per handle, so positions still match names,
            // and changes to the result do not reach the component.
            std::vector<engine::Object*> out;
            for (const auto& h : r->monos) out.push_back(engine::Object::Resolve(h));
            return out;
          },
          [](ReferGameObjects* r, const std::vector<engine::Object*>& v) {
            // Replaces this list only; names, the name map and the scan position stay. A null
            // object keeps its place as an empty handle, because dropping it would shift the later
            // ones against names.
            r->monos.clear();
            for (auto* o : v) r->monos.push_back(o ? o->handle() : engine::ObjectHandle{});
          })
      .Property(
          "name2mono_map",
          [](ReferGameObjects* r) {
            // Reading the map does not advance the scan, and a name stays in it even when its
            // handle no longer resolves.
            std::map<std::string, engine::Object*> out;
            for (const auto& [name, h] : r->name2mono_map) out[name] = engine::Object::Resolve(h);
            return out;
          },
          [](ReferGameObjects* r, const std::map<std::string, engine::Object*>& v) {
            // nowfindindex is left alone, so names before it are not scanned again: after an empty
            // map is assigned, it has to be set to 0 for the earlier entries to be found by name.
            r->name2mono_map.clear();
            for (const auto& [name, o] : v)
              r->name2mono_map[name] = o ? o->handle() : engine::ObjectHandle{};
          })
      .Doc("name2mono_map", "names found so far and their objects, filled as names are looked up")
      .Property("nowfindindex", &ReferGameObjects::nowfindindex)
      .Property("Length", &ReferGameObjects::Length)
      .Method("findObject",
              [](ReferGameObjects* r, const std::string& name) { return r->Get(name); })
      .Doc("findObject", "the object of that name, indexing names as far as it")
      .Method("Get", [](ReferGameObjects* r, int index) { return r->Get(index); })
      .Method("Get", [](ReferGameObjects* r, const std::string& name) { return r->Get(name); })
      .Method("Set", [](ReferGameObjects* r, int index, const std::string& str,
                        engine::Object* obj) { r->Set(index, str, obj); });
  lua::RegisterComponentType<ReferGameObjects>(L);
}

}  // namespace AppFramework
