-- The player's progress: a tiles.Save message, kept in PlayerPrefs as base64 of its bytes.
local save = {}

local loaded = false
local function schema()
  if not loaded then
    assert(pb.load(Util.LoadPbString("save.pb")))
    loaded = true
  end
end

function save.Load()
  schema()
  local text = PlayerPrefs.GetString("tiles.save", "")
  if text == "" then return { coins = 0, owned = {}, placed = 0 } end
  return assert(pb.decode("tiles.Save", Util.Base64String2LuaByteBuffer(text)))
end

function save.Store(data)
  schema()
  local bytes = assert(pb.encode("tiles.Save", data))
  PlayerPrefs.SetString("tiles.save", Util.LuaByteBuffer2Base64String(bytes))
  PlayerPrefs.Save()
end

return save
