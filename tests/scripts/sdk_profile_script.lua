-- Run with --device sdk_device.json: the device profile sets the location service and the ad
-- units before the game starts.
local failures = 0
local function check(name, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. name .. (detail and (": " .. tostring(detail)) or ""))
  end
end

local answer
LocationManager.Instanse:locationRequest(3, function(ok, msg, info) answer = { ok, msg, info } end)
check("fix at once", answer and answer[1] and math.abs(answer[3].latitude - 35.68) < 1e-4
  and answer[3].timestamp == 1700000123, answer and answer[2])

local events = {}
local inter = InterstitalCallback.New()
inter.OnInterstitialAdLoadFail_Lua = function(id, code, message)
  events[#events + 1] = id .. " " .. code .. " " .. tostring(message)
end
local video = RewardedVideoCallbackListener.New()
video.OnRewardedVideoAdLoaded_Lua = function(id) AdMediation.ShowRewardedVideo(id, video) end
video.OnRewardedVideoAdPlayClosed_Lua = function(id, isReward, info)
  events[#events + 1] = id .. " closed " .. tostring(isReward) .. " " .. info.network
end
AdMediation.LoadInterstitial("level_end", inter)
AdMediation.LoadRewardedVideo("any", video)
Host.WaitAds()
Host.Step(0.016)   -- the load answers; the video's show is asked in its callback
Host.WaitAds()
Host.Step(0.016)
table.sort(events)
check("interstitial without fill", events[2] == "level_end 204 nil", events[2])
check("video without reward", events[1] == "any closed false house", events[1])

if failures > 0 then os.exit(1) end
print("sdk_profile_script: all checks passed")
os.exit(0)
