local internals = ...
local sqrt, setmetatable, format = math.sqrt, setmetatable, string.format
local Vector2, get, static = internals.valueclass("Vector2")

local function new(x, y) return setmetatable({x = x or 0, y = y or 0}, Vector2) end

function Vector2.New(x, y) return new(x, y) end
function Vector2:Set(x, y) self.x, self.y = x or 0, y or 0 return self end
function Vector2:Clone() return new(self.x, self.y) end
function Vector2.Dot(a, b) return a.x * b.x + a.y * b.y end
function Vector2.Distance(a, b)
  local dx, dy = a.x - b.x, a.y - b.y
  return sqrt(dx * dx + dy * dy)
end
function Vector2.Lerp(a, b, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  return new(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)
end
function Vector2:Normalize()
  local m = sqrt(self.x * self.x + self.y * self.y)
  if m > 1e-5 then self.x, self.y = self.x / m, self.y / m else self.x, self.y = 0, 0 end
  return self
end

get.magnitude = function(v) return sqrt(v.x * v.x + v.y * v.y) end
get.sqrMagnitude = function(v) return v.x * v.x + v.y * v.y end
get.normalized = function(v) return new(v.x, v.y):Normalize() end

static.zero = function() return new(0, 0) end
static.one = function() return new(1, 1) end
static.up = function() return new(0, 1) end
static.down = function() return new(0, -1) end
static.left = function() return new(-1, 0) end
static.right = function() return new(1, 0) end

Vector2.__add = function(a, b) return new(a.x + b.x, a.y + b.y) end
Vector2.__sub = function(a, b) return new(a.x - b.x, a.y - b.y) end
Vector2.__mul = function(a, b)
  if type(a) == "number" then return new(a * b.x, a * b.y) end
  if type(b) == "number" then return new(a.x * b, a.y * b) end
  return new(a.x * b.x, a.y * b.y)
end
Vector2.__div = function(a, d) return new(a.x / d, a.y / d) end
Vector2.__unm = function(a) return new(-a.x, -a.y) end
Vector2.__eq = function(a, b)
  local dx, dy = a.x - b.x, a.y - b.y
  return dx * dx + dy * dy < internals.kEpsilonSq
end
Vector2.__tostring = function(v) return format("(%.2f, %.2f)", v.x, v.y) end
