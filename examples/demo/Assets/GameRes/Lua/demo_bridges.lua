-- The device and SDK tour: a location fix, a rewarded video whose reward is granted in its
-- callback, the reward plugin's client signals, an analytics event and a small behaviour tree
-- with a Lua action. Calls done() once everything has answered.
return function(done)
  local pending = 3  -- the location, the video and the tree
  local function finished()
    pending = pending - 1
    if pending == 0 then done() end
  end

  LocationManager.Instanse:locationRequest(5, function(ok, msg, info)
    if ok then
      Debug.Log(string.format("demo: location %s %.4f, %.4f (accuracy %.0f m)", msg, info.latitude,
        info.longitude, info.horizontalAccuracy))
    else
      Debug.Log("demo: location failed: " .. msg)
    end
    finished()
  end)

  local coins = 0
  local video = RewardedVideoCallbackListener.New()
  video.OnRewardedVideoAdLoaded_Lua = function(id) AdMediation.ShowRewardedVideo(id, video) end
  video.OnRewardedVideoAdLoadFail_Lua = function(id, code, message)
    Debug.LogWarning("demo: no video for " .. id .. ": " .. code .. " " .. tostring(message))
    finished()
  end
  video.OnReward_Lua = function(id, info)
    coins = coins + 50
    Debug.Log(string.format("demo: reward granted for %s by %s: 50 coins (now %d)", id,
      info.network, coins))
  end
  video.OnRewardedVideoAdPlayClosed_Lua = function(id, isReward)
    Debug.Log("demo: video closed, rewarded " .. tostring(isReward))
    finished()
  end
  AdMediation.LoadRewardedVideo("demo_video", video)

  local client = PluginClientCallBack.New()
  client.OnStuffTurnChanged_Lua = function(isOpen) Debug.Log("demo: cash rewards " .. (isOpen and "on" or "off")) end
  RewardPlugin.SetClientListener(client)
  RewardPlugin.Init(function() RewardPlugin.LogEvent("demo_plugin_ready") end,
    function(code, message) Debug.LogWarning("demo: reward plugin failed " .. code .. " " .. message) end)

  AnalyticsEventExt.OnEventLua("demo_tour", { level = 1, mode = "tour", sound = true })
  Debug.Log("demo: analytics event demo_tour sent")

  local walker = GameObject.New("Walker"):AddComponent(BehaviorTree)
  demoTreeDone = finished
  assert(walker:LoadTree([[{
    "variables": {"steps": {"type": "SharedInt", "value": 3}},
    "root": {"type": "Sequence", "children": [
      {"type": "LuaConditional", "name": "ready", "fields": {"ScriptPath": "demo_walk"}},
      {"type": "LuaAction", "name": "walk", "fields": {"ScriptPath": "demo_walk"}}]}}]]))
end
