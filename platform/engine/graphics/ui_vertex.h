// UI mesh data: the vertex of UI meshes and the helper that graphics fill when their mesh is
// rebuilt. Quads are four vertices in the order top-left, top-right, bottom-right, bottom-left;
// each quad added as such also adds its two triangles.
#pragma once

#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"

namespace engine {

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;  // texts: the glyph's pixel in its font's atlas (top-left origin)
};

namespace UI {

class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
  void AddUIVertexQuad(const UIVertex quad[4]) {
    const int first = currentVertCount();
    vertices_.insert(vertices_.end(), quad, quad + 4);
    AddTriangle(first, first + 1, first + 2);
    AddTriangle(first + 2, first + 3, first);
  }
  void Reserve(size_t quads) {
    vertices_.reserve(quads * 4);
    indices_.reserve(quads * 6);
  }
  const std::vector<UIVertex>& vertices() const { return vertices_; }

  // The mesh as a triangle list: three vertices per triangle, in index order.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    for (int i : indices_) stream.push_back(vertices_[static_cast<size_t>(i)]);
  }
  // Replaces the mesh by a triangle list (as GetUIVertexStream gives it).
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    Clear();
    vertices_ = stream;
    indices_.resize(stream.size() - stream.size() % 3);
    for (size_t i = 0; i < indices_.size(); ++i) indices_[i] = static_cast<int>(i);
  }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

}  // namespace UI
}  // namespace engine
