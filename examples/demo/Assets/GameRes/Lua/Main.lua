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

-- Physics, pointer input, a per-object timer and a follow animation.
require("Playground").Start()

-- `--arg tap=1`: the demo taps its own button a few frames in, through the host's injection.
if HostArgs.tap then
  local frames = 0
  local function tap()
    frames = frames + 1
    if frames == 3 then
      HostArgs.Pointer("down", 100, 100)
    elseif frames == 4 then
      HostArgs.Pointer("up", 100, 100)
      UpdateBeat:Remove(tap)
    end
  end
  UpdateBeat:Add(tap)
end

-- A little scene: a player object with a child, moved every frame.
local player = GameObject.New("Player")
local hat = GameObject.New("Hat")
hat.transform:SetParent(player.transform, false)
hat.transform.localPosition = Vector3.New(0, 1, 0)

-- UI text: a canvas over the screen and a label with an underlined span and an inline coin icon
-- (the icon names a picture under Assets/Resources, here icons/coin.png).
local canvas = GameObject.New("DemoCanvas")
local canvasRect = canvas:AddComponent(RectTransform)
canvasRect.pivot = Vector2.New(0, 0)
canvasRect.sizeDelta = Vector2.New(Screen.width, Screen.height)
canvas:AddComponent(Canvas).sortingOrder = 10
local labelObject = GameObject.New("RichLabel")
local labelRect = labelObject:AddComponent(RectTransform)
labelRect:SetParent(canvasRect, false)
labelRect.sizeDelta = Vector2.New(Screen.width * 0.8, 120)
local label = labelObject:AddComponent(UnderLineText)
label.fontSize = 36
label.color = Color.New(1, 1, 1, 1)
label.alignment = TextAnchor.MiddleCenter
label.text = "Collect <material=underline c=#ffcc00 h=3>50 gold coins</material> "
  .. "<icon name=icons/coin w=1.5 h=1.5/> <b>today</b>!"
Debug.Log(string.format("demo: rich label laid out %.0f units wide", label.preferredWidth))

-- A web request: the server named by --arg url=..., or the game's own packaged configuration.
local pending = 6  -- the fetch, the panel, the screenshot, the two moves and the SDK tour; the
-- demo quits when all are done
local function Done()
  pending = pending - 1
  if pending == 0 then Application.Quit(0) end
end
require("demo_bridges")(Done)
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

-- Asset bundles: the dependency manifest first, then the shop panel, which shares the icon
-- bundle and shows a sprite of a late-bound atlas that the atlas callback answers from Lua.
local rm = ResourceManager.Instanse
local manifest = rm:LoadAsset("StreamingAssets.bytes", { "AssetBundleManifest" })
rm.assetBundleManifest = manifest and manifest[1]
AtlasManager.Instanse.atlasRequested_CallBack = function(tag)
  local atlas = rm:LoadAsset("atlas", { tag })
  atlas = atlas and atlas[1]
  Debug.Log("demo: atlas '" .. tag .. "' requested, answered from Lua with "
    .. (atlas and atlas.spriteCount or 0) .. " sprite(s)")
  return atlas
end
rm:LoadAsset("UI/Shop", { "Shop" }, function(assets)
  local deps = rm.assetBundleManifest:GetAllDependencies("res/ui/shop.unity3d.bytes")
  local shop = Object.Instantiate(assets[1])
  Debug.Log("demo: panel " .. shop.name .. " loaded from res/ui/shop.unity3d.bytes with "
    .. table.concat(deps, ", ") .. "; title '" .. shop.transform:Find("Title").gameObject.name .. "'")
  -- The panel's listener answers its event asset as the prefab wired it: a string raise reaches
  -- the panel's Lua table, a plain raise shows the badge.
  shop:setLuaTable({ OnShopOpened = function(self, what)
    Debug.Log("demo: shop event says '" .. what .. "'")
  end })
  local opened = shop:GetComponent(GameEventListener).Event
  opened:RaiseString("welcome")
  opened:Raise()
  Debug.Log("demo: shop event " .. opened.name .. " has " .. #opened.eventListeners
    .. " listener(s); badge shown: " .. tostring(shop.transform:Find("NewBadge").gameObject.activeSelf))
  local released = rm:UnloadAssetBundleByName("UI/Shop", false)
  local atlasReleased = rm:UnloadAssetBundleByName("atlas", false)
  Debug.Log("demo: released " .. table.concat(released, ", ") .. " and " .. table.concat(atlasReleased, ", "))
  Done()
end)

