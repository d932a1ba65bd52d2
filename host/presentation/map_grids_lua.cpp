// MapGrids as scripts see it. grids crosses as a 1-based table of cell values (indices passed to
// the operations stay the 0-based cell indices).
#include <vector>

#include "host/presentation/map_grids.h"
#include "host/presentation/presentation_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterMapGrids(lua::State& L) {
  lua::Class<MapGrids, engine::Behaviour>(L, "AppFramework", "MapGrids")
      .Doc("A grid of cells over the map: world points to grid indices and per-cell data")
      .Property("col", &MapGrids::col)
      .Property("row", &MapGrids::row)
      .Property("gridSize", &MapGrids::gridSize)
      .Property("grids", &MapGrids::grids)
      .Property("brushId", &MapGrids::brushId)
      .Property("showGraphs", &MapGrids::showGraphs)
      .Method("WorldPoint2GridIndex", &MapGrids::WorldPoint2GridIndex)
      .Method("WorldPoint2GridCol", &MapGrids::WorldPoint2GridCol)
      .Method("WorldPoint2GridRow", &MapGrids::WorldPoint2GridRow)
      .Method("getGridInfoByIndex", &MapGrids::getGridInfoByIndex)
      .Method("getGridInfoByWorldPoint", &MapGrids::getGridInfoByWorldPoint)
      .Method("setGridInfoByIndex", &MapGrids::setGridInfoByIndex)
      .Method("setGridInfoByWorldPoint", &MapGrids::setGridInfoByWorldPoint);
  lua::RegisterComponentType<MapGrids>(L);
}

}  // namespace AppFramework
