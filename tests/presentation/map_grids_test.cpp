// Map grids: point-to-cell conversion with its truncation and row spill, the guarded get and
// set, and both components seen from scripts.
#include "host/presentation/map_grids.h"

#include <gtest/gtest.h>

#include <numeric>

#include "host/presentation/position_sign.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "tests/support/host_fixture.h"

namespace AppFramework {
namespace {

// One point and the cell expected for it. The index is zero-based, and what is printed when a case
// fails.
struct PointCase {
  const char* what;
  float x, y;
  int index, col, row;  // col and row 1-based
};

TEST(MapGridsTest, PointsBecomeCellsOfTheGridCentredOnTheOrigin) {
  engine::Engine engine;
  MapGrids* g = engine::GameObject::Create("map")->AddComponent<MapGrids>();
  // The default grid has 8 columns and 12 rows of unit cells around the origin, so the zero-based
  // column is x + 4 and the row y + 6, both truncated, and the index is column + 8 * row. The
  // origin gives 4 + 8 * 6 = 52, or column 5 and row 7 when counted from 1.
  const PointCase cases[] = {
      {"the origin with the defaults", 0, 0, 4 + 8 * 6, 5, 7},
      {"the bottom-left corner", -4, -6, 0, 1, 1},
      // Truncation toward zero, not floor: within one cell left of the edge is still column 0.
      {"just left of the left edge", -4.5f, 0, 0 + 8 * 6, 1, 7},
      {"just below the bottom edge", 0, -6.5f, 4, 5, 1},
      // Only the final index is checked: beyond the right edge runs into the next row.
      {"just beyond the right edge", 4.5f, 0, 8 + 8 * 6, 9, 7},
      {"the top-right cell", 3.5f, 5.5f, 7 + 8 * 11, 8, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g->WorldPoint2GridIndex(c.x, c.y), c.index) << c.what;
    EXPECT_EQ(g->WorldPoint2GridCol(c.x, c.y), c.col) << c.what;
    EXPECT_EQ(g->WorldPoint2GridRow(c.x, c.y), c.row) << c.what;
  }
  g->col = 4;
  g->row = 4;
  g->gridSize = {2, 0.5f};
  // The grid is now 8 wide and 2 high. (1 + 4) / 2 = 2.5 gives column 2 and (0.3 + 1) / 0.5 = 2.6
  // gives row 2, so the index is 10.
  EXPECT_EQ(g->WorldPoint2GridIndex(1, 0.3f), 2 + 4 * 2) << "cells of 2 by 0.5";
  // Points far off any map stay defined.
  EXPECT_EQ(g->getGridInfoByWorldPoint(1e30f, 1e30f), -1);
  // Converting a NaN, or a float beyond the range of int, to int is undefined in C++, hence these
  // two points.
  EXPECT_EQ(g->getGridInfoByWorldPoint(std::nanf(""), 0), -1);
}

TEST(MapGridsTest, GetAndSetCompareOnlyTheIndexWithTheCells) {
  engine::Engine engine;
  MapGrids* g = engine::GameObject::Create("map")->AddComponent<MapGrids>();
  EXPECT_EQ(g->getGridInfoByIndex(0), -1) << "no cells yet";
  g->grids.resize(96);
  // Cell i holds 100 + i, so a value read back names its cell: 152 is cell 52 and 156 is cell 56.
  std::iota(g->grids.begin(), g->grids.end(), 100);
  EXPECT_EQ(g->getGridInfoByIndex(-1), -1);
  EXPECT_EQ(g->getGridInfoByIndex(96), -1) << "the length itself is outside";
  EXPECT_EQ(g->getGridInfoByIndex(95), 195);
  EXPECT_EQ(g->getGridInfoByWorldPoint(0, 0), 152);
  EXPECT_EQ(g->getGridInfoByWorldPoint(4.5f, 0), 156) << "the next row's first cell";

  // The result says whether a cell changed, so false stands both for an index outside the cells
  // and for writing the value already there.
  EXPECT_FALSE(g->setGridInfoByIndex(52, 152)) << "the value it already holds";
  EXPECT_TRUE(g->setGridInfoByIndex(52, 7));
  EXPECT_EQ(g->grids[52], 7);
  EXPECT_FALSE(g->setGridInfoByIndex(96, 1));
  EXPECT_FALSE(g->setGridInfoByIndex(-1, 1));
  // x = -4.5 truncates to column 0 and y = 0 lies in row 6, so the cell painted is 0 + 8 * 6 = 48.
  EXPECT_TRUE(g->setGridInfoByWorldPoint(-4.5f, 0, 9));
  EXPECT_EQ(g->grids[48], 9);
  EXPECT_FALSE(g->setGridInfoByWorldPoint(-4.5f, 0, 9));
  EXPECT_EQ(g->grids.size(), 96u) << "nothing grows the cells";
}

class MapGridsLuaTest : public apphost_test::HostFixture {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no script runs against a host
    // that did not start.
    ASSERT_TRUE(StartHost());
    LuaManager::Instanse()->InitStart();
  }
};

TEST_F(MapGridsLuaTest, ScriptsReadAndPaintCellsAndEditSigns) {
  // Lua lists count from 1 while cell indices count from 0, so cell 52 is read back as g.grids[53]
  // and index 96 is already outside the 96 cells.
  Run(R"(
    local go = GameObject.New("map")
    local g = go:AddComponent(AppFramework.MapGrids)
    assert(g.col == 8 and g.row == 12 and g.gridSize.x == 1 and g.brushId == 1 and g.showGraphs)
    assert(g:WorldPoint2GridIndex(0, 0) == 52)
    local cells = {}
    for i = 1, 96 do cells[i] = 0 end
    cells[53] = 3  -- cell index 52
    g.grids = cells
    assert(g:getGridInfoByWorldPoint(0.2, 0.2) == 3)
    assert(g:setGridInfoByIndex(52, 4) == true and g:setGridInfoByIndex(52, 4) == false)
    assert(g.grids[53] == 4 and #g.grids == 96)
    assert(g:getGridInfoByIndex(96) == -1)

    local ps = go:AddComponent(PositionSign)
    assert(#ps.Signs == 0 and ps.objectSettingsFoldout == false)
    local s = SignInfo.New(); s.name = "gate"; s.localPosition = Vector3.New(1, 2, 3)
    ps.Signs = {s}
    ps.Signs[1].localPosition = Vector3.New(4, 5, 6)  -- records are shared, not copies
    assert(ps.Signs[1].name == "gate" and ps.Signs[1].localPosition.y == 5)
  )");
}

}  // namespace
}  // namespace AppFramework
