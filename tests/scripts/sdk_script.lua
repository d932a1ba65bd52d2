-- The device and SDK injections of `apphost lua`, used as a game developer tests ad and location
-- flows headless.
local failures = 0
local function check(name, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. name .. (detail and (": " .. tostring(detail)) or ""))
  end
end

-- Location: a service that starts after two seconds, then one that fails, then one disabled.
local answers = {}
local function ask(wait) LocationManager.Instanse:locationRequest(wait, function(ok, msg, info)
  answers[#answers + 1] = { ok = ok, msg = msg, info = info }
end) end
Host.SetLocation{ enabled = true, startSeconds = 2, latitude = 59.33, longitude = 18.07, timestamp = 1700000000 }
ask(5)
Host.Step(1.0, 3)
check("location success", answers[1] and answers[1].ok and answers[1].msg == "Success", answers[1] and answers[1].msg)
check("location fix", answers[1] and math.abs(answers[1].info.latitude - 59.33) < 1e-4
  and answers[1].info.timestamp == 1700000000)
Host.SetLocation{ fails = true, startSeconds = 0 }
ask(5)
check("location failure", answers[2] and answers[2].msg == "Unable to determine device location", answers[2] and answers[2].msg)
Host.SetLocation{ enabled = false }
ask(5)
check("location disabled", answers[3] and answers[3].msg == "Location disabled")

-- Ads: a unit that does not fill, then a raised close without reward.
local events = {}
local video = RewardedVideoCallbackListener.New()
video.OnRewardedVideoAdLoadFail_Lua = function(id, code, message) events[#events + 1] = "fail " .. id .. " " .. code .. " " .. tostring(message) end
video.OnRewardedVideoAdPlayClosed_Lua = function(id, isReward) events[#events + 1] = "closed " .. id .. " " .. tostring(isReward) end
Host.Ads{ kind = "rewardedVideo", placement = "shop", fill = false, failCode = "204", failMessage = "empty" }
AdMediation.LoadRewardedVideo("shop", video)
Host.WaitAds()
check("nothing before the next frame", #events == 0)
Host.Step(0.016)
check("no fill reaches the script", events[1] == "fail shop 204 empty", events[1])
Host.AdEvent(video, "onRewardedVideoAdPlayClosed", "shop", false)
check("raised event waits for the next frame", #events == 1)
Host.Step(0.016)
check("raised close", events[2] == "closed shop false", events[2])
check("unknown event raises", not pcall(Host.AdEvent, video, "onNothing"))
check("bad kind raises", not pcall(Host.Ads, { kind = "popup" }))

if failures > 0 then os.exit(1) end
print("sdk_script: all checks passed")
os.exit(0)
