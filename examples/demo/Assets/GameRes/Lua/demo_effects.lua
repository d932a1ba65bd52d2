-- Presentation effects: a coin burst that flies to a counter, a white flash on a sprite, a
-- mirrored logo and a sprite clip. Everything starts on the first frame's update.
local M = {}

local function WorldSprite(name, sprite, x, y, scale, order)
  local go = GameObject.New(name)
  go.transform.position = Vector3.New(x, y, 0)
  go.transform.localScale = Vector3.New(scale, scale, 1)
  local renderer = go:AddComponent(SpriteRenderer)
  renderer.sprite = sprite
  renderer.sortingOrder = order or 0
  return go, renderer
end

local function UIObject(name, parent, x, y, w, h)
  local go = GameObject.New(name)
  local rect = go:AddComponent(RectTransform)
  rect:SetParent(parent, false)
  rect.anchoredPosition = Vector2.New(x, y)
  rect.sizeDelta = Vector2.New(w, h)
  return go
end

function M.Start(canvasRect)
  local coin = Resources.Load("icons/coin", Sprite)

  -- The counter at the top left, and the burst: coins launched from below the centre land on it.
  WorldSprite("CoinCounter", coin, -7.6, 4.2, 2.2, 5)
  local label = UIObject("CoinLabel", canvasRect, -370, 302, 200, 40):AddComponent(Text)
  label.fontSize = 30
  label.color = Color.New(1, 0.9, 0.3, 1)
  label.alignment = TextAnchor.MiddleLeft
  local total = 0
  label.text = "x " .. total
  local icon = WorldSprite("CoinIcon", coin, 0, 0, 1.4, 6)
  icon:SetActive(false)
  local spark = GameObject.New("Spark")
  local sparkRenderer = spark:AddComponent(SpriteRenderer)
  sparkRenderer.size = Vector2.New(0.45, 0.45)
  sparkRenderer.color = Color.New(1, 1, 0.7, 0.7)
  sparkRenderer.sortingOrder = 7
  spark:SetActive(false)
  local fx = GameObject.New("CoinFx")
  local function Burst()
    RandomSpeedCollect.getRandomSpeedCollect(fx):BoombToCollectCurrency(icon, spark, 12,
      0, -1.5, 0, -7.6, 4.2, 0, 7, 5, 0, 0.6, 0.03, function()
        total = total + 12
        label.text = "x " .. total
        Debug.Log("demo: a burst of 12 coins reached the counter, " .. total .. " in all")
      end)
  end

  -- A sprite that flashes white now and then; its flat-colour shader ships as a game asset.
  local target = WorldSprite("FlashTarget", coin, 5.5, -2.6, 3, 1)
  local flash = target:AddComponent(WhiteFlash)

  -- A banner logo with its reflection under it.
  local logo = UIObject("Logo", canvasRect, 0, 230, 240, 96)
  logo:AddComponent(Image).sprite = Resources.Load("demo/logo", Sprite)
  local mirror = logo:AddComponent(Mirror)
  mirror.distance = 6
  mirror.scale = 0.5

  -- A bouncing ball played from a sheet of four frames, looping.
  local sheet = Resources.Load("demo/bounce", Texture2D)
  local clip = AnimationClip2D.New()
  local frames = {}
  for i = 0, 3 do
    frames[#frames + 1] = Sprite.Create(sheet, Rect.New(i * 16, 0, 16, 16), Vector2.New(0.5, 0.5), 16)
  end
  clip.frames = frames
  clip.frameDelayTime = 0.08
  clip.loopDelayTime = 0
  local ball, ballRenderer = WorldSprite("Bouncer", frames[1], -5, -2.6, 2.5, 1)
  local player = ball:AddComponent(AnimationClip2DPlay)
  player.spriteRenderer = ballRenderer
  player.animations = { clip }
  player.PlayAnimation = 0

  local frame = 0
  UpdateBeat:Add(function()
    frame = frame + 1
    if frame == 1 then Burst() end
    if frame % 20 == 10 then flash:DoWhiteFlash() end
  end)
end

return M
