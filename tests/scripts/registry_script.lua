-- The host's own script-visible types, row by row, as data: every member must be reachable under
-- its name with its kind. Kinds: m method (of an instance), s static function, p read-write
-- property, r read-only property, sp / sr the same on the class table, new: `Type.New` works.
-- Run by `apphost lua`, whose development mode logs reads of missing members: a member that only
-- reads as nil because it is not there is caught by that warning.
local failures = 0
local function fail(what, detail)
  failures = failures + 1
  print("FAIL " .. what .. (detail and (": " .. tostring(detail)) or ""))
end

local function list(kind, names)
  local out = {}
  for name in names:gmatch("[%w_]+") do out[#out + 1] = {kind, name} end
  return out
end
local function row(...)
  local members = {}
  for _, part in ipairs({...}) do
    for _, m in ipairs(part) do members[#members + 1] = m end
  end
  return members
end
local new = {{"new"}}

local function lua_props(names) return list("p", names:gsub("([%w]+)", "%1_Lua")) end

local rows = {
  AppConst = row(new, list("sp", "DebugMode IsOpenUpdate LuaByteCode PbxorKey agent_name"),
                 list("sr", "AppName ExtName AssetDir Dependence_file LuaTempDir FrameworkRoot")),
  GameBegin = row(list("s", "Init"), list("p", "DebugMode IsOpenUpdate"), list("sr", "AppGameManager")),
  GameManager = row(list("m", "OnResourceInited CaptureScreen"), list("sr", "Instanse")),
  LuaManager = row(list("m", "InitStart DoFile CallFunction LuaGC Close"), list("sr", "Instanse")),
  ResourceManager = row(list("m", "LoadAsset LoadAllAssets UnloadAllLoadedAssetBundles UnloadAssetBundleByName"),
                        list("s", "StaticLoadAllAssets StaticLoadAsset UnloadUnusedAssets"),
                        list("p", "assetBundleManifest"), list("sr", "Instanse")),
  LocationManager = row(list("m", "locationRequest"), list("sr", "Instanse")),
  WebRequestManager = row(list("m", "Request"), list("sr", "Instanse")),
  Util = row(new, list("s", [[Int Float Long Random Uid GetTime Child Peer UTF8GetBytes UTF8GetString
                              EncryptDES DecryptDES Base64String2LuaByteBuffer LuaByteBuffer2Base64String
                              md5 md5RawData md5file ClearChild ClearMemory GetRelativePath AppContentPath
                              Log LogWarning LogError]]),
             list("sr", "DataPath")),
  CountTimerInfo = row(new, list("m", "remove"),
                       list("p", "second looptime Countdown_time Last_Countdown_time func isunscale")),
  DictionaryExt = row(list("s", "CreateStringDictonary CreateObjectDictonary")),
  StartExt = row(list("s", "getStartExt"), list("p", "mStartListeners mOnEnableListeners mOnDisableListeners")),
  OnDestroyExt = row(list("s", "getOnDestroyExt"), list("p", "mOnDestroyListeners")),
  GameEvent = row(new, list("m", "RegisterListener UnRegisterListener Raise RaiseInt RaiseFloat RaiseBool RaiseString RaiseObject")),
  GameEventListener = row(list("m", "OnEventRaised"),
                          list("p", "Event responseString responseInt responseBool responseFloat responseObject response")),
  LuaAction = row(new, list("p", "ScriptPath sharedArguments gameObject transform"), list("sp", "tables")),
  LuaConditional = row(new, list("p", "ScriptPath sharedArguments gameObject transform"), list("sp", "tables")),
  SharedLuaFunction = row(new, list("m", "GetValue SetValue ToString"), list("p", "Value")),
  SharedLuaTable = row(new, list("m", "GetValue SetValue ToString"), list("p", "Value")),
  MapGrids = row(list("m", "WorldPoint2GridIndex getGridInfoByIndex getGridInfoByWorldPoint setGridInfoByIndex setGridInfoByWorldPoint"),
                 list("p", "col row gridSize grids brushId showGraphs")),
  PositionSign = row(list("p", "Signs objectSettingsFoldout")),
  SignInfo = row(new, list("p", "name localPosition")),
  RandomRangeCollect = row(list("m", "BoombToCollectCurrency"), list("s", "getRandomRangeCollect")),
  RandomSpeedCollect = row(list("m", "BoombToCollectCurrency"), list("s", "getRandomSpeedCollect")),
  ReferGameObjects = row(list("m", "findObject Get Set"), list("p", "names monos name2mono_map"), list("r", "Length")),
  ScreenAdjust = row(list("m", "adjust"), list("p", "devHeight devWidth adjustwidth")),
  AnalyticsEventExt = row(list("s", "OnEventLua")),
  RewardedVideoCallbackListener = row(new,
    lua_props("OnRewardedVideoAdLoaded OnRewardedVideoAdLoadFail OnRewardedVideoAdPlayStart OnRewardedVideoAdPlayEnd OnRewardedVideoAdPlayFail OnRewardedVideoAdPlayClosed OnRewardedVideoAdPlayClicked OnReward"),
    list("m", "onRewardedVideoAdLoaded onRewardedVideoAdLoadFail onRewardedVideoAdPlayStart onRewardedVideoAdPlayEnd onRewardedVideoAdPlayFail onRewardedVideoAdPlayClosed onRewardedVideoAdPlayClicked onReward")),
  NativeAdCallbackListener = row(new,
    lua_props("OnAdLoaded OnAdLoadFail OnAdImpressed OnAdClicked OnAdVideoStart OnAdVideoEnd OnAdVideoProgress OnAdCloseButtonClicked"),
    list("m", "onAdLoaded onAdLoadFail onAdImpressed onAdClicked onAdVideoStart onAdVideoEnd onAdVideoProgress onAdCloseButtonClicked")),
  BannerCallback = row(new,
    lua_props("OnAdAutoRefresh OnAdAutoRefreshFail OnAdClick OnAdClose OnAdImpress OnAdLoad OnAdLoadFail OnAdCloseButtonTapped"),
    list("m", "onAdAutoRefresh onAdAutoRefreshFail onAdClick onAdClose onAdImpress onAdLoad onAdLoadFail onAdCloseButtonTapped")),
  InterstitalCallback = row(new,
    lua_props("OnInterstitialAdClick OnInterstitialAdClose OnInterstitialAdEndPlayingVideo OnInterstitialAdFailedToPlayVideo OnInterstitialAdLoad OnInterstitialAdLoadFail OnInterstitialAdShow OnInterstitialAdStartPlayingVideo OnInterstitialAdFailedToShow"),
    list("m", "onInterstitialAdClick onInterstitialAdClose onInterstitialAdEndPlayingVideo onInterstitialAdFailedToPlayVideo onInterstitialAdLoad onInterstitialAdLoadFail onInterstitialAdShow onInterstitialAdStartPlayingVideo onInterstitialAdFailedToShow")),
  PluginClientCallBack = row(new, lua_props("OnStuffTurnChanged OnInviteCode"),
                             list("m", "onStuffTurnChanged onInviteCode")),
  PluginInterstitialAdCallBack = row(new, lua_props("OnInterstitialAdShow OnInterstitialAdClicked OnInterstitialAdClose"),
                                     list("m", "onInterstitialAdShow onInterstitialAdClicked onInterstitialAdClose")),
  PluginRewardedVideoAdCallBack = row(new,
    lua_props("OnRewardedVideoAdPlayStart OnRewardedVideoAdClosed OnRewardedVideoAdPlayClicked OnReward"),
    list("m", "onRewardedVideoAdPlayStart onRewardedVideoAdClosed onRewardedVideoAdPlayClicked onReward")),
}

-- An instance to read members from: the running manager, a new object, or a component.
local holder = GameObject.New("registry")
-- Constructors that take arguments.
local newArgs = {[CountTimerInfo] = {1, 1, function() end, false}}

local function has(members, kind, name)
  for _, m in ipairs(members) do
    if m[1] == kind and m[2] == name then return true end
  end
  return false
end
local function instance(members, T)
  if T == GameBegin then return GameObject.Find("GameBegin"):GetComponent(GameBegin) end
  if has(members, "sr", "Instanse") then return T.Instanse end
  if has(members, "new") then return T.New(unpack(newArgs[T] or {})) end
  return holder:AddComponent(T)
end

local function missingWarnings()
  local found = {}
  for _, line in ipairs(Host.TakeLog()) do
    if line.level == "warning" and line.text:find("does not exist in", 1, true) then
      found[#found + 1] = line.text
    end
  end
  return found
end
missingWarnings()

local names = {}
for name in pairs(rows) do names[#names + 1] = name end
table.sort(names)
for _, typeName in ipairs(names) do
  local T = _G[typeName]
  if type(T) ~= "table" then
    fail(typeName, "not registered")
  else
    if AppFramework[typeName] ~= T and Extends[typeName] ~= T then
      fail(typeName, "not under its namespace")
    end
    local obj
    for _, m in ipairs(rows[typeName]) do
      local kind, member = m[1], m[2]
      local what = typeName .. "." .. (member or "New")
      if kind == "new" then
        local ok, made = pcall(T.New, unpack(newArgs[T] or {}))
        if not ok or made == nil then fail(what, made) end
      elseif kind == "s" then
        if type(T[member]) ~= "function" then fail(what, "no static function") end
      elseif kind == "sp" or kind == "sr" then
        local value = T[member]
        local ok, err = pcall(function() T[member] = value end)
        if kind == "sp" and not ok then fail(what, err) end
        if kind == "sr" and (ok or not tostring(err):find("property '" .. member .. "' of " .. typeName .. " is read-only", 1, true)) then
          fail(what, "assignment should be refused as read-only, got " .. tostring(err))
        end
      else
        obj = obj or instance(rows[typeName], T)
        if obj == nil then
          fail(what, "no instance to read from")
        elseif kind == "m" then
          if type(obj[member]) ~= "function" then fail(what, "no method") end
        else
          local ok, value = pcall(function() return obj[member] end)
          if not ok then fail(what, value) end
          local okSet, err = pcall(function() obj[member] = value end)
          if kind == "p" and not okSet then fail(what, err) end
          if kind == "r" and (okSet or not tostring(err):find("is read-only", 1, true)) then
            fail(what, "assignment should be refused as read-only, got " .. tostring(err))
          end
        end
      end
      for _, line in ipairs(missingWarnings()) do fail(what, line) end
    end
  end
end

-- Equality with another object on every component type: a destroyed one equals nil.
for _, typeName in ipairs({"MapGrids", "ReferGameObjects", "ScreenAdjust", "PositionSign",
                           "GameEventListener", "RandomRangeCollect", "RandomSpeedCollect"}) do
  local go = GameObject.New("eq-" .. typeName)
  local c = go:AddComponent(_G[typeName])
  if not (c and c:Equals(c) and not c:Equals(holder) and not c:Equals(nil)) then
    fail(typeName .. ":Equals", "live component")
  end
  GameObject.DestroyImmediate(go)
  if not (c:Equals(nil) and IsNull(c)) then fail(typeName .. ":Equals", "destroyed component") end
end

-- A misspelt read warns once, naming the closest members.
local _ = WebRequestManager.Instance -- luacheck: ignore 143
_ = WebRequestManager.Instance -- luacheck: ignore 143
local warned = missingWarnings()
if #warned ~= 1 or not warned[1]:find("field 'Instance' does not exist in WebRequestManager; did you mean 'Instanse'?", 1, true) then
  fail("unknown member warning", table.concat(warned, " | "))
end

-- A raw C function's bad argument names the argument.
local ok, err = pcall(Util.Random, {}, 1)
if ok or not tostring(err):find("bad argument #1", 1, true) then fail("Util.Random({}, 1)", err) end

print(failures == 0 and "registry: all rows hold" or ("registry: " .. failures .. " failures"))
os.exit(failures == 0 and 0 or 1)
