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

-- Progress values are ints on the SDK's side: anything an int cannot hold is refused, naming it.
local native = NativeAdCallbackListener.New()
local progress = {}
native.OnAdVideoProgress_Lua = function(id, p) progress[#progress + 1] = p end
for _, bad in ipairs({ 0 / 0, 1e300, -1e300, 2147483648, 2.5, "50" }) do
  local ok, err = pcall(Host.Ads, { kind = "native", placement = "feed", progress = { 0, bad } })
  check("Host.Ads refuses progress " .. tostring(bad), not ok and tostring(err):find("progress%[2%]"), err)
  ok, err = pcall(Host.AdEvent, native, "onAdVideoProgress", "feed", bad)
  check("Host.AdEvent refuses progress " .. tostring(bad), not ok and (type(bad) == "string" or tostring(err):find("progress must be")), err)
end
Host.Ads{ kind = "native", placement = "feed", progress = { -2147483648, 2147483647 } }
AdMediation.LoadNative("feed", native)
Host.WaitAds()
AdMediation.ShowNative("feed", native)
Host.WaitAds()
Host.AdEvent(native, "onAdVideoProgress", "feed", 7)
Host.Step(0.016)
check("int extremes pass unchanged", progress[1] == -2147483648 and progress[2] == 2147483647 and progress[3] == 7,
  table.concat(progress, ","))

if failures > 0 then os.exit(1) end
print("sdk_script: all checks passed")
os.exit(0)
