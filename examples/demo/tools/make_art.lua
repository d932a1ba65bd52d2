-- Draws the demo's pictures into the project (no downloaded assets): run it with
-- `apphost lua examples/demo/tools/make_art.lua` and commit what changed.
local root = Application.dataPath .. "/"  -- the project's Assets folder (the editor profile's)

local function clamp(v) return v < 0 and 0 or (v > 1 and 1 or v) end
local function mix(a, b, t) return a + (b - a) * t end
-- Coverage of a pixel by a shape whose signed distance is d (negative inside): a soft edge one
-- pixel wide, so the sprites look smooth at any scale the game draws them.
local function cover(d) return clamp(0.5 - d) end

local function picture(w, h, shade)
  local t = Texture2D.New(w, h, TextureFormat.RGBA32, false)
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local r, g, b, a = shade(x + 0.5, y + 0.5)
      t:SetPixel(x, y, Color.New(clamp(r), clamp(g), clamp(b), clamp(a or 1)))
    end
  end
  t:Apply()
  return t
end

local function write(path, bytes)
  local f = assert(io.open(root .. path, "wb"))
  f:write(bytes)
  f:close()
  print("make_art: wrote " .. path .. " (" .. #bytes .. " bytes)")
end

-- A disc of radius r at (cx, cy) lit from the top left.
local function disc(x, y, cx, cy, r, base, light, rim)
  local dx, dy = x - cx, y - cy
  local d = math.sqrt(dx * dx + dy * dy)
  local a = cover(d - r)
  if a <= 0 then return 0, 0, 0, 0 end
  local lit = clamp(1 - math.sqrt((dx + r * 0.35) ^ 2 + (dy - r * 0.35) ^ 2) / (r * 1.4))
  local edge = clamp((d - (r - rim)) / rim)
  local R = mix(mix(base[1], light[1], lit), base[1] * 0.55, edge)
  local G = mix(mix(base[2], light[2], lit), base[2] * 0.55, edge)
  local B = mix(mix(base[3], light[3], lit), base[3] * 0.55, edge)
  return R, G, B, a
end

-- The ball: a blue marble with a bright spot.
write("Res/Game/Art/ball.png", picture(64, 64, function(x, y)
  return disc(x, y, 32, 32, 30, { 0.15, 0.45, 0.95 }, { 0.7, 0.9, 1 }, 4)
end):EncodeToPNG())

-- A coin: a gold disc, a darker ring inside the rim and a raised centre.
local function coin(size)
  local c, r = size / 2, size / 2 - 1
  return picture(size, size, function(x, y)
    local R, G, B, A = disc(x, y, c, c, r, { 0.95, 0.68, 0.1 }, { 1, 0.95, 0.55 }, size / 12)
    local d = math.sqrt((x - c) ^ 2 + (y - c) ^ 2)
    if math.abs(d - r * 0.68) < size / 28 then R, G, B = R * 0.75, G * 0.7, B * 0.6 end
    return R, G, B, A
  end)
end
write("Res/Game/Art/coin.png", coin(48):EncodeToPNG())
write("Res/Common/Icons/coin.png", coin(32):EncodeToPNG())
write("Resources/icons/coin.png", coin(32):EncodeToPNG())

-- A wall tile: bricks in two courses with mortar between them.
write("Res/Game/Art/wall.png", picture(32, 32, function(x, y)
  local course = math.floor(y / 16)
  local bx = (x + (course % 2) * 16) % 32
  local mortar = (y % 16) < 2 or bx < 2
  if mortar then return 0.36, 0.3, 0.28, 1 end
  local top = (y % 16) > 13  -- a lighter edge on each brick
  return top and 0.72 or 0.62, top and 0.38 or 0.3, top and 0.3 or 0.22, 1
end):EncodeToPNG())

-- The enemy: a red blob with a spiky edge and two eyes.
write("Res/Game/Art/enemy.png", picture(64, 64, function(x, y)
  local dx, dy = x - 32, y - 30
  local angle = math.atan2(dy, dx)
  local r = 24 + 4 * math.cos(angle * 8)
  local R, G, B, A = disc(x, y, 32, 30, r, { 0.85, 0.15, 0.2 }, { 1, 0.55, 0.5 }, 3)
  for _, ex in ipairs({ 24, 40 }) do
    local e = math.sqrt((x - ex) ^ 2 + (y - 36) ^ 2)
    if e < 6 then R, G, B = 1, 1, 1 end
    if math.sqrt((x - ex - 1) ^ 2 + (y - 35) ^ 2) < 3 then R, G, B = 0.1, 0.05, 0.1 end
  end
  return R, G, B, A
end):EncodeToPNG())

-- The panels' frame: a rounded dark-blue card with a light border, drawn near the size the
-- panels show it at.
write("Res/Common/Icons/frame.png", picture(300, 180, function(x, y)
  local qx, qy = math.max(math.abs(x - 150) - 132, 0), math.max(math.abs(y - 90) - 72, 0)
  local d = math.sqrt(qx * qx + qy * qy) - 16
  local border = clamp(1 - math.abs(d + 3) / 1.6)
  return mix(0.1, 0.55, border), mix(0.14, 0.75, border), mix(0.3, 1, border), cover(d)
end):EncodeToPNG())

-- The gem of the shop, a late-bound atlas sprite: a cut green stone.
write("Res/Common/Late/gem.png", picture(32, 32, function(x, y)
  local dx, dy = math.abs(x - 16), y - 16
  local d = math.max(dx + math.abs(dy) * 0.8 - 13, -dy - 9)
  local facet = (dx < 5 and dy > -9) and 0.25 or 0
  return 0.15 + facet, 0.8 + facet * 0.5, 0.45 + facet, cover(d)
end):EncodeToPNG())

-- The title's emblem: a big coin with a sparkle.
write("Resources/demo/logo.png", picture(96, 96, function(x, y)
  local R, G, B, A = disc(x, y, 48, 44, 38, { 0.95, 0.68, 0.1 }, { 1, 0.95, 0.55 }, 6)
  local sx, sy = math.abs(x - 72), math.abs(y - 74)
  if sx * sy < 6 and sx + sy < 18 then R, G, B, A = 1, 1, 0.9, 1 end
  return R, G, B, A
end):EncodeToPNG())

-- The first start's background behind the installer's progress bar: a dusk gradient with coins.
write("StreamingAssets/config/unzip_bg.jpg", picture(320, 180, function(x, y)
  local t = y / 180
  local R, G, B = mix(0.08, 0.2, t), mix(0.1, 0.28, t), mix(0.25, 0.5, t)
  for i = 0, 5 do
    local cx, cy = 30 + i * 52, 60 + 40 * math.sin(i * 1.7)
    local r, g, b, a = disc(x, y, cx, cy, 12, { 0.95, 0.68, 0.1 }, { 1, 0.95, 0.55 }, 2)
    R, G, B = mix(R, r, a), mix(G, g, a), mix(B, b, a)
  end
  return R, G, B, 1
end):EncodeToJPG(85))
os.exit(0)
