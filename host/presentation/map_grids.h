// A rectangular grid of integer cells laid over a map (walkable or building areas painted in
// the scene editor), and the conversion of 2D map points to cells. The grid is centred on the
// origin of the points passed in, not on the component's position. Cells are row-major: cell
// (c, r) is grids[c + col * r]; a point beyond the right edge runs on into the next row's cells,
// as only the final index is checked against the array.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

class MapGrids final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "MapGrids"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  int col = 8;
  int row = 12;
  engine::Vector2 gridSize{1, 1};
  std::vector<int> grids;
  // Scene-editor settings (the value painted into cells, whether the grid is drawn).
  int brushId = 1;
  bool showGraphs = true;

  int WorldPoint2GridIndex(float x, float y) const;
  int WorldPoint2GridCol(float x, float y) const;  // 1-based
  int WorldPoint2GridRow(float x, float y) const;  // 1-based
  // The cell's value, or -1 outside grids.
  int getGridInfoByIndex(int index) const;
  int getGridInfoByWorldPoint(float x, float y) const;
  // True when the stored value changed; false when it was equal or the index is outside grids.
  bool setGridInfoByIndex(int index, int info);
  bool setGridInfoByWorldPoint(float x, float y, int info);

  static void DeclareFields(engine::FieldDeclaration<MapGrids>& d);

 private:
  int Column(float x) const;  // 0-based, truncated toward zero
  int Row(float y) const;
};

}  // namespace AppFramework
