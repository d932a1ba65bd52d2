-- One level on screen: built from its prefab's map grid (walls, coins, the ball's start, the
-- enemies), played with a fling of the ball (drag back and let go, as a slingshot) or the arrow
-- keys, timed by a clock that ticks once a second. Calls hooks.collected(coin),
-- hooks.tick(), hooks.hurt() and hooks.over(cleared) as the game goes.
local rules = require("coins.rules")
local enemyTasks = require("coins.enemy")

local level = {}

local CELL = { empty = 0, wall = 1, coin = 2, ball = 3, enemy = 4 }
local PUSH = 9           -- the arrow keys' acceleration, units per second squared
local FLING = 0.05       -- units per second of launch speed for each pixel dragged
local MAX_SPEED = 14

-- The ball slows of itself by its body's drag (Ball.prefab), this fraction of its speed per
-- second; read from the ball of the level being played.
level.damping = 1.6

function level.FlingSpeed(pixels) return math.min(pixels * FLING, MAX_SPEED) end
-- The drag, in pixels, that launches the ball fast enough to roll `distance` units and stop.
function level.DragFor(distance) return distance * level.damping / FLING end

local function place(prefab, parent, x, y, name)
  local go = Object.Instantiate(prefab)
  go.name = name
  go.transform:SetParent(parent.transform, false)
  go.transform.localPosition = Vector3.New(x, y, 0)
  return go
end

