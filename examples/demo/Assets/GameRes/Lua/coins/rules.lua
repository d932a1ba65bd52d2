-- The game's rules, apart from anything on screen so tests can check them: scoring, the level
-- clock, the shop and what a finished game leaves in the save.
local rules = {}

rules.items = {
  magnet = { name = "Magnet", price = 8 },  -- coins are caught from further away
  time = { name = "Extra time", price = 5 },  -- every level's clock starts 5 s later
}
rules.videoReward = 10      -- coins a watched video pays
rules.enemyPenalty = 3      -- seconds an enemy's touch takes off the clock
rules.bonusPerSecond = 5    -- points for each second left when a level is cleared

function rules.Owns(save, id)
  for _, owned in ipairs(save.owned) do
    if owned == id then return true end
  end
  return false
end

-- A run: one game from the first level to the game-over screen.
function rules.NewRun(levels)
  return { levels = levels, index = 1, score = 0, levelScore = 0, coins = 0, cleared = 0, results = {} }
end

function rules.CurrentLevel(run) return run.levels[run.index] end

-- A coin caught: its level's value to the score and one coin to spend.
function rules.Collect(run, save)
  local value = rules.CurrentLevel(run).coinValue
  run.score = run.score + value
  run.levelScore = run.levelScore + value
  run.coins = run.coins + 1
  save.coins = save.coins + 1
  return value
end

-- The level clock: whole seconds, counted down once a second.
function rules.Clock(level, save)
  return { left = level.seconds + (rules.Owns(save, "time") and 5 or 0) }
end

-- One second gone; true when the time is up.
function rules.Tick(clock)
  clock.left = math.max(0, clock.left - 1)
  return clock.left == 0
end

function rules.Penalty(clock)
  clock.left = math.max(0, clock.left - rules.enemyPenalty)
  return clock.left == 0
end

function rules.ClockText(clock)
  return string.format("%d:%02d", math.floor(clock.left / 60), clock.left % 60)
end

-- The level is over: cleared (every coin caught, the seconds left pay a bonus) or not. True
-- when the run goes on to another level.
function rules.EndLevel(run, cleared, clock)
  local level = rules.CurrentLevel(run)
  local bonus = cleared and clock.left * rules.bonusPerSecond or 0
  run.score = run.score + bonus
  run.results[#run.results + 1] = { name = level.name, cleared = cleared, bonus = bonus,
    score = run.levelScore + bonus }
  run.levelScore = 0
  if not cleared then return false end
  run.cleared = run.cleared + 1
  run.index = run.index + 1
  return run.index <= #run.levels
end

-- Buying from the shop: nil and the reason when it cannot be bought.
function rules.Buy(save, id)
  local item = rules.items[id]
  if not item then return nil, "no such item" end
  if rules.Owns(save, id) then return nil, "owned" end
  if save.coins < item.price then return nil, "needs " .. (item.price - save.coins) .. " more coins" end
  save.coins = save.coins - item.price
  save.owned[#save.owned + 1] = id
  return item
end

function rules.Reward(save)
  save.coins = save.coins + rules.videoReward
  return rules.videoReward
end

-- The run is over: the best score, the games played and each level's best go to the save.
-- True for a new best.
function rules.Finish(save, run)
  save.games = save.games + 1
  for _, result in ipairs(run.results) do
    save.levels[result.name] = math.max(save.levels[result.name] or 0, result.score)
  end
  if run.score > save.best then
    save.best = run.score
    return true
  end
  return false
end

return rules
