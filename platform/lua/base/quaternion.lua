-- Rotations as the engine defines them: Euler angles in degrees applied Z, then X, then Y.
local internals = ...
local sqrt, sin, cos, acos, rad, deg, abs, min, setmetatable, format =
    math.sqrt, math.sin, math.cos, math.acos, math.rad, math.deg, math.abs, math.min,
    setmetatable, string.format
local Quaternion, get, static = internals.valueclass("Quaternion")

local function new(x, y, z, w)
  return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 1}, Quaternion)
end

function Quaternion.New(x, y, z, w) return new(x, y, z, w) end
function Quaternion:Set(x, y, z, w)
  self.x, self.y, self.z, self.w = x or 0, y or 0, z or 0, w or 1
  return self
end
function Quaternion:Clone() return new(self.x, self.y, self.z, self.w) end
function Quaternion.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end

function Quaternion.AngleAxis(angle, axis)
  local m = sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z)
  if m < 1e-6 then return new(0, 0, 0, 1) end
  local h = rad(angle) * 0.5
  local s = sin(h) / m
  return new(axis.x * s, axis.y * s, axis.z * s, cos(h))
end

function Quaternion.Euler(x, y, z)
  if type(x) == "table" then x, y, z = x.x, x.y, x.z end
  local qx = Quaternion.AngleAxis(x or 0, {x = 1, y = 0, z = 0})
  local qy = Quaternion.AngleAxis(y or 0, {x = 0, y = 1, z = 0})
  local qz = Quaternion.AngleAxis(z or 0, {x = 0, y = 0, z = 1})
  return qy * qx * qz
end

function Quaternion.Inverse(q)
  local n = Quaternion.Dot(q, q)
  if n < 1e-12 then return new(0, 0, 0, 1) end
  return new(-q.x / n, -q.y / n, -q.z / n, q.w / n)
end

function Quaternion.Angle(a, b)
  local d = abs(Quaternion.Dot(a, b))
  return deg(2 * acos(min(d, 1)))
end

function Quaternion.Lerp(a, b, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  local s = Quaternion.Dot(a, b) < 0 and -1 or 1
  local q = new(a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
                a.w + (s * b.w - a.w) * t)
  return q.normalized
end

get.normalized = function(q)
  local m = sqrt(Quaternion.Dot(q, q))
  if m < 1e-12 then return new(0, 0, 0, 1) end
  return new(q.x / m, q.y / m, q.z / m, q.w / m)
end

static.identity = function() return new(0, 0, 0, 1) end

-- q * q composes rotations; q * v rotates a Vector3.
Quaternion.__mul = function(a, b)
  if getmetatable(b) == Quaternion then
    return new(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
               a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
               a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
               a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
  end
  local x2, y2, z2 = a.x * 2, a.y * 2, a.z * 2
  local xx, yy, zz = a.x * x2, a.y * y2, a.z * z2
  local xy, xz, yz = a.x * y2, a.x * z2, a.y * z2
  local wx, wy, wz = a.w * x2, a.w * y2, a.w * z2
  return Vector3.New((1 - (yy + zz)) * b.x + (xy - wz) * b.y + (xz + wy) * b.z,
                     (xy + wz) * b.x + (1 - (xx + zz)) * b.y + (yz - wx) * b.z,
                     (xz - wy) * b.x + (yz + wx) * b.y + (1 - (xx + yy)) * b.z)
end
Quaternion.__unm = function(q) return new(-q.x, -q.y, -q.z, -q.w) end
-- Same rotation: q and -q are equal.
Quaternion.__eq = function(a, b) return abs(Quaternion.Dot(a, b)) > 1 - 1e-6 end
Quaternion.__tostring = function(q) return format("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w) end
