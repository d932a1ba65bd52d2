// UI mesh data: the vertex of UI meshes and the helper that graphics fill when their mesh is
// rebuilt. Quads are four vertices in the order top-left, top-right, bottom-right, bottom-left.
#pragma once

#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/math.h"

namespace engine {

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;  // texts: the glyph's pixel in its font's atlas (top-left origin)
};

namespace UI {

class VertexHelper {
 public:
  void Clear() { vertices_.clear(); }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  void AddUIVertexQuad(const UIVertex quad[4]) {
    vertices_.insert(vertices_.end(), quad, quad + 4);
  }
  void Reserve(size_t quads) { vertices_.reserve(quads * 4); }
  const std::vector<UIVertex>& vertices() const { return vertices_; }
  std::vector<UIVertex> Take() { return std::move(vertices_); }

 private:
  std::vector<UIVertex> vertices_;
};

}  // namespace UI
}  // namespace engine
