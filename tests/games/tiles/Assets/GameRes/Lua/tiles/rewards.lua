-- A rewarded video that grants coins: loaded, shown at once, and the reward paid in OnReward.
local rewards = { COINS = 50 }

-- onDone(granted) runs when the video closes (or did not load).
function rewards.Watch(placement, save, onDone)
  local video = RewardedVideoCallbackListener.New()
  local granted = false
  video.OnRewardedVideoAdLoaded_Lua = function(id) AdMediation.ShowRewardedVideo(id, video) end
  video.OnRewardedVideoAdLoadFail_Lua = function(id, code, message) onDone(false, code) end
  video.OnReward_Lua = function(id, info)
    granted = true
    save.coins = save.coins + rewards.COINS
    AnalyticsEventExt.OnEventLua("reward", { placement = id, network = info.network })
  end
  video.OnRewardedVideoAdPlayClosed_Lua = function(id, isReward) onDone(granted) end
  AdMediation.LoadRewardedVideo(placement, video)
  return video
end

return rewards
