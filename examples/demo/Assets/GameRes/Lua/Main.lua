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

local frames = 0
local captured = false
local function OnUpdate()
  frames = frames + 1
  if frames == 60 and not captured then
    captured = true
    local path = Util.DataPath .. "demo_shot.png"
    GameManager.Instanse:CaptureScreen(path, function()
      Debug.Log("demo: screenshot written to " .. path)
    end)
  end
end
UpdateBeat:Add(OnUpdate)
