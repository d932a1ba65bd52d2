// MapGrids, PositionSign and SignInfo as scripts see them. grids crosses as a 1-based table of
// cell values (indices passed to the operations stay the 0-based cell indices); Signs is a table
// of the component's own SignInfo records, so changing a record changes the component.
#include <memory>
#include <string>
#include <vector>

#include "host/presentation/map_grids.h"
#include "host/presentation/position_sign.h"
#include "host/presentation/presentation_lua.h"
#include "host/presentation/scene_helper_types.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterMapGridTypes(lua::State& L) {
  DeclareMapGridTypes();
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

  lua::Class<SignInfo>(L, "AppFramework", "SignInfo")
      .Doc("One position marker: a name and a local position")
      .Constructor<>()
      .Property("name", &SignInfo::name)
      .Property("localPosition", &SignInfo::localPosition);
  lua::Class<PositionSign, engine::Behaviour>(L, "AppFramework", "PositionSign")
      .Doc("A set of named position markers placed in the editor")
      .Property(
          "Signs", [](PositionSign* p) { return p->Signs; },
          [](PositionSign* p, std::vector<std::shared_ptr<SignInfo>> signs) {
            std::erase(signs, nullptr);
            p->Signs = std::move(signs);
          })
      .Property("objectSettingsFoldout", &PositionSign::objectSettingsFoldout);
  lua::RegisterComponentType<PositionSign>(L);
}

}  // namespace AppFramework
