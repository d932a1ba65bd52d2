-- The game-over screen's button (Assets/Res/UI/Over/GameOver.prefab).
return {
  OnAgain = function() require("coins.game").Again() end,
}
