-- The game's rules and its save, headless: apphost lua examples/demo/tests/rules_test.lua
local rules = require("coins.rules")
local save = require("coins.save")

local failures = 0
local function check(what, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. what .. (detail ~= nil and (": " .. tostring(detail)) or ""))
  end
end

local levels = {
  { id = 1, name = "Meadow", seconds = 12, coinValue = 10 },
  { id = 2, name = "Caves", seconds = 14, coinValue = 15 },
}

-- Scoring: each coin pays its level's value and one coin to spend; a cleared level pays the
-- seconds left; a lost level pays no bonus and ends the run.
do
  local data = save.Fresh()
  local run = rules.NewRun(levels)
  local clock = rules.Clock(levels[1], data)
  check("a coin pays its level's value", rules.Collect(run, data) == 10)
  rules.Collect(run, data)
  check("two coins caught", run.score == 20 and run.coins == 2 and data.coins == 2, run.score)
  for _ = 1, 4 do rules.Tick(clock) end
  check("a cleared level goes on to the next", rules.EndLevel(run, true, clock) == true)
  check("8 s left pay 40", run.score == 60 and run.results[1].bonus == 40 and run.results[1].score == 60,
    run.score)
  check("the next level's coins are worth more", rules.Collect(run, data) == 15)
  check("a lost level ends the run", rules.EndLevel(run, false, rules.Clock(levels[2], data)) == false)
  check("and pays no bonus", run.score == 75 and run.results[2].bonus == 0 and run.results[2].score == 15,
    run.score)
  check("a cleared last level ends the run", rules.EndLevel(rules.NewRun({ levels[1] }), true, clock) == false)

  check("a first finish is a new best", rules.Finish(data, run) == true and data.best == 75 and data.games == 1)
  check("each level keeps its own best", data.levels.Meadow == 60 and data.levels.Caves == 15)
  local worse = rules.NewRun(levels)
  rules.Collect(worse, data)
  rules.EndLevel(worse, false, rules.Clock(levels[1], data))
  check("a lower score is no new best", rules.Finish(data, worse) == false and data.best == 75 and data.games == 2)
  check("nor a lower level best", data.levels.Meadow == 60, data.levels.Meadow)
end

-- The level clock: whole seconds down to zero, an enemy's touch takes three, the shop's extra
-- time adds five.
do
  local data = save.Fresh()
  local clock = rules.Clock(levels[1], data)
  check("the clock starts at the level's seconds", clock.left == 12 and rules.ClockText(clock) == "0:12")
  check("a tick is no time-up", rules.Tick(clock) == false and clock.left == 11)
  check("a touch costs three seconds", rules.Penalty(clock) == false and clock.left == 8)
  clock.left = 2
  check("a touch never goes below zero", rules.Penalty(clock) == true and clock.left == 0)
  check("a tick at zero stays at zero", rules.Tick(clock) == true and clock.left == 0)
  check("minutes show", rules.ClockText({ left = 75 }) == "1:15")
  data.owned = { "time" }
  check("extra time adds five seconds", rules.Clock(levels[1], data).left == 17)
end

-- The shop: an item costs its price once; too few coins, a second purchase and an unknown item
-- are refused and cost nothing.
do
  local data = save.Fresh()
  data.coins = 7
  local item, why = rules.Buy(data, "magnet")
  check("too few coins", item == nil and why == "needs 1 more coins" and data.coins == 7, why)
  check("the reward pays ten", rules.Reward(data) == 10 and data.coins == 17)
  item = rules.Buy(data, "magnet")
  check("a purchase", item and item.name == "Magnet" and data.coins == 9 and rules.Owns(data, "magnet"))
  item, why = rules.Buy(data, "magnet")
  check("bought once", item == nil and why == "owned" and data.coins == 9, why)
  item, why = rules.Buy(data, "rocket")
  check("an unknown item", item == nil and why == "no such item" and data.coins == 9, why)
  check("a second item", rules.Buy(data, "time") and data.coins == 4 and #data.owned == 2)
end

-- Save and load: the message round-trips through its file; a missing file is a fresh save, a
-- damaged one too, with a warning, and a failed write leaves the old save whole.
do
  local path = Application.persistentDataPath .. "/rules_test_save.pb"
  os.remove(path)
  local fresh = save.Load(path)
  check("no file, a fresh save", fresh.coins == 0 and fresh.best == 0 and #fresh.owned == 0)
  local data = { coins = 12, best = 340, owned = { "magnet", "time" }, games = 3,
    levels = { Meadow = 120, Caves = 95 } }
  local size = save.Store(data, path)
  local back = save.Load(path)
  check("the save round-trips", back.coins == 12 and back.best == 340 and back.games == 3
    and back.owned[1] == "magnet" and back.owned[2] == "time"
    and back.levels.Meadow == 120 and back.levels.Caves == 95, size)
  local f = io.open(path, "rb")
  local bytes = f:read("*a")
  f:close()
  check("the file is the pb message", #bytes == size and pb.decode("demo.Save", bytes).best == 340)
  check("no temporary file stays", io.open(path .. ".new", "rb") == nil)

  f = io.open(path, "wb")
  f:write("\255\255\255 not a message")
  f:close()
  Host.TakeLog()
  local damaged = save.Load(path)
  local warned = false
  for _, line in ipairs(Host.TakeLog()) do
    if line.level == "warning" and line.text:find("does not read", 1, true) then warned = true end
  end
  check("a damaged save reads as fresh, with a warning", damaged.coins == 0 and warned)

  save.Store(data, path)
  local ok = pcall(save.Store, { coins = "lots" }, path)
  check("a save that does not encode is refused", not ok)
  check("and the old save stays", save.Load(path).best == 340)
  os.remove(path)
end

local errors = Host.LuaErrors()
check("no Lua error", errors.count == 0, errors[1])
if failures > 0 then os.exit(1) end
print("rules_test: every check passed")
os.exit(0)
