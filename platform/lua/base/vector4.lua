local internals = ...
local sqrt, setmetatable, format = math.sqrt, setmetatable, string.format
local Vector4, get, static = internals.valueclass("Vector4")

local function new(x, y, z, w)
  return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 0}, Vector4)
end

function Vector4.New(x, y, z, w) return new(x, y, z, w) end
function Vector4:Set(x, y, z, w)
  self.x, self.y, self.z, self.w = x or 0, y or 0, z or 0, w or 0
  return self
end
function Vector4:Clone() return new(self.x, self.y, self.z, self.w) end
function Vector4.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Vector4.Distance(a, b) return (a - b).magnitude end
function Vector4.Lerp(a, b, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  return new(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
             a.w + (b.w - a.w) * t)
end

get.magnitude = function(v) return sqrt(Vector4.Dot(v, v)) end
get.sqrMagnitude = function(v) return Vector4.Dot(v, v) end
get.normalized = function(v)
  local m = sqrt(Vector4.Dot(v, v))
  if m > 1e-5 then return new(v.x / m, v.y / m, v.z / m, v.w / m) end
  return new(0, 0, 0, 0)
end

static.zero = function() return new(0, 0, 0, 0) end
static.one = function() return new(1, 1, 1, 1) end

Vector4.__add = function(a, b) return new(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w) end
Vector4.__sub = function(a, b) return new(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w) end
Vector4.__mul = function(a, b)
  if type(a) == "number" then return new(a * b.x, a * b.y, a * b.z, a * b.w) end
  return new(a.x * b, a.y * b, a.z * b, a.w * b)
end
Vector4.__div = function(a, d) return new(a.x / d, a.y / d, a.z / d, a.w / d) end
Vector4.__unm = function(a) return new(-a.x, -a.y, -a.z, -a.w) end
Vector4.__eq = function(a, b) return Vector4.Dot(a - b, a - b) < internals.kEpsilonSq end
Vector4.__tostring = function(v) return format("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w) end
