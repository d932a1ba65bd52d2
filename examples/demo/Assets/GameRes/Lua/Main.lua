-- Coin Dash, the demo game: the Main scene holds the camera, the canvas and the HUD; the game
-- builds the rest. Headless (no --window) it plays a scripted session and quits;
-- `--arg autoplay=1` asks for that session in a window too, `--arg autoplay=0` not at all.
SceneManager.LoadScene("Main")
local game = require("coins.game").Start()
local auto = HostArgs.autoplay
if auto == "1" or (auto == nil and not HostArgs.window) then
  require("coins.autoplay").Start(game)
end
