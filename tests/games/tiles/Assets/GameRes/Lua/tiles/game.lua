-- The game: the board, the coins, the shop button and the location line.
local game = {}

function game.Start()
  local save = require("tiles.save")
  game.data = save.Load()
  game.board = require("tiles.board").Build(function(cell, tile)
    game.data.placed = game.data.placed + 1
    save.Store(game.data)
    Debug.Log("tiles: " .. tile .. " placed on " .. cell)
  end)
  require("tiles.where").Show(function(label) Debug.Log("tiles: location " .. label.text) end)
  return game
end

return game
