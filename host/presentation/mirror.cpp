/*
 * Adds a reflection to a UI mesh by working on its flat triangle list. ModifyMesh measures the
 * vertical extent of the stream, appends a flipped, scaled and tinted copy of each vertex, and
 * hands originals and copies back together. The scene-data setters mark the graphic's vertices
 * dirty, since distance and scale only show once the mesh is rebuilt.
 */
#include "host/presentation/mirror.h"

#include <algorithm>
#include <vector>

#include "platform/engine/ui/ui_graphic.h"

namespace AppFramework {

void Mirror::ModifyMesh(engine::UI::VertexHelper& vh) {
  if (!IsActive() || vh.currentVertCount() == 0) return;
  std::vector<engine::UIVertex> stream;
  vh.GetUIVertexStream(stream);
  if (stream.empty()) return;
  float minY = stream[0].position.y, maxY = minY;
  for (const auto& v : stream) {
    minY = std::min(minY, v.position.y);
    maxY = std::max(maxY, v.position.y);
  }
  const float h = maxY - minY;
  const engine::UI::Graphic* g = graphic();
  const engine::Color32 full = engine::ToColor32(g ? g->color() : engine::Color::white());
  const engine::Color32 clear{full.r, full.g, full.b, 0};
  // This is where the far edge would lie at scale 1. For a graphic from 0 to 10 with distance 0
  // and scale 0.5, the top vertex lands at -5 and base is -10, so t is 0.5 there and the fade ends
  // halfway.
  const float base = 2 * minY - maxY - distance;
  const size_t n = stream.size();
  stream.reserve(n * 2);
  // n is fixed beforehand because the loop grows the stream it reads.
  for (size_t i = 0; i < n; ++i) {
    engine::UIVertex v = stream[i];
    v.position.y = minY + (minY - v.position.y) * scale - distance;
    // A flat graphic has no height to blend over: its reflection is the graphic's colour.
    const float t = h > 0 ? std::clamp((v.position.y - base) / h, 0.0f, 1.0f) : 1.0f;
    v.color = engine::Color32::Lerp(clear, full, t);
    stream.push_back(v);
  }
  vh.AddUIVertexTriangleStream(stream);
}

void Mirror::DeclareFields(engine::FieldDeclaration<Mirror>& d) {
  d.Value(
       "distance", [](const Mirror& m) { return m.distance; },
       [](Mirror& m, float v) {
         m.distance = v;
         if (auto* g = m.graphic()) g->SetVerticesDirty();
       })
      .Value(
          "scale", [](const Mirror& m) { return m.scale; },
          [](Mirror& m, float v) {
            m.scale = v;
            if (auto* g = m.graphic()) g->SetVerticesDirty();
          });
}

}  // namespace AppFramework
