-- The game played headless by hand, as a player would tap and drag (no scripted session):
-- apphost lua examples/demo/tests/play_test.lua
local failures = 0
local function check(what, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. what .. (detail ~= nil and (": " .. tostring(detail)) or ""))
  end
end
local function stepUntil(ok, limit)
  for _ = 1, limit or 300 do
    if ok() then return true end
    Host.Step(1 / 60)
  end
  return ok()
end
local function tap(root, path)
  local p = root.transform:Find(path).position
  Host.Pointer("down", p.x, p.y, 0)
  Host.Step(1 / 60)
  Host.Pointer("up", p.x, p.y, 0)
  Host.Step(1 / 60, 2)
end

os.remove(Application.persistentDataPath .. "/save.pb")
SceneManager.LoadScene("Main")
local game = require("coins.game").Start()
local save = require("coins.save")
local hudCoins = GameObject.Find("Coins"):GetComponent(Text)
check("the title comes up with the level list", stepUntil(function() return game.title and game.levels end))
check("three levels", game.levels and #game.levels == 3)

-- A video pays ten coins, and the flying coins end on the counter.
tap(game.title, "Video")
Host.WaitAds(); Host.Step(1 / 60); Host.WaitAds()
check("the video pays", stepUntil(function() return game.data.coins == 10 end, 60), game.data.coins)
Host.Step(1 / 60, 60)
check("the counter shows the coins", hudCoins.text == "10", hudCoins.text)

-- The shop: extra time is bought and saved; the magnet is then too dear.
tap(game.title, "Shop")
check("the shop opens", stepUntil(function() return game.shop end, 60))
Host.Step(1 / 60, 30)
tap(game.shop, "BuyTime")
check("extra time bought", game.data.coins == 5 and game.data.owned[1] == "time", game.data.coins)
check("and saved", save.Load().owned[1] == "time")
check("the magnet is too dear now", not game.shop.transform:Find("BuyMagnet"):GetComponent(Button).interactable)
tap(game.shop, "BuyMagnet")
check("a tap on it buys nothing", game.data.coins == 5 and #game.data.owned == 1, game.data.coins)
tap(game.shop, "Close")
check("the shop closes", game.shop == nil and game.title.activeSelf)

-- Level 1: a drag back from the ball flings it through the row of coins to its right.
tap(game.title, "Play")
check("level 1 starts", game.state == "playing" and game.current.info.name == "Meadow")
local level = game.current
check("the clock has the extra time", level.clock.left == 17, level.clock.left)
local coins = level.left
local cx, cy = Screen.width / 2, Screen.height / 2
Host.Pointer("down", cx, cy, 0); Host.Step(1 / 60)
for i = 1, 5 do Host.Pointer("move", cx - i * 40, cy, 0); Host.Step(1 / 60) end
check("the aim shows while dragging", GameObject.Find("Aim 1") ~= nil)
Host.Pointer("up", cx - 200, cy, 0); Host.Step(1 / 60)
check("the ball flies right", level.body.velocity.x > 5 and math.abs(level.body.velocity.y) < 0.01,
  level.body.velocity.x)
Host.Step(1 / 60, 60)
check("it caught coins on its way", level.left < coins and game.run.score > 0, level.left)
check("the clock ticked", level.clock.left < 17, level.clock.left)

-- Every coin caught ends the level with a bonus and moves on to level 2, whose enemy patrols.
local caught = 0
for _, coin in pairs(level.coins) do
  local p = coin.transform.position
  level.body.velocity = Vector2.New(0, 0)
  level.ball.transform.position = Vector3.New(p.x, p.y, 0)
  Host.Step(1 / 60, 3)
  caught = caught + 1
end
check("level 1 cleared", game.run.results[1] and game.run.results[1].cleared, caught)
check("level 2 comes", stepUntil(function() return game.current and game.current.info.id == 2 end, 120))
local enemy = game.current.enemies[1]
local x0 = enemy.transform.position.x
Host.Step(1 / 60, 30)
check("the enemy patrols", math.abs(enemy.transform.position.x - x0) > 0.2, enemy.transform.position.x - x0)
-- The ball put next to it: it chases.
local e = enemy.transform.position
game.current.ball.transform.position = Vector3.New(e.x - 2, e.y + 1.5, 0)
Host.Step(1 / 60, 2)
local before = enemy.transform.position
Host.Step(1 / 60, 20)
local after = enemy.transform.position
check("the enemy chases the ball", after.y > before.y + 0.2, after.y - before.y)

-- Time up on level 2: game over, the score and the coins saved.
local clock = game.current.clock
check("the enemy's touch cost seconds", stepUntil(function() return clock.left <= 16 end, 120), clock.left)
check("time runs out", stepUntil(function() return game.state == "over" end, 60 * 25))
check("the game-over screen", stepUntil(function() return game.overReady end, 60))
local stored = save.Load()
check("the save has the game", stored.games == 1 and stored.best == game.run.score and stored.best > 0,
  stored.best)
tap(game.over, "Again")
check("back to the title", game.state == "title" and game.title.activeSelf)

local errors = Host.LuaErrors()
check("no Lua error", errors.count == 0, errors[1])
if failures > 0 then os.exit(1) end
print("play_test: every check passed")
os.exit(0)