-- pieces: the prefabs of Game/Pieces by name; info: the level's entry of the level list.
function level.Build(info, levelPrefab, pieces, save, hooks)
  local self = { info = info, coins = {}, enemies = {}, walls = {}, left = 0, over = false }
  self.root = Object.Instantiate(levelPrefab)
  self.root.name = info.prefab
  local grid = self.root:GetComponent(MapGrids)
  self.grid = grid
  local magnet = rules.Owns(save, "magnet")
  local cols, rows = grid.col, grid.row
  for index = 0, cols * rows - 1 do
    local cell = grid:getGridInfoByIndex(index)
    local c, r = index % cols, math.floor(index / cols)
    local x, y = (c + 0.5) * grid.gridSize.x - cols * grid.gridSize.x / 2,
      (r + 0.5) * grid.gridSize.y - rows * grid.gridSize.y / 2
    if cell == CELL.wall then
      self.walls[#self.walls + 1] = place(pieces.Wall, self.root, x, y, "Wall " .. index)
    elseif cell == CELL.coin then
      local coin = place(pieces.Coin, self.root, x, y, "Coin " .. index)
      if magnet then coin:GetComponent(CircleCollider2D).radius = 0.5 end
      -- Each coin breathes a little, out of step with its neighbours.
      coin.transform:DOScale(1.4, 0.45):SetLoops(-1, LoopType.Yoyo):SetEase(Ease.InOutSine)
        :SetDelay((index % 5) * 0.09)
      self.coins[coin.name] = coin
      self.left = self.left + 1
    elseif cell == CELL.ball then
      self.start = { x = x, y = y }
    elseif cell == CELL.enemy then
      self.enemies[#self.enemies + 1] = { x = x, y = y }
    end
  end
  assert(self.start, info.prefab .. ": the map has no start cell for the ball")
  self.ball = place(pieces.Ball, self.root, self.start.x, self.start.y, "Ball")
  self.body = self.ball:GetComponent(Rigidbody2D)
  level.damping = self.body.drag
  enemyTasks.target = self.ball.transform
  for i, at in ipairs(self.enemies) do
    self.enemies[i] = place(pieces.Enemy, self.root, at.x, at.y, "Enemy " .. i)
  end

  -- Physics: walls bounce the ball and flash; coins and enemies are triggers.
  self.bumps = 0
  self.ball:OnCollisionEnter2D_Lua(function(c)
    self.bumps = self.bumps + 1
    local flash = c.gameObject:GetComponent(WhiteFlash)
    if flash then flash:DoWhiteFlash() end
  end)
  self.ball:OnTriggerEnter2D_Lua(function(other)
    if self.over then return end
    local go = other.gameObject
    if self.coins[go.name] then
      self.coins[go.name] = nil
      self.left = self.left - 1
      local p = go.transform.position
      Tween.Kill(go.transform)
      Object.Destroy(go)
      hooks.collected(p)
      if self.left == 0 then self:End(true) end
    elseif go.name:find("^Enemy") then
      -- Knocked away from the enemy, and the clock loses seconds.
      local b, e = self.ball.transform.position, go.transform.position
      local dx, dy = b.x - e.x, b.y - e.y
      local d = math.max(math.sqrt(dx * dx + dy * dy), 0.01)
      self.body.velocity = Vector2.New(dx / d * 8, dy / d * 8)
      self.ball:GetComponent(WhiteFlash):DoWhiteFlash()
      if rules.Penalty(self.clock) then self:End(false) else hooks.hurt() end
    end
  end)

  -- The level clock: a timer on the level's object, once a second.
  self.clock = rules.Clock(info, save)
  self.timer = self.root:addSchedule(function()
    if self.over then return end
    if rules.Tick(self.clock) then self:End(false) else hooks.tick() end
  end, 1, self.clock.left)

  -- The ball rolls to a stop (its drag); the arrow keys (or WASD) push it.
  self.ball:Update_Lua(function()
    if self.over then return end
    local ax = ((Input.GetKey("right") or Input.GetKey("d")) and 1 or 0)
      - ((Input.GetKey("left") or Input.GetKey("a")) and 1 or 0)
    local ay = ((Input.GetKey("up") or Input.GetKey("w")) and 1 or 0)
      - ((Input.GetKey("down") or Input.GetKey("s")) and 1 or 0)
    if ax == 0 and ay == 0 then return end
    local dt, v = Time.deltaTime, self.body.velocity
    self.body.velocity = Vector2.New(v.x + ax * PUSH * dt, v.y + ay * PUSH * dt)
  end)
  self.hooks = hooks
  return setmetatable(self, { __index = level })
end

function level:Speed()
  local v = self.body.velocity
  return math.sqrt(v.x * v.x + v.y * v.y)
end

-- A fling: the drag from the press to the release, in screen pixels; the ball goes the other way.
function level:Fling(dx, dy)
  if self.over then return end
  local len = math.sqrt(dx * dx + dy * dy)
  if len < 1 then return end
  local speed = level.FlingSpeed(len)
  self.body.velocity = Vector2.New(-dx / len * speed, -dy / len * speed)
  self.flings = (self.flings or 0) + 1
end

-- Whether the straight way from the ball (or from point `from`) to (x, y) crosses no wall of the
-- grid.
function level:ClearWay(x, y, from)
  local p = from or self.ball.transform.position
  local steps = math.ceil(math.sqrt((x - p.x) ^ 2 + (y - p.y) ^ 2) / 0.25)
  for i = 1, steps do
    local t = i / steps
    for _, side in ipairs({ -0.3, 0.3 }) do
      -- Two lines a ball's width apart, both clear of walls.
      local nx, ny = -(y - p.y), x - p.x
      local n = math.max(math.sqrt(nx * nx + ny * ny), 1e-6)
      local qx = p.x + (x - p.x) * t + nx / n * side
      local qy = p.y + (y - p.y) * t + ny / n * side
      if self.grid:getGridInfoByWorldPoint(qx, qy) == CELL.wall then return false end
    end
  end
  return true
end

function level:End(cleared)
  if self.over then return end
  self.over = true
  self.body.velocity = Vector2.New(0, 0)
  if self.timer then self.timer:remove() end
  self.hooks.over(cleared)
end

function level:Destroy()
  self.over = true
  enemyTasks.target = nil
  Tween.Kill(self.ball.transform)
  for _, coin in pairs(self.coins) do Tween.Kill(coin.transform) end
  Object.Destroy(self.root)
end

return level
