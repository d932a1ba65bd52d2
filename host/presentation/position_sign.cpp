/*
 * Keeps a list of shared marker records and converts it to and from two flat parallel fields. Both
 * field setters go through Entry, which creates the records they need, so each can fill its half
 * without the other having run.
 */
#include "host/presentation/position_sign.h"

#include "platform/engine/base/log.h"

namespace AppFramework {

std::unique_ptr<engine::Component> PositionSign::Clone() const {
  auto copy = CloneByCopy(*this);
  // The member copy shares the records through their pointers; fresh ones keep a change to the
  // clone from reaching the source.
  for (auto& s : static_cast<PositionSign&>(*copy).Signs) s = std::make_shared<SignInfo>(*s);
  return copy;
}

SignInfo& PositionSign::Entry(size_t i) {
  while (Signs.size() <= i) Signs.push_back(std::make_shared<SignInfo>());
  if (!Signs[i]) Signs[i] = std::make_shared<SignInfo>();
  return *Signs[i];
}

void PositionSign::DeclareFields(engine::FieldDeclaration<PositionSign>& d) {
  d.Value(
       "Signs.name",
       [](const PositionSign& p) {
         std::vector<std::string> names;
         for (const auto& s : p.Signs) names.push_back(s ? s->name : std::string());
         return names;
       },
       [](PositionSign& p, const std::vector<std::string>& names) {
         // Writes over the leading entries; a shorter list leaves the rest as they were.
         for (size_t i = 0; i < names.size(); ++i) p.Entry(i).name = names[i];
       })
      .Value(
          "Signs.localPosition",
          [](const PositionSign& p) {
            std::vector<float> xyz;
            for (const auto& s : p.Signs) {
              // An empty slot is written as zeros so that entry i stays at floats 3i to 3i + 2.
              const engine::Vector3 v = s ? s->localPosition : engine::Vector3();
              xyz.insert(xyz.end(), {v.x, v.y, v.z});
            }
            return xyz;
          },
          [](PositionSign& p, const std::vector<float>& xyz) {
            if (xyz.size() % 3 != 0)
              engine::Log::Warning(
                  "PositionSign '" + p.name() +
                  "': Signs.localPosition holds a partial position; it is left out");
            // Seven floats fill entries 0 and 1; the bound on i + 2 keeps the seventh from
            // starting a third.
            for (size_t i = 0; i + 2 < xyz.size(); i += 3)
              p.Entry(i / 3).localPosition = {xyz[i], xyz[i + 1], xyz[i + 2]};
          })
      .Value(
          "objectSettingsFoldout", [](const PositionSign& p) { return p.objectSettingsFoldout; },
          [](PositionSign& p, bool v) { p.objectSettingsFoldout = v; });
}

}  // namespace AppFramework
