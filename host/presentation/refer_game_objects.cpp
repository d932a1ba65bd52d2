/*
 * Finds objects by position or by name over two parallel lists of names and handles. A look-up by
 * name tries the map first and otherwise carries the scan on from nowfindindex: with names a, b
 * and c, a first search for b enters a and b and leaves the index at 2.
 */
#include "host/presentation/refer_game_objects.h"

#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"

namespace AppFramework {

engine::Object* ReferGameObjects::Get(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= monos.size()) return nullptr;
  return engine::Object::Resolve(monos[static_cast<size_t>(index)]);
}

engine::Object* ReferGameObjects::Get(const std::string& name) {
  if (auto it = name2mono_map.find(name); it != name2mono_map.end()) {
    // An indexed entry whose object no longer resolves does not end the search; a later entry of
    // the same name may still be found below.
    if (engine::Object* o = engine::Object::Resolve(it->second)) return o;
  }
  while (nowfindindex >= 0 && static_cast<size_t>(nowfindindex) < names.size()) {
    const size_t i = static_cast<size_t>(nowfindindex);
    const std::string& entry = names[i];
    // names may be longer than monos; the surplus names get an empty handle.
    const engine::ObjectHandle obj = i < monos.size() ? monos[i] : engine::ObjectHandle{};
    if (name2mono_map.count(entry))
      engine::Log::Error(gameObject()->name() + "的RefGameObject name-->" + entry + "重复了！");
    name2mono_map[entry] = obj;
    // Moved on before the return, so that the next scan does not meet this entry again and report
    // it as a duplicate.
    ++nowfindindex;
    if (entry == name) return engine::Object::Resolve(obj);
  }
  return nullptr;
}

void ReferGameObjects::Set(int index, const std::string& str, engine::Object* obj) {
  if (index < 0 || static_cast<size_t>(index) >= monos.size() ||
      static_cast<size_t>(index) >= names.size())
    return;
  monos[static_cast<size_t>(index)] = obj ? obj->handle() : engine::ObjectHandle{};
  names[static_cast<size_t>(index)] = str;
}

void ReferGameObjects::DeclareFields(engine::FieldDeclaration<ReferGameObjects>& d) {
  d.Value(
       "names", [](const ReferGameObjects& r) { return r.names; },
       [](ReferGameObjects& r, const std::vector<std::string>& v) { r.names = v; })
      .ReferenceList(
          "monos", "", [](const ReferGameObjects& r) { return r.monos; },
          [](ReferGameObjects& r, const std::vector<engine::ObjectHandle>& v) { r.monos = v; });
}

}  // namespace AppFramework
