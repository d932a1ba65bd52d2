-- The player's progress: a demo.Save message in the data folder (save.pb), written to a new
-- file and moved over the old one, so a crash while saving keeps the last save whole.
local save = {}

local loaded = false
local function schema()
  if not loaded then
    assert(pb.load(Util.LoadPbString("save.pb")))
    loaded = true
  end
end

function save.Path() return Application.persistentDataPath .. "/save.pb" end

function save.Fresh() return { coins = 0, best = 0, owned = {}, games = 0, levels = {} } end

-- The save at `path` (the data folder's by default); a fresh one when there is none, or when it
-- does not decode (a damaged file must not stop the game).
function save.Load(path)
  schema()
  local f = io.open(path or save.Path(), "rb")
  if not f then return save.Fresh() end
  local bytes = f:read("*a")
  f:close()
  local ok, data = pcall(pb.decode, "demo.Save", bytes)
  if not ok or type(data) ~= "table" then
    Debug.LogWarning("demo: the save " .. (path or save.Path()) .. " does not read; starting afresh")
    return save.Fresh()
  end
  local fresh = save.Fresh()
  for k, v in pairs(fresh) do
    if data[k] == nil then data[k] = v end
  end
  return data
end

function save.Store(data, path)
  schema()
  path = path or save.Path()
  local bytes = assert(pb.encode("demo.Save", data))
  local temp = path .. ".new"
  local f = assert(io.open(temp, "wb"))
  f:write(bytes)
  f:close()
  assert(os.rename(temp, path))
  return #bytes
end

return save
