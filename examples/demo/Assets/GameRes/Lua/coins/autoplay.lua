-- The scripted session: plays the game as a player would, through the host's input injection
-- (HostArgs.Pointer acts at the next frame): watches a video for coins, buys extra time in the
-- shop, plays the three levels by flinging the ball at the nearest coin it can reach, and quits
-- from the game-over screen. Every run of it on the same clock plays the same game.
local level = require("coins.level")
local autoplay = {}

function autoplay.Start(game)
  local frame = 0
  local function wait(n)
    for _ = 1, n or 1 do coroutine.yield() end
  end
  local function waitUntil(ok, limit)
    for _ = 1, limit or 600 do
      if ok() then return true end
      coroutine.yield()
    end
    return false
  end
  local function say(what) Debug.Log("autoplay: " .. what .. " at frame " .. frame) end
  local function tap(root, path)
    local p = root.transform:Find(path).position
    say("tap " .. path)
    HostArgs.Pointer("down", p.x, p.y, 0)
    wait()
    HostArgs.Pointer("up", p.x, p.y, 0)
    wait(2)
  end
  -- A fling towards world point (x, y) from the ball, dragging from the middle of the screen.
  local function flingAt(x, y)
    local b = game.current.ball.transform.position
    local dx, dy = x - b.x, y - b.y
    local d = math.sqrt(dx * dx + dy * dy)
    local pull = math.max(30, math.min(level.DragFor(d + 2.5), 280))
    local cx, cy = Screen.width / 2, Screen.height / 2
    HostArgs.Pointer("down", cx, cy, 0)
    wait()
    for i = 1, 6 do
      HostArgs.Pointer("move", cx - dx / d * pull * i / 6, cy - dy / d * pull * i / 6, 0)
      wait()
    end
    HostArgs.Pointer("up", cx - dx / d * pull, cy - dy / d * pull, 0)
    wait()
  end
  -- The nearest coin in a straight line from the ball; else a free cell from which one is.
  local function target()
    local current = game.current
    local b = current.ball.transform.position
    local function dist(p, q) return math.sqrt((p.x - q.x) ^ 2 + (p.y - q.y) ^ 2) end
    local best, bestD
    for _, coin in pairs(current.coins) do
      local p = coin.transform.position
      if (not bestD or dist(p, b) < bestD) and current:ClearWay(p.x, p.y) then best, bestD = p, dist(p, b) end
    end
    if best then return best end
    local grid = current.grid
    for index = 0, grid.col * grid.row - 1 do
      local cell = { x = index % grid.col + 0.5 - grid.col / 2, y = math.floor(index / grid.col) + 0.5 - grid.row / 2 }
      if grid:getGridInfoByIndex(index) ~= 1 and current:ClearWay(cell.x, cell.y) then
        for _, coin in pairs(current.coins) do
          local p = coin.transform.position
          local d = dist(b, cell) + dist(cell, p)
          if (not bestD or d < bestD) and current:ClearWay(p.x, p.y, cell) then best, bestD = cell, d end
        end
      end
    end
    return best
  end

  local session = coroutine.create(function()
    waitUntil(function() return game.state == "title" and game.levels end)
    wait(20)
    tap(game.title, "Video")
    waitUntil(function() return not game.watching end)
    wait(20)
    tap(game.title, "Shop")
    waitUntil(function() return game.shop end)
    wait(25)
    tap(game.shop, "BuyTime")
    wait(6)
    tap(game.shop, "Close")
    wait(3)
    tap(game.title, "Play")
    while game.state == "playing" or game.state == "between" do
      if game.state == "playing" and not game.current.over then
        waitUntil(function() return game.state ~= "playing" or game.current:Speed() < 1 end, 60)
        if game.state == "playing" and not game.current.over then
          local p = target()
          if p then flingAt(p.x, p.y) end
        end
      end
      wait()
    end
    waitUntil(function() return game.overReady and not game.posting end)
    say("game over on screen")
    wait(60)
    say("done")
    Application.Quit(0)
  end)
  UpdateBeat:Add(function()
    frame = frame + 1
    if coroutine.status(session) == "dead" then return end
    local ok, err = coroutine.resume(session)
    if not ok then error(err) end
  end)
end

return autoplay