-- Tweens: a comet along a Bézier arc and a seeker chasing a beacon that moves itself, seen by an
-- orthographic main camera; each is a box that rays from the camera can hit.
-- The camera fits itself to the screen: a 10 by 10 view, kept whole across on portrait screens
-- and top to bottom on landscape ones, through the lens of a virtual camera.
local cameraObject = GameObject.New("Main Camera")
cameraObject:SetActive(false)  -- the fitting runs when it awakes, once it is set up
cameraObject.tag = "MainCamera"
cameraObject.transform.position = Vector3.New(0, 0, -10)
local camera = cameraObject:AddComponent(Camera)
camera.orthographic = true
cameraObject:AddComponent(VirtualCamera)
local fit = cameraObject:AddComponent(ScreenAdjust)
fit.devWidth, fit.devHeight = 10, 10
fit.adjustwidth = Screen.width < Screen.height
cameraObject:SetActive(true)
Debug.Log(string.format("demo: camera fitted to %dx%d, orthographic size %.2f", Screen.width,
  Screen.height, camera.orthographicSize))

local function Spot(name, x, y, color)
  local go = GameObject.New(name)
  go.transform.position = Vector3.New(x, y, 0)
  go:AddComponent(BoundingBox).size = Vector3.New(0.5, 0.5, 0.5)
  local sprite = go:AddComponent(SpriteRenderer)
  sprite.size = Vector2.New(0.5, 0.5)
  sprite.color = color
  return go.transform
end
local function Where(t)
  return string.format("(%.2f, %.2f, %.2f)", t:getPositionX(), t:getPositionY(), t:getPositionZ())
end

-- Collect animations and visual effects.
require("demo_effects").Start(canvasRect)

local comet = Spot("Comet", -4, -2, Color.New(1, 0.55, 0.1, 1))
local beacon = Spot("Beacon", 3, 3, Color.New(0.3, 1, 0.4, 1))
local seeker = Spot("Seeker", 0, -4, Color.New(1, 0.3, 0.8, 1))
local halfway = false
-- Started from the first frame's update: the frame that runs Main can be long (packing,
-- installing), and a tween made there would be over by its first step.
local function StartMoves()
comet:DoBezier(Vector3.New(-4, -2, 0), Vector3.New(4, -2, 0), Vector3.New(-2, 3, 0),
    Vector3.New(2, 3, 0), 20, 0.8, PathType.CatmullRom, PathMode.Sidescroller2D, 10)
  :SetEase(Ease.InOutSine):SetDelay(0.1)
  :OnUpdate(function()
    local x = comet:getPositionX()
    if not halfway and x >= 0 then
      halfway = true
      local s = camera:WorldToScreenPointLua(x, comet:getPositionY(), comet:getPositionZ())
      local hit = camera:rayCast(s)
      Debug.Log("demo: comet half way at " .. Where(comet) .. ", on screen at "
        .. string.format("(%.0f, %.0f)", s.x, s.y) .. ", ray cast hits " .. (hit and hit.name or "nothing"))
    end
  end)
  :OnComplete(function()
    Debug.Log("demo: comet ended its arc at " .. Where(comet))
    Done()
  end)

beacon:DOMove(Vector3.New(-3, 3, 0), 0.6):SetEase(Ease.Linear)
seeker:DoMoveToTransform(beacon, 0.9):SetEase(Ease.OutQuad):OnComplete(function()
  Debug.Log("demo: seeker reached the beacon at " .. Where(seeker) .. ", beacon at " .. Where(beacon))
  Done()
end)
end

local frames = 0
local function OnUpdate()
  frames = frames + 1
  if frames == 1 then StartMoves() end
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
