-- Coin Dash: the title screen, the shop, three levels and the game-over screen. The screens are
-- prefabs of Assets/Res (their buttons call the methods of the Lua table set on them), the HUD
-- is the Main scene's, the levels are prefabs whose map grid says where everything goes.
local rules = require("coins.rules")
local save = require("coins.save")
local services = require("coins.services")
local level = require("coins.level")

local game = { state = "starting" }
local rm

local function find(root, path) return root.transform:Find(path).gameObject end
local function text(root, path, value)
  local t = root.transform:Find(path):GetComponent(Text)
  if value then t.text = value end
  return t
end

-- Something later, on the game's own timer object (level objects come and go).
local function after(seconds, fn)
  game.flow:addSchedule(function() fn() end, seconds, 1)
end

local function hud()
  text(game.hud, "Coins", tostring(game.data.coins))
  if game.current then
    text(game.hud, "Clock", rules.ClockText(game.current.clock))
    local info = game.current.info
    text(game.hud, "Level", string.format("%d. %s   score %d", info.id, info.name, game.run.score))
  else
    text(game.hud, "Clock", "")
    text(game.hud, "Level", "best " .. game.data.best)
  end
end

local function store()
  save.Store(game.data)
end

-- The world position under a screen point, on the plane of the level.
local function worldAt(x, y)
  return game.camera:ScreenToWorldPointLua(x, y, 10)
end

-- Coins caught fly from the coin to the counter; the counter counts them when they land.
local function flyCoins(from, count, landed)
  local icon = game.hud.transform:Find("CoinIcon").position
  local to = worldAt(icon.x, icon.y)
  RandomSpeedCollect.getRandomSpeedCollect(game.fx):BoombToCollectCurrency(game.flyer, game.spark,
    count, from.x, from.y, 0, to.x, to.y, 0, 6, 5, 0, 0.55, 0.04, function()
      landed()
      local t = game.hud.transform:Find("CoinIcon")
      Tween.Kill(t, true)
      t:DOScale(1.35, 0.08):SetLoops(2, LoopType.Yoyo)
    end)
end

local function banner(words, color)
  local b = find(game.hud, "Banner")
  b:SetActive(true)
  local t = b:GetComponent(Text)
  t.text = words
  t.color = color or Color.New(1, 0.83, 0.3, 1)
  b.transform.localScale = Vector3.New(0.2, 0.2, 1)
  b.transform:DOScale(1, 0.35):SetEase(Ease.OutBack)
end

-- Aim dots: where a fling of the current drag would send the ball.
local function aim(dx, dy)
  local len = math.sqrt(dx * dx + dy * dy)
  local show = game.current and not game.current.over and len > 10
  local reach = show and math.min(level.FlingSpeed(len) / level.damping, 8) or 0
  local p = game.current and game.current.ball.transform.position
  for i, dot in ipairs(game.dots) do
    dot:SetActive(show)
    if show then
      local d = reach * i / #game.dots
      dot.transform.position = Vector3.New(p.x - dx / len * d, p.y - dy / len * d, 0)
    end
  end
end

---------------------------------------------------------------------------------------------
-- Levels

local function startLevel()
  local info = rules.CurrentLevel(game.run)
  game.state = "playing"
  local prefab = rm:LoadAsset("Levels", { info.prefab })[1]
  game.current = level.Build(info, prefab, game.pieces, game.data, {
    collected = function(at)
      rules.Collect(game.run, game.data)
      flyCoins(at, 3, hud)
    end,
    tick = function()
      hud()
      if game.current.clock.left <= 3 then
        local clock = game.hud.transform:Find("Clock")
        clock:GetComponent(Text).color = Color.New(1, 0.35, 0.3, 1)
        clock:DOScale(1.3, 0.15):SetLoops(2, LoopType.Yoyo)
      end
    end,
    hurt = function()
      hud()
      Debug.Log("demo: the enemy caught the ball, " .. game.current.clock.left .. " s left")
    end,
    over = function(cleared) game.EndLevel(cleared) end,
  })
  text(game.hud, "Clock").color = Color.New(1, 1, 1, 1)
  find(game.hud, "Banner"):SetActive(false)
  game.pad:SetActive(true)
  hud()
  services.Event("level_start", { level = info.id, name = info.name })
  Debug.Log(string.format("demo: level %d (%s) with %d coins, %d s on the clock", info.id,
    info.name, game.current.left, game.current.clock.left))
