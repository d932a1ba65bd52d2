-- The tiles game played headless, the same on every profile (apphost lua --platform editor and
-- android): a tile dragged onto the board, the shop panel from its bundle with the atlas icon,
-- a rewarded video paying coins, purchases sent to analytics, the coins saved as a pb message
-- and read back, the location shown inside the safe area.
local failures = 0
local function check(what, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. what .. (detail and (": " .. tostring(detail)) or ""))
  end
end
local function logged(text)
  for _, line in ipairs(Host.TakeLog()) do
    if line.text:find(text, 1, true) then return true end
  end
  return false
end

PlayerPrefs.DeleteAll()
-- Analytics events are appended to the data folder's analytics.jsonl: this run's come after
-- what earlier runs left.
local analyticsFile = Application.persistentDataPath .. "/analytics.jsonl"
local function analyticsSize()
  local f = io.open(analyticsFile)
  if not f then return 0 end
  local size = f:seek("end")
  f:close()
  return size
end
local analyticsStart = analyticsSize()
local game = require("tiles.game").Start()
local save = require("tiles.save")
local android = Application.platform == 11
local area = Screen.safeArea
check("the safe area is the profile's", area.height == (android and 1200 or 720), area.height)

-- Drag the tile onto the middle cell.
local board = game.board
local cell = board.cells[5]
local from, to = board.home, cell.transform.anchoredPosition
Host.Pointer("down", from.x, from.y, 0); Host.Step(0.02)
for i = 1, 5 do
  Host.Pointer("move", from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5, 0)
  Host.Step(0.02)
end
Host.Pointer("up", to.x, to.y, 0); Host.Step(0.02)
check("the drop placed the tile", board.placed[cell.name] == "Tile", board.placed[cell.name])
check("the placement is saved", save.Load().placed == 1, save.Load().placed)

-- The location, once the service is up (the device profile's fix).
Host.Step(0.1, 20)
check("the location is on screen", logged("tiles: location 48.85, 2.35"))
local label = GameObject.Find("Location")
check("the location line sits inside the safe area",
  label.transform.anchoredPosition.y < area.y + area.height, label.transform.anchoredPosition.y)

-- A rewarded video pays 50 coins; a no-fill unit pays nothing.
local data = game.data
local closed
require("tiles.rewards").Watch("coins_video", data, function(granted) closed = granted end)
Host.WaitAds(); Host.Step(0.02); Host.WaitAds(); Host.Step(0.02)
check("the video paid", closed == true and data.coins == 50, data.coins)
Host.Ads{ kind = "rewardedVideo", placement = "empty_video", fill = false }
local failed
require("tiles.rewards").Watch("empty_video", data, function(granted, code) failed = code end)
Host.WaitAds(); Host.Step(0.02)
check("no fill pays nothing", failed == "3001" and data.coins == 50, tostring(failed) .. " " .. data.coins)

-- An SDK event carrying callback info, raised by the test: as a table of its fields or made
-- with CallbackInfo.New; a field the info does not have is refused, naming the closest.
local paid = {}
local video = RewardedVideoCallbackListener.New()
video.OnReward_Lua = function(id, info) paid[#paid + 1] = id .. " " .. info.network .. " " .. info.revenue end
Host.AdEvent(video, "onReward", "bonus", { network = "test-net", revenue = 0.5 })
Host.AdEvent(video, "onReward", "bonus", CallbackInfo.New{ network = "other", revenue = 2, currency = "EUR" })
Host.Step(0.02)
check("callback info reaches the script", table.concat(paid, ";") == "bonus test-net 0.5;bonus other 2", table.concat(paid, ";"))
local ok, err = pcall(Host.AdEvent, video, "onReward", "bonus", { netwrk = "x" })
check("a misspelt callback info field is refused", not ok and err:find("did you mean 'network'", 1, true), err)
ok, err = pcall(CallbackInfo.New, { revenue = "lots" })
check("a callback info field of the wrong type is refused", not ok and err:find("'revenue' must be a number", 1, true), err)

-- The shop panel from its bundle, the coin icon bound to the atlas when first drawn.
local shop = require("tiles.shop")
local panel
shop.Open(require("tiles.ui").Canvas(), function(p) panel = p end)
Host.Step(0.02, 3)
check("the shop panel is on screen", panel ~= nil and panel.name == "shop(Clone)", panel and panel.name)
local icon = panel.transform:Find("CoinIcon"):GetComponent(Image)
check("the coin icon is the atlas's", icon.sprite ~= nil and icon.sprite.texture ~= nil and icon.sprite.texture.width > 0)

-- Two purchases, one refused; each one bought is an analytics event.
check("buy a hat", shop.Buy(data, "hat", 30))
check("a scarf costs more than is left", not shop.Buy(data, "scarf", 40))
check("buy a pin", shop.Buy(data, "pin", 20))
save.Store(data)
local analytics = io.open(analyticsFile):read("*a"):sub(analyticsStart + 1)
local purchases = 0
for _ in analytics:gmatch('"event":"purchase"') do purchases = purchases + 1 end
check("one analytics event per purchase", purchases == 2, analytics)
check("the purchase carries its item", analytics:find('"item":"hat"', 1, true) ~= nil, analytics)

-- The coins are read back from the saved message.
local again = save.Load()
check("the coins come back", again.coins == 0 and #again.owned == 2 and again.owned[2] == "pin",
  again.coins .. " " .. table.concat(again.owned, ","))

-- A misspelt key is not saved, and development mode says so once.
Host.TakeLog()
save.Store({ coins = 5, coinz = 7 })
save.Store({ coins = 5, coinz = 7 })
local warnings = 0
for _, line in ipairs(Host.TakeLog()) do
  if line.text == "pb.encode: 'tiles.Save' has no field 'coinz' (did you mean 'coins'?); the key is not encoded" then
    warnings = warnings + 1
  end
end
check("a key that is no field warns once", warnings == 1, warnings)

-- Closing the shop releases its bundles.
local released = shop.Close()
table.sort(released)
check("the shop's bundles are released", table.concat(released, ",") == "atlas,res/common/icons,ui/shop",
  table.concat(released, ","))

print(failures == 0 and "tiles: every check passed on platform " .. Application.platform or
  "tiles: " .. failures .. " check(s) failed")
os.exit(failures == 0 and 0 or 1)
