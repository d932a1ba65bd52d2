// Two shadow settings that a scene carries for whatever applies them to renderers; nothing in
// the host reads them.
#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

class RendererShadowToggle final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RendererShadowToggle"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  bool receiveShadows = false;
  bool castShadows = false;

  static void DeclareFields(engine::FieldDeclaration<RendererShadowToggle>& d) {
    d.Value(
         "receiveShadows", [](const RendererShadowToggle& t) { return t.receiveShadows; },
         [](RendererShadowToggle& t, bool v) { t.receiveShadows = v; })
        .Value(
            "castShadows", [](const RendererShadowToggle& t) { return t.castShadows; },
            [](RendererShadowToggle& t, bool v) { t.castShadows = v; });
  }
};

}  // namespace AppFramework
