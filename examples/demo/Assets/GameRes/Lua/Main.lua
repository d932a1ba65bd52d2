-- The demo game's entry script: proves the host is alive from Lua's side.
local cjson = require("cjson")
local struct = require("struct")
local lpeg = require("lpeg")
local bit = require("bit")
local socket = require("socket.core")

Debug.Log("demo: Main started on platform " .. tostring(Application.platform))
Debug.Log("demo: cjson " .. cjson.encode({ hello = "world" }))
Debug.Log("demo: struct " .. struct.size("<i4d") .. " bytes, bit " .. bit.band(0xff, 0x0f)
  .. ", lpeg " .. tostring(lpeg.match(lpeg.P("ab"), "abc")) .. ", socket " .. type(socket.gettime))
Debug.Log("demo: md5('demo') = " .. Util.md5("demo"))

-- Protocol files: the descriptor set ships scrambled in packages and plain in the project.
local pb = require("pb")
assert(pb.load(Util.LoadPbString("player.pb")))
local bytes = assert(pb.encode("demo.Player", { name = "Ada", level = 7, items = { "sword", "map" },
  stats = { hp = 30 } }))
local player = assert(pb.decode("demo.Player", bytes))
Debug.Log(string.format("demo: pb round trip %s level %d with %d items, hp %d (%d bytes)",
  player.name, player.level, #player.items, player.stats.hp, #bytes))

-- A little scene: a player object with a child, moved every frame.
local player = GameObject.New("Player")
local hat = GameObject.New("Hat")
hat.transform:SetParent(player.transform, false)
hat.transform.localPosition = Vector3.New(0, 1, 0)

-- A web request: the server named by --arg url=..., or the game's own packaged configuration.
local pending = 2  -- the fetch and the screenshot; the demo quits when both are done
local function Done()
  pending = pending - 1
  if pending == 0 then Application.Quit(0) end
end
local content = Util.AppContentPath()
local url = HostArgs.url or ((content:find("^jar:") and content or "file://" .. content)
  .. "data/levels.json")
WebRequestManager.Instanse:Request(WebRequest.Get(url), function(req)
  if req.error then
    Debug.LogWarning("demo: fetching " .. url .. " failed: " .. req.error)
  else
    local text = req.downloadHandler.text
    local ok, data = pcall(cjson.decode, text)
    local levels = ok and type(data) == "table" and data.levels
    Debug.Log("demo: fetched " .. url .. " -> " .. req.responseCode .. ", " .. #text .. " bytes"
      .. (levels and (", " .. #levels .. " levels") or ""))
  end
  Done()
end)

local frames = 0
local function OnUpdate()
  frames = frames + 1
  player.transform.position = Vector3.New(frames * 0.1, 0, 0)
  if frames == 60 then
    local p = hat.transform.position
    Debug.Log(string.format("demo: after %d frames the hat is at (%.1f, %.1f, %.1f)", frames, p.x, p.y, p.z))
    local path = Application.persistentDataPath .. "/demo_shot.png"
    GameManager.Instanse:CaptureScreen(path, function()
      Debug.Log("demo: screenshot written to " .. path)
      Done()
    end)
  end
end
UpdateBeat:Add(OnUpdate)