end

function game.EndLevel(cleared)
  local current = game.current
  local info = current.info
  local more = rules.EndLevel(game.run, cleared, current.clock)
  local result = game.run.results[#game.run.results]
  aim(0, 0)
  game.pad:SetActive(false)
  game.state = "between"
  hud()
  services.Event("level_end", { level = info.id, cleared = cleared, score = result.score,
    bumps = current.bumps })
  Debug.Log(string.format("demo: level %d %s, %d points (bonus %d), %d bumps", info.id,
    cleared and "cleared" or "lost", result.score, result.bonus, current.bumps))
  if cleared then banner("Level clear!  +" .. result.bonus) else banner("Time's up!", Color.New(1, 0.4, 0.35, 1)) end
  store()
  after(0.8, function()
    current:Destroy()
    game.current = nil
    if more then startLevel() else game.GameOver() end
  end)
end

function game.Play()
  if game.state ~= "title" or not game.levels then return end
  if game.shop then return end
  game.title:SetActive(false)
  if not game.pieces then
    local names = { "Wall", "Coin", "Ball", "Enemy" }
    local assets = rm:LoadAsset("Game/Pieces", names)
    game.pieces = {}
    for i, name in ipairs(names) do game.pieces[name] = assets[i] end
  end
  game.run = rules.NewRun(game.levels)
  services.Event("game_start", { coins = game.data.coins, owned = #game.data.owned })
  startLevel()
end

---------------------------------------------------------------------------------------------
-- Screens

function game.GameOver()
  game.state = "over"
  find(game.hud, "Banner"):SetActive(false)
  local newBest = rules.Finish(game.data, game.run)
  store()
  services.Event("game_over", { score = game.run.score, best = game.data.best,
    cleared = game.run.cleared })
  Debug.Log(string.format("demo: game over, score %d, best %d%s, %d coins saved to %s",
    game.run.score, game.data.best, newBest and " (new)" or "", game.data.coins, save.Path()))
  game.posting = services.PostScore(game.run.score, game.data.best, function() game.posting = false end)
  hud()
  rm:LoadAsset("UI/Over", { "GameOver" }, function(assets)
    local panel = Object.Instantiate(assets[1])
    panel.transform:SetParent(game.canvas.transform, false)
    game.over = panel
    local all = game.run.cleared == #game.run.levels
    text(panel, "Heading", all and "All clear!" or "Game over")
    panel.transform:Find("Score"):GetComponent(UnderLineText).text = "Score <material=underline c=#ffcc00 h=3>"
      .. game.run.score .. "</material>  <icon name=icons/coin w=1.2 h=1.2/> +" .. game.run.coins
    text(panel, "Best", newBest and "A new best!" or ("Best " .. game.data.best))
    local parts = {}
    for _, r in ipairs(game.run.results) do parts[#parts + 1] = r.name .. " " .. r.score end
    text(panel, "Levels", table.concat(parts, "   "))
    panel.transform.localScale = Vector3.New(0.6, 0.6, 1)
    panel.transform:DOScale(1, 0.3):SetEase(Ease.OutBack)
    game.overReady = true
  end)
end

function game.Again()
  if not game.over then return end
  Object.DestroyImmediate(game.over)
  game.over, game.overReady = nil, false
  rm:UnloadAssetBundleByName("UI/Over", false)
  game.ShowTitle()
end

function game.ShowTitle()
  game.state = "title"
  hud()
  text(game.title, "Best", string.format("Best %d   coins %d   games %d", game.data.best,
    game.data.coins, game.data.games))
  game.title:SetActive(true)
end

function game.Video()
  if game.state ~= "title" or game.watching then return end
  game.watching = true
  services.WatchVideo(function(id, network)
    local coins = rules.Reward(game.data)
    store()
    Debug.Log(string.format("demo: reward granted for %s by %s: %d coins (now %d)", id, network,
      coins, game.data.coins))
    services.Event("video_reward", { coins = coins })
    local at = find(game.title, "Video").transform.position
    flyCoins(worldAt(at.x, at.y), 5, hud)
  end, function()
    game.watching = false
  end)
end

local function refreshShop()
  local shop = game.shop
  for id, button in pairs({ magnet = "BuyMagnet", time = "BuyTime" }) do
    local owned = rules.Owns(game.data, id)
    local b = find(shop, button)
    b:GetComponent(Button).interactable = not owned and game.data.coins >= rules.items[id].price
    text(shop, button .. "/Label", owned and "Owned" or "Buy")
  end
  shop.transform:Find("Wallet"):GetComponent(UnderLineText).text = "You have <b>" .. game.data.coins
    .. "</b> <icon name=icons/coin w=1.2 h=1.2/>"
end

function game.Buy(id)
  local item, why = rules.Buy(game.data, id)
  if not item then
    Debug.Log("demo: cannot buy " .. id .. ": " .. why)
    return
  end
  store()
  services.Event("purchase", { item = id, price = item.price })
  Debug.Log(string.format("demo: bought %s for %d coins, %d left", item.name, item.price, game.data.coins))
  refreshShop()
  hud()
end

function game.OpenShop()
  if game.state ~= "title" or game.shop or game.shopLoading then return end
  game.shopLoading = true
  rm:LoadAsset("UI/Shop", { "Shop" }, function(assets)
    game.shopLoading = false
    local deps = rm.assetBundleManifest:GetAllDependencies("res/ui/shop.unity3d.bytes")
    local shop = Object.Instantiate(assets[1])
    shop.transform:SetParent(game.canvas.transform, false)
    game.shop = shop
    game.title:SetActive(false)
    Debug.Log("demo: panel " .. shop.name .. " loaded from res/ui/shop.unity3d.bytes with "
      .. table.concat(deps, ", ") .. "; title '" .. shop.transform:Find("Title").gameObject.name .. "'")
    -- The panel's listener answers its event asset as the prefab wired it: a string raise
    -- reaches the panel's Lua table (coins.ui.shop), a plain raise shows the "new" badge.
    local opened = shop:GetComponent(GameEventListener).Event
    opened:RaiseString("welcome")
    if #game.data.owned == 0 then opened:Raise() end
    Debug.Log("demo: shop event " .. opened.name .. " has " .. #opened.eventListeners
      .. " listener(s); badge shown: " .. tostring(find(shop, "NewBadge").activeSelf))
    refreshShop()
    -- It drops in from above.
    local p = shop.transform.localPosition
    shop.transform.localPosition = Vector3.New(p.x, p.y + 300, 0)
    shop.transform:DOLocalMove(p, 0.3):SetEase(Ease.OutCubic)
  end)
end

function game.CloseShop()
  if not game.shop then return end
  Object.DestroyImmediate(game.shop)
  game.shop = nil
  game.title:SetActive(true)
  local released = rm:UnloadAssetBundleByName("UI/Shop", false)
  local atlasReleased = rm:UnloadAssetBundleByName("atlas", false)
  Debug.Log("demo: released " .. table.concat(released, ", ") .. " and " .. table.concat(atlasReleased, ", "))
end

---------------------------------------------------------------------------------------------

function game.Start()
  Debug.Log("demo: Main started on platform " .. tostring(Application.platform))
  local cameraObject = GameObject.Find("Main Camera")
  game.camera = cameraObject:GetComponent(Camera)
  -- The level is 16 by 9 units: on a landscape screen the view is 11 units high, on a portrait
  -- one 17 units wide.
  local fit = cameraObject:GetComponent(ScreenAdjust)
  fit.adjustwidth = Screen.width < Screen.height
  fit:adjust()
  Debug.Log(string.format("demo: camera fitted to %dx%d, orthographic size %.2f", Screen.width,
    Screen.height, game.camera.orthographicSize))

  game.canvas = GameObject.Find("Canvas")
  game.canvas.transform.sizeDelta = Vector2.New(Screen.width, Screen.height)
  game.hud = GameObject.Find("Hud")
  -- The HUD keeps clear of a notch.
  local area = Screen.safeArea
  game.hud.transform.offsetMax = Vector2.New(0, area.y + area.height - Screen.height)
  if Screen.width < Screen.height then
    -- Portrait: the level's name goes under the clock.
    game.hud.transform:Find("Level").anchoredPosition = Vector2.New(-24, -80)
  end
  game.pad = find(game.canvas, "Pad")  -- inactive until a level starts
  game.flow = GameObject.New("Flow")
  game.data = save.Load()
  hud()

  -- Flying coins and the sparks where they land, and the aim's dots (the Main scene's).
  local effects = GameObject.Find("Effects")
  game.fx = find(effects, "CoinFx")
  game.flyer, game.spark = find(effects, "FlyingCoin"), find(effects, "Spark")
  game.dots = {}
  for i = 1, 6 do game.dots[i] = find(effects, "Aim " .. i) end

  -- The fling: drag anywhere during a level, away from where the ball should go.
  local from
  game.pad:OnBeginDrag_Lua(function(e) from = e.pressPosition end)
  game.pad:OnDrag_Lua(function(e) if from then aim(e.position.x - from.x, e.position.y - from.y) end end)
  game.pad:OnEndDrag_Lua(function(e)
    if not from then return end
    aim(0, 0)
    if game.current then game.current:Fling(e.position.x - from.x, e.position.y - from.y) end
    from = nil
  end)

  -- Bundles: the dependency manifest first; sprites of the late-bound atlas "ui" (the shop's
  -- gem) are answered from Lua when first drawn.
  rm = ResourceManager.Instanse
  rm.assetBundleManifest = rm:LoadAsset("StreamingAssets.bytes", { "AssetBundleManifest" })[1]
  AtlasManager.Instanse.atlasRequested_CallBack = function(tag)
    local atlas = rm:LoadAsset("atlas", { tag })
    atlas = atlas and atlas[1]
    Debug.Log("demo: atlas '" .. tag .. "' requested, answered from Lua with "
      .. (atlas and atlas.spriteCount or 0) .. " sprite(s)")
    return atlas
  end

  -- Enter plays from the title, Escape closes the shop.
  UpdateBeat:Add(function()
    if Input.GetKeyDown("return") then game.Play() end
    if Input.GetKeyDown("escape") then game.CloseShop() end
  end)

  services.FetchLevels(function(levels)
    game.levels = levels
    if game.title then find(game.title, "Play"):GetComponent(Button).interactable = levels ~= nil end
  end)
  rm:LoadAsset("UI/Title", { "Title" }, function(assets)
    game.title = Object.Instantiate(assets[1])
    game.title.transform:SetParent(game.canvas.transform, false)
    find(game.title, "Play"):GetComponent(Button).interactable = game.levels ~= nil
    local logo = game.title.transform:Find("Logo")
    logo:DOScale(1.08, 0.8):SetLoops(-1, LoopType.Yoyo):SetEase(Ease.InOutSine)
    game.ShowTitle()
    services.Locate(function(where) text(game.title, "Where", where) end)
  end)
  return game
end

return game
