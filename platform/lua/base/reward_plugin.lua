-- The reward plugin's script facade (global RewardPlugin). Every operation opens the plugin's
-- Java class, makes one static call and releases the class again; an exception from the Java
-- side reaches the caller as a Lua error after the release. The plugin answers through its
-- receiver, a scene object of its own whose messages arrive on the main thread; the facade
-- passes them to the listeners it keeps.
local internals = ...
local pcall, error, tonumber, tostring, type = pcall, error, tonumber, tostring, type
local logError = internals.logError

local RewardPlugin = {
  ClassName = "com/apphost/reward/RewardPlugin",
  Version = "1.4.2",
}

local listeners = {}
local onInitSuccess, onInitFail
local receiver

local function call(method, args)
  local cls = Sdk.JavaClass.New(RewardPlugin.ClassName)
  local ok, result = pcall(cls.CallStatic, cls, method, args)
  cls:Dispose()
  if not ok then error(result, 3) end
  return result
end

local function notify(listener, method, arg)
  if listener == nil then return end
  local fn = listener[method]
  if fn == nil then return end
  fn(listener, arg)
end

local function dispatch(method, arg, arg2)
  if method == "onInitSuccess" then
    if onInitSuccess then onInitSuccess() end
  elseif method == "onInitFail" then
    if onInitFail then onInitFail(tonumber(arg), arg2) end
  elseif method == "onStuffTurnChanged" then
    notify(listeners.client, method, arg == "true")
  elseif method == "onInviteCode" then
    notify(listeners.client, method, arg)
  elseif method:find("^onInterstitialAd") then
    notify(listeners.interstitial, method, arg)
  elseif method:find("^onRewardedVideoAd") or method == "onReward" then
    notify(listeners.rewardedVideo, method, arg)
  elseif method:find("^onBannerAd") then
    notify(listeners.banner, method, arg)
  else
    logError("RewardPlugin: unknown message " .. tostring(method))
  end
end

local function ensureReceiver()
  if receiver ~= nil and not IsNull(receiver) then return end
  local go = GameObject.New("RewardPluginReceiver")
  receiver = go:AddComponent(Sdk.RewardPluginReceiver)
  receiver:SetHandler(dispatch)
end

-- onSuccess() or onFail(code, message), on the main thread once the plugin has answered.
function RewardPlugin.Init(onSuccess, onFail)
  onInitSuccess, onInitFail = onSuccess, onFail
  ensureReceiver()
  call("init", { RewardPlugin.Version })
end

function RewardPlugin.SetClientListener(listener) listeners.client = listener end
function RewardPlugin.SetBannerListener(listener) listeners.banner = listener end
function RewardPlugin.SetInterstitialListener(listener) listeners.interstitial = listener end
function RewardPlugin.SetRewardedVideoListener(listener) listeners.rewardedVideo = listener end

RewardPlugin.BannerBottomCenter = 1
RewardPlugin.BannerTopCenter = 2

function RewardPlugin.ShowBanner(position)
  if type(position) ~= "number" then error("RewardPlugin.ShowBanner: position must be 1 or 2", 2) end
  call("showBannerAd", { position })
end
function RewardPlugin.DismissBanner() call("dismissBannerAd") end
function RewardPlugin.HasInterstitial(gameEntry) return call("hasInterstitialAd", { gameEntry }) == "true" end
function RewardPlugin.ShowInterstitial(gameEntry) call("showInterstitialAd", { gameEntry }) end
function RewardPlugin.HasRewardedVideo(gameEntry) return call("hasRewardedVideoAd", { gameEntry }) == "true" end
function RewardPlugin.ShowRewardedVideo(gameEntry) call("showRewardedVideoAd", { gameEntry }) end
function RewardPlugin.LogEvent(name) call("logEvent", { name }) end
function RewardPlugin.LogEventStatus(name, value) call("logEventStatus", { name, value }) end
function RewardPlugin.SetLogDebug(on) call("setLogDebug", { on and true or false }) end

_G.RewardPlugin = RewardPlugin
return RewardPlugin
