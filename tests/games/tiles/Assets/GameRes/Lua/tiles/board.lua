-- A 3 by 3 board inside the screen's safe area and one tile to drag onto a cell.
local ui = require("tiles.ui")
local board = { cells = {}, placed = {} }

local CELL = 80

function board.Build(onPlaced)
  local area = Screen.safeArea
  local left = area.x + (area.width - 3 * CELL) / 2 + CELL / 2
  local bottom = area.y + 200
  for row = 1, 3 do
    for col = 1, 3 do
      local x, y = left + (col - 1) * CELL, bottom + (row - 1) * CELL
      local cell = ui.Image("Cell" .. row .. col, x, y, CELL - 4, CELL - 4, Color.New(0.3, 0.3, 0.4, 1))
      board.cells[#board.cells + 1] = cell
      cell:OnDrop_Lua(function(e)
        local tile = e.pointerDrag
        tile.transform.anchoredPosition = Vector2.New(x, y)
        board.placed[cell.name] = tile.name
        onPlaced(cell.name, tile.name)
      end)
    end
  end
  local home = Vector2.New(left, bottom - CELL - 20)
  local tile = ui.Image("Tile", home.x, home.y, CELL - 10, CELL - 10, Color.New(0.9, 0.6, 0.2, 1))
  tile:OnDrag_Lua(function(e) tile.transform.anchoredPosition = e.position end)
  board.tile, board.home = tile, home
  return board
end

return board
