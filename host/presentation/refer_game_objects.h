// A named table of object references set up in the scene editor, for scripts to find objects by
// name or index. Names are indexed lazily: a look-up by name scans on from where the last scan
// stopped, entering each name it passes, so every entry is indexed once however many look-ups
// there are. A name listed twice is reported once, when the scan reaches the second entry, which
// then replaces the first.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

class ReferGameObjects final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "ReferGameObjects"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  std::vector<std::string> names;
  std::vector<engine::ObjectHandle> monos;  // parallel to names
  std::map<std::string, engine::ObjectHandle> name2mono_map;
  int nowfindindex = 0;

  // Null when the index is negative or not below the length of monos.
  engine::Object* Get(int index) const;
  engine::Object* Get(const std::string& name);
  // Only when the index lies inside both lists; the name index is left as it is.
  void Set(int index, const std::string& str, engine::Object* obj);
  int Length() const { return static_cast<int>(monos.size()); }

  static void DeclareFields(engine::FieldDeclaration<ReferGameObjects>& d);
};

}  // namespace AppFramework
