-- What the game asks of the device and of the network: the level list, the high-score server,
-- the location, a rewarded video and analytics events.
local cjson = require("cjson")
local services = {}

-- The level list ships with the game; it is read with a web request as any file would be, from
-- the packaged content (a jar: URL inside the Android package).
function services.FetchLevels(done)
  local content = Util.AppContentPath()
  local url = (content:find("^jar:") and content or "file://" .. content) .. "data/levels.json"
  WebRequestManager.Instanse:Request(WebRequest.Get(url), function(req)
    local ok, data = false, nil
    if not req.error then ok, data = pcall(cjson.decode, req.downloadHandler.text) end
    local levels = ok and type(data) == "table" and data.levels
    if levels then
      Debug.Log("demo: fetched " .. url .. " -> " .. req.responseCode .. ", " .. #levels .. " levels")
    else
      Debug.LogWarning("demo: fetching " .. url .. " failed: " .. tostring(req.error or "not a level list"))
    end
    done(levels or nil)
  end)
end

-- `--arg server=http://127.0.0.1:PORT`: the score of every finished game is posted there.
function services.PostScore(score, best, done)
  local server = HostArgs.server
  if not server then return false end
  local url = server:gsub("/$", "") .. "/scores"
  local body = cjson.encode({ game = "coin-dash", score = score, best = best })
  local req = WebRequest.Post(url, body, "application/json")
  WebRequestManager.Instanse:Request(req, function(r)
    if r.error then
      Debug.LogWarning("demo: posting the score to " .. url .. " failed: " .. r.error)
    else
      Debug.Log("demo: score " .. score .. " posted to " .. url .. " -> " .. r.responseCode)
    end
    if done then done(not r.error) end
  end)
  return true
end

function services.Locate(show)
  LocationManager.Instanse:locationRequest(5, function(ok, msg, info)
    if ok then
      Debug.Log(string.format("demo: location %s %.4f, %.4f (accuracy %.0f m)", msg, info.latitude,
        info.longitude, info.horizontalAccuracy))
      show(string.format("Playing from %.2f, %.2f", info.latitude, info.longitude))
    else
      Debug.Log("demo: location failed: " .. msg)
      show("Location unknown (" .. msg .. ")")
    end
  end)
end

-- A rewarded video: granted(network) runs when the SDK rewards it, closed(rewarded) at the end
-- (also when no video could be loaded).
function services.WatchVideo(granted, closed)
  local video = RewardedVideoCallbackListener.New()
  video.OnRewardedVideoAdLoaded_Lua = function(id) AdMediation.ShowRewardedVideo(id, video) end
  video.OnRewardedVideoAdLoadFail_Lua = function(id, code, message)
    Debug.LogWarning("demo: no video for " .. id .. ": " .. code .. " " .. tostring(message))
    closed(false)
  end
  video.OnReward_Lua = function(id, info) granted(id, info.network) end
  video.OnRewardedVideoAdPlayClosed_Lua = function(id, isReward)
    Debug.Log("demo: video closed, rewarded " .. tostring(isReward))
    closed(isReward)
  end
  AdMediation.LoadRewardedVideo("demo_video", video)
end

function services.Event(name, params)
  AnalyticsEventExt.OnEventLua(name, params)
  Debug.Log("demo: analytics " .. name)
end

return services
