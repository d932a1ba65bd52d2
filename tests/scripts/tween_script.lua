-- Tweens, Bézier moves and a camera as a game script drives them, run headless by `apphost lua`
-- with stepped frames.
local failures = 0
local function check(name, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. name .. (detail and (": " .. tostring(detail)) or ""))
  end
end
local function near(a, b) return math.abs(a - b) < 1e-4 end

-- A chained move with a delay, then a Bézier arc started from its completion.
local ball = GameObject.New("Ball").transform
local events = {}
ball:DOMove(Vector3.New(2, 0, 0), 0.5):SetEase(Ease.Linear):SetDelay(0.25)
  :OnStart(function() events[#events + 1] = "start" end)
  :OnComplete(function()
    events[#events + 1] = "moved"
    ball:DoBezierTo(Vector3.New(6, 0, 0), Vector3.New(3, 4, 0), Vector3.New(5, 4, 0), 1)
      :SetEase(Ease.Linear):OnComplete(function() events[#events + 1] = "arced" end)
  end)
Host.Step(0.25)
check("nothing moves during the delay", near(ball:getPositionX(), 0), ball:getPositionX())
Host.Step(0.25)
check("half way after half the time", near(ball:getPositionX(), 1), ball:getPositionX())
Host.Step(0.25)
check("the move ends on its end value", near(ball:getPositionX(), 2), ball:getPositionX())
Host.Step(0.5)
local mid = TransformExt.CalculateCubicBezierPoint(0.5, Vector3.New(2, 0, 0), Vector3.New(3, 4, 0),
  Vector3.New(5, 4, 0), Vector3.New(6, 0, 0))
check("the arc is on its curve half way", near(ball:getPositionY(), mid.y), ball:getPositionY())
Host.Step(0.5, 2)
check("the arc ends on its end point", near(ball:getPositionX(), 6) and near(ball:getPositionY(), 0))
check("callbacks in order", table.concat(events, ",") == "start,moved,arced", table.concat(events, ","))

-- Loops and kill by target.
local spinner = GameObject.New("Spinner").transform
spinner:DOLocalMove(Vector3.New(0, 1, 0), 0.5):SetEase(Ease.Linear):SetLoops(-1, LoopType.Yoyo)
Host.Step(0.25, 3)
check("yoyo comes back", near(spinner.localPosition.y, 0.5), spinner.localPosition.y)
check("kill by target", Tween.Kill(spinner) == 1)
check("nothing left on it", not Tween.IsTweening(spinner))

-- A camera ray through the middle of the screen finds the box in front of it.
local camGo = GameObject.New("Main Camera")
camGo.tag = "MainCamera"
camGo.transform.position = Vector3.New(0, 0, -10)
local cam = camGo:AddComponent(Camera)
local box = GameObject.New("Box")
box:AddComponent(BoundingBox)
local hit = cam:rayCast(Vector3.New(Screen.width / 2, Screen.height / 2, 0))
check("ray cast hits the box", hit ~= nil and hit.name == "Box")
check("ray cast through a corner misses", cam:rayCast(Vector3.New(1, 1, 0)) == nil)

if failures > 0 then
  print(failures .. " failed")
  os.exit(1)
end
print("tween script: all checks passed")
os.exit(0)
