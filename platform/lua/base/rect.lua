local internals = ...
local setmetatable, format = setmetatable, string.format
local Rect, get, static = internals.valueclass("Rect")

local function new(x, y, w, h)
  return setmetatable({x = x or 0, y = y or 0, width = w or 0, height = h or 0}, Rect)
end

function Rect.New(x, y, width, height) return new(x, y, width, height) end
function Rect:Set(x, y, width, height)
  self.x, self.y, self.width, self.height = x or 0, y or 0, width or 0, height or 0
  return self
end
function Rect:Clone() return new(self.x, self.y, self.width, self.height) end
-- Inclusive of the lower edges, exclusive of the upper ones, as the engine tests points.
function Rect:Contains(p)
  local x0, x1 = self.x, self.x + self.width
  local y0, y1 = self.y, self.y + self.height
  if x1 < x0 then x0, x1 = x1, x0 end
  if y1 < y0 then y0, y1 = y1, y0 end
  return p.x >= x0 and p.x < x1 and p.y >= y0 and p.y < y1
end
function Rect:Overlaps(o)
  return o.x + o.width > self.x and o.x < self.x + self.width and o.y + o.height > self.y and
             o.y < self.y + self.height
end

get.xMin = function(r) return r.x end
get.yMin = function(r) return r.y end
get.xMax = function(r) return r.x + r.width end
get.yMax = function(r) return r.y + r.height end
get.center = function(r) return Vector2.New(r.x + r.width / 2, r.y + r.height / 2) end
get.size = function(r) return Vector2.New(r.width, r.height) end
get.position = function(r) return Vector2.New(r.x, r.y) end

static.zero = function() return new(0, 0, 0, 0) end

Rect.__eq = function(a, b)
  return a.x == b.x and a.y == b.y and a.width == b.width and a.height == b.height
end
Rect.__tostring = function(r)
  return format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height)
end
