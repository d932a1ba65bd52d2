// What a device and its SDKs would do to the game, injected from `apphost lua` scripts:
//   Host.SetLocation{enabled=, startSeconds=, fails=, latitude=, longitude=, altitude=,
//                    horizontalAccuracy=, verticalAccuracy=, timestamp=}
//   Host.Ads{kind="rewardedVideo"|"native"|"banner"|"interstitial", placement=, fill=,
//            failCode=, failMessage=, playFails=, playFailCode=, playFailMessage=, reward=,
//            click=, progress={...}, network=, revenue=, currency=, precision=}
//   Host.AdEvent(listener, "onRewardedVideoAdPlayClosed", args...) raises the event on a
//            thread of its own and returns once it has been raised; a callback info is given
//            as CallbackInfo.New{...} or as the table of its fields.
//   Host.WaitAds() blocks until the ad SDK's threads have raised every event of the loads and
//            shows asked so far (they run in real time, unlike the script's frames).
// Fields left out keep their current (or default) values.
#include <lua.hpp>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/device_profile.h"
#include "app/session.h"
#include "platform/engine/device/profile.h"
#include "platform/lua/sdk_lua.h"
#include "platform/lua/stack.h"
#include "platform/sdk/ad_mediation.h"

namespace apphost {
namespace {

// Host.SetLocation{...} and Host.Ads{...} take the device profile's keys, checked by the same
// table. The work is done in a function of its own that leaves the message on the stack, so
// every C++ object is gone before lua_error unwinds.
bool SetLocation(lua_State* L) {
  std::string error;
  nlohmann::json fields;
  if (!LuaTableToProfileSection(L, 1, "location", &fields, &error)) {
    lua_pushstring(L, ("Host.SetLocation: " + error).c_str());
    return false;
  }
  engine::Application::SetLocation(MergeLocation(engine::Application::location(), fields));
  return true;
}

bool SetAds(lua_State* L) {
  std::string error;
  nlohmann::json unit;
  engine::LaunchProfile unused;
  if (!LuaTableToProfileSection(L, 1, "ads", &unit, &error) ||
      !ApplyDeviceProfile({{"ads", nlohmann::json::array({unit})}}, unused, &error)) {
    lua_pushstring(L, ("Host.Ads: " + error).c_str());
    return false;
  }
  return true;
}

// A number as it was given (nan, 1e+300), or the name of another type.
const char* Describe(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) return lua_pushfstring(L, "%f", lua_tonumber(L, index));
  return luaL_typename(L, index);
}

int HostSetLocation(lua_State* L) {
  return SetLocation(L) ? 0 : lua_error(L);
}

int HostAds(lua_State* L) {
  return SetAds(L) ? 0 : lua_error(L);
}

// Replaces the table at `index` with the callback info it describes; false with the message
// pushed.
bool ReplaceWithCallbackInfo(lua_State* L, int index) {
  std::string error;
  sdk::CallbackInfoPtr info = lua::CallbackInfoFromTable(L, index, &error);
  if (!info) {
    lua_pushstring(L, ("Host.AdEvent: argument " + std::to_string(index) + ": " + error).c_str());
    return false;
  }
  lua::Stack<sdk::CallbackInfoPtr>::Push(L, info);
  lua_replace(L, index);
  return true;
}

// Every check and conversion happens before anything with a destructor is made, so the
// luaL_error calls below unwind nothing.
int HostAdEvent(lua_State* L) {
  const char* event = luaL_checkstring(L, 2);
  const int top = lua_gettop(L);
  for (int i = 3; i <= top; ++i) {
    const int t = lua_type(L, i);
    if (t != LUA_TNIL && t != LUA_TBOOLEAN && t != LUA_TNUMBER && t != LUA_TSTRING &&
        !(t == LUA_TUSERDATA && lua::Stack<sdk::CallbackInfo*>::Is(L, i)) && t != LUA_TTABLE)
      return luaL_argerror(
          L, i, "string, number, boolean, nil, callback info or a table of its fields expected");
    // The only numbers ad events take are int progress values.
    if (t == LUA_TNUMBER && !sdk::IsAdProgress(lua_tonumber(L, i)))
      return luaL_argerror(
          L, i,
          lua_pushfstring(L, "progress must be %s, got %s", sdk::kAdProgressRule, Describe(L, i)));
  }
  // Tables become callback infos first: on a bad field, nothing with a destructor is alive yet.
  for (int i = 3; i <= top; ++i)
    if (lua_type(L, i) == LUA_TTABLE && !ReplaceWithCallbackInfo(L, i)) return lua_error(L);
  using RV = std::shared_ptr<sdk::RewardedVideoListener>;
  using NA = std::shared_ptr<sdk::NativeAdListener>;
  using BA = std::shared_ptr<sdk::BannerListener>;
  using IN = std::shared_ptr<sdk::InterstitialListener>;
  const bool isRv = lua::Stack<RV>::Is(L, 1) && !lua_isnil(L, 1);
  const bool isNa = lua::Stack<NA>::Is(L, 1) && !lua_isnil(L, 1);
  const bool isBa = lua::Stack<BA>::Is(L, 1) && !lua_isnil(L, 1);
  const bool isIn = lua::Stack<IN>::Is(L, 1) && !lua_isnil(L, 1);
  if (!isRv && !isNa && !isBa && !isIn) return luaL_argerror(L, 1, "ad listener expected");
  bool raised = false;
  {
    std::vector<sdk::EventArg> args;
    for (int i = 3; i <= top; ++i) {
      switch (lua_type(L, i)) {
        case LUA_TBOOLEAN:
          args.emplace_back(lua_toboolean(L, i) != 0);
          break;
        case LUA_TNUMBER:
          args.emplace_back(static_cast<double>(lua_tonumber(L, i)));
          break;
        case LUA_TSTRING:
          args.emplace_back(std::string(lua_tostring(L, i)));
          break;
        case LUA_TUSERDATA:
          args.emplace_back(lua::Stack<sdk::CallbackInfoPtr>::Get(L, i));
          break;
        default:
          args.emplace_back(std::monostate{});
      }
    }
    const std::string name = event;
    auto raise = [&](auto listener) {
      std::thread sdkThread([&] { raised = sdk::AdMediation::RaiseEvent(*listener, name, args); });
      sdkThread.join();
    };
    if (isRv)
      raise(lua::Stack<RV>::Get(L, 1));
    else if (isNa)
      raise(lua::Stack<NA>::Get(L, 1));
    else if (isBa)
      raise(lua::Stack<BA>::Get(L, 1));
    else
      raise(lua::Stack<IN>::Get(L, 1));
  }
  if (!raised)
    return luaL_error(L, "Host.AdEvent: the listener has no event '%s' taking these arguments",
                      event);
  return 0;
}

int HostWaitAds(lua_State*) {
  sdk::AdMediation::WaitIdle();
  return 0;
}

}  // namespace

// Adds the injections to the Host table on top of the stack.
void AddSdkInjections(lua_State* L) {
  lua_pushcfunction(L, HostSetLocation);
  lua_setfield(L, -2, "SetLocation");
  lua_pushcfunction(L, HostAds);
  lua_setfield(L, -2, "Ads");
  lua_pushcfunction(L, HostAdEvent);
  lua_setfield(L, -2, "AdEvent");
  lua_pushcfunction(L, HostWaitAds);
  lua_setfield(L, -2, "WaitAds");
}

}  // namespace apphost
