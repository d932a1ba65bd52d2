-- The enemy's behaviour-tree tasks (Assets/Res/Game/Pieces/enemy_tree.json): it patrols left and
-- right about where it started, and chases the ball while the ball is within its sight.
local enemy = { target = nil }  -- the ball's transform, set by the level
local homes = {}   -- per enemy object: where it patrols from
local legs = {}    -- per patrol task: direction and time left on this leg

local function distanceToTarget(task)
  if not enemy.target then return math.huge end
  local p, t = task.transform.position, enemy.target.position
  return math.sqrt((p.x - t.x) ^ 2 + (p.y - t.y) ^ 2), p, t
end

local function step(task, dx, dy)
  local body = task.gameObject:GetComponent(Rigidbody2D)
  local p = task.transform.position
  body:MovePosition(Vector2.New(p.x + dx, p.y + dy))
end

function enemy.OnStart(task)
  local go = task.gameObject
  if not homes[go] then
    local p = task.transform.position
    homes[go] = { x = p.x, y = p.y, dir = 1 }
  end
  if task.friendlyName == "patrol" then legs[task] = 0.5 end
end

function enemy.OnUpdate(task)
  local name = task.friendlyName
  if name == "sees the ball" then
    return distanceToTarget(task) <= task.Owner:GetVariable("sight") and TaskStatus.Success
      or TaskStatus.Failure
  end
  local speed = task.Owner:GetVariable("speed") * Time.deltaTime
  if name == "chase" then
    local d, p, t = distanceToTarget(task)
    if d > task.Owner:GetVariable("sight") then return TaskStatus.Failure end
    if d > 0.05 then step(task, (t.x - p.x) / d * speed, (t.y - p.y) / d * speed) end
    return TaskStatus.Running
  end
  -- Patrol: a short leg, then the tree starts again and looks for the ball.
  local home = homes[task.gameObject]
  local x = task.transform.position.x
  if x > home.x + 2 then home.dir = -1 elseif x < home.x - 2 then home.dir = 1 end
  step(task, home.dir * speed * 0.6, 0)
  legs[task] = legs[task] - Time.deltaTime
  return legs[task] > 0 and TaskStatus.Running or TaskStatus.Success
end

function enemy.OnEnd(task) legs[task] = nil end

return enemy
