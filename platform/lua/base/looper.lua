-- The Lua side of the frame loop: the events the host raises every frame, and the Time fields
-- scripts read without crossing into the host. Returns the dispatch table the host's Looper
-- calls into.
local internals = ...
local rawget = rawget

UpdateBeat = NewEvent("Update")
LateUpdateBeat = NewEvent("LateUpdate")
FixedUpdateBeat = NewEvent("FixedUpdate")
UpdateBeat.profileLabel = "UpdateBeat"
LateUpdateBeat.profileLabel = "LateUpdateBeat"
FixedUpdateBeat.profileLabel = "FixedUpdateBeat"

-- A Time registered by the host owns its own fields; otherwise this table carries them.
local time = rawget(_G, "Time")
local ownTime = time == nil
if ownTime then
  time = {deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0.02, time = 0,
          unscaledTime = 0, frameCount = 0, timeScale = 1}
  Time = time
end

local looper = {}

function looper.Update(deltaTime, unscaledDeltaTime)
  if ownTime then
    time.deltaTime = deltaTime
    time.unscaledDeltaTime = unscaledDeltaTime
    time.time = time.time + deltaTime
    time.unscaledTime = time.unscaledTime + unscaledDeltaTime
    time.frameCount = time.frameCount + 1
  end
  UpdateBeat(deltaTime, unscaledDeltaTime)
end

function looper.LateUpdate()
  LateUpdateBeat()
end

function looper.FixedUpdate(fixedDeltaTime)
  if ownTime then time.fixedDeltaTime = fixedDeltaTime end
  FixedUpdateBeat(fixedDeltaTime)
end

return looper
