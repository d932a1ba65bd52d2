local internals = ...
local sqrt, acos, deg, setmetatable, format = math.sqrt, math.acos, math.deg, setmetatable,
    string.format
local Vector3, get, static = internals.valueclass("Vector3")

local function new(x, y, z) return setmetatable({x = x or 0, y = y or 0, z = z or 0}, Vector3) end

function Vector3.New(x, y, z) return new(x, y, z) end
function Vector3:Set(x, y, z) self.x, self.y, self.z = x or 0, y or 0, z or 0 return self end
function Vector3:Clone() return new(self.x, self.y, self.z) end
function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Cross(a, b)
  return new(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function Vector3.Distance(a, b)
  local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
  return sqrt(dx * dx + dy * dy + dz * dz)
end
function Vector3.Lerp(a, b, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  return new(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
function Vector3.Scale(a, b) return new(a.x * b.x, a.y * b.y, a.z * b.z) end
function Vector3.Angle(a, b)
  local d = sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z))
  if d < 1e-15 then return 0 end
  local c = (a.x * b.x + a.y * b.y + a.z * b.z) / d
  if c > 1 then c = 1 elseif c < -1 then c = -1 end
  return deg(acos(c))
end
function Vector3:Normalize()
  local m = sqrt(self.x * self.x + self.y * self.y + self.z * self.z)
  if m > 1e-5 then
    self.x, self.y, self.z = self.x / m, self.y / m, self.z / m
  else
    self.x, self.y, self.z = 0, 0, 0
  end
  return self
end

get.magnitude = function(v) return sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end
get.sqrMagnitude = function(v) return v.x * v.x + v.y * v.y + v.z * v.z end
get.normalized = function(v) return new(v.x, v.y, v.z):Normalize() end

static.zero = function() return new(0, 0, 0) end
static.one = function() return new(1, 1, 1) end
static.up = function() return new(0, 1, 0) end
static.down = function() return new(0, -1, 0) end
static.left = function() return new(-1, 0, 0) end
static.right = function() return new(1, 0, 0) end
static.forward = function() return new(0, 0, 1) end
static.back = function() return new(0, 0, -1) end

Vector3.__add = function(a, b) return new(a.x + b.x, a.y + b.y, a.z + b.z) end
Vector3.__sub = function(a, b) return new(a.x - b.x, a.y - b.y, a.z - b.z) end
Vector3.__mul = function(a, b)
  if type(a) == "number" then return new(a * b.x, a * b.y, a * b.z) end
  if type(b) == "number" then return new(a.x * b, a.y * b, a.z * b) end
  return new(a.x * b.x, a.y * b.y, a.z * b.z)
end
Vector3.__div = function(a, d) return new(a.x / d, a.y / d, a.z / d) end
Vector3.__unm = function(a) return new(-a.x, -a.y, -a.z) end
Vector3.__eq = function(a, b)
  local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
  return dx * dx + dy * dy + dz * dz < internals.kEpsilonSq
end
Vector3.__tostring = function(v) return format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end
