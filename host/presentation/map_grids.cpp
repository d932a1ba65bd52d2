/*
 * Maps 2D points to cells of a row-major array and reads or writes the cell there. A point passes
 * through Column and Row, which shift it by half the grid's size so that the origin falls in the
 * middle, and then becomes one index that the by-index accessors check against the array.
 * Conversions and sums clamp to the int range instead of overflowing.
 */
#include "host/presentation/map_grids.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace AppFramework {
namespace {

// Truncation toward zero that stays defined for points far outside any map (and NaN).
int Truncate(float v) {
  if (std::isnan(v)) return std::numeric_limits<int>::min();
  // As a float, 2147483647 rounds to 2^31, one past the largest int, so >= catches every value too
  // big for the cast, whose result would be undefined.
  if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int Saturate(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

int MapGrids::Column(float x) const {
  // With col 8 and cells 1 wide, x = -4 gives 0 and x = 3.5 gives 7.
  return Truncate((x + gridSize.x * static_cast<float>(col) * 0.5f) / gridSize.x);
}

int MapGrids::Row(float y) const {
  return Truncate((y + gridSize.y * static_cast<float>(row) * 0.5f) / gridSize.y);
}

int MapGrids::WorldPoint2GridIndex(float x, float y) const {
  // Both terms are 64-bit, so the sum cannot overflow before the clamp. With col 8, row 12 and
  // cells of 1 by 1, the origin is in column 4 of row 6, index 52.
  return Saturate(static_cast<int64_t>(Column(x)) + static_cast<int64_t>(col) * Row(y));
}

int MapGrids::WorldPoint2GridCol(float x, float y) const {
  (void)y;
  // Widened before adding 1, because Column may already be the largest int.
  return Saturate(static_cast<int64_t>(Column(x)) + 1);
}

int MapGrids::WorldPoint2GridRow(float x, float y) const {
  (void)x;
  return Saturate(static_cast<int64_t>(Row(y)) + 1);
}

int MapGrids::getGridInfoByIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= grids.size()) return -1;
  return grids[static_cast<size_t>(index)];
}

int MapGrids::getGridInfoByWorldPoint(float x, float y) const {
  return getGridInfoByIndex(WorldPoint2GridIndex(x, y));
}

bool MapGrids::setGridInfoByIndex(int index, int info) {
  if (index < 0 || static_cast<size_t>(index) >= grids.size()) return false;
  int& cell = grids[static_cast<size_t>(index)];
  if (cell == info) return false;
  cell = info;
  return true;
}

bool MapGrids::setGridInfoByWorldPoint(float x, float y, int info) {
  return setGridInfoByIndex(WorldPoint2GridIndex(x, y), info);
}

void MapGrids::DeclareFields(engine::FieldDeclaration<MapGrids>& d) {
  auto field = [&d](const char* name, auto member) {
    d.Value(
        name, [member](const MapGrids& g) { return g.*member; },
        [member](MapGrids& g, const auto& v) { g.*member = v; });
  };
  field("col", &MapGrids::col);
  field("row", &MapGrids::row);
  field("gridSize", &MapGrids::gridSize);
  field("grids", &MapGrids::grids);
  field("brushId", &MapGrids::brushId);
  field("showGraphs", &MapGrids::showGraphs);
}

}  // namespace AppFramework
