-- Shared shape of the value types (Vector2/3/4, Quaternion, Color, Rect): a class table that is
-- also the instances' metatable. Instance fields are plain (x, y, z ...), so reading them never
-- leaves the VM; computed properties (magnitude, normalized ...) come from a getter table, and
-- constants (Vector3.zero ...) are built fresh on each read so scripts cannot alter them.
local internals = ...
local rawget, setmetatable = rawget, setmetatable

function internals.valueclass(name)
  local cls, getters, statics = {}, {}, {}
  cls.__index = function(t, k)
    local v = rawget(cls, k)
    if v ~= nil then return v end
    local g = getters[k]
    if g ~= nil then return g(t) end
    return nil
  end
  cls.__name = name
  setmetatable(cls, {
    __index = function(_, k)
      local s = statics[k]
      if s ~= nil then return s() end
      return nil
    end,
    __call = function(t, ...) return t.New(...) end,
  })
  _G[name] = cls
  local engine = rawget(_G, "Engine")
  if engine == nil then
    engine = {}
    _G.Engine = engine
  end
  engine[name] = cls
  return cls, getters, statics
end

-- Approximate equality as the engine defines it for vectors: squared distance below 1e-10.
internals.kEpsilonSq = 1e-10
