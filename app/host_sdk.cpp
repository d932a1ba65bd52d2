// What a device and its SDKs would do to the game, injected from `apphost lua` scripts:
//   Host.SetLocation{enabled=, startSeconds=, fails=, latitude=, longitude=, altitude=,
//                    horizontalAccuracy=, verticalAccuracy=, timestamp=}
//   Host.Ads{kind="rewardedVideo"|"native"|"banner"|"interstitial", placement=, fill=,
//            failCode=, failMessage=, playFails=, playFailCode=, playFailMessage=, reward=,
//            click=, progress={...}, network=, revenue=, currency=, precision=}
//   Host.AdEvent(listener, "onRewardedVideoAdPlayClosed", args...) raises the event on a
//            thread of its own and returns once it has been raised.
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

#include "app/session.h"
#include "platform/engine/profile.h"
#include "platform/lua/stack.h"
#include "platform/sdk/ad_mediation.h"

namespace apphost {
namespace {

bool FieldIs(lua_State* L, int table, const char* name, int type) {
  lua_getfield(L, table, name);
  const int t = lua_type(L, -1);
  if (t == LUA_TNIL) {
    lua_pop(L, 1);
    return false;
  }
  if (t != type) {
    lua_pop(L, 1);
    luaL_error(L, "field '%s' must be a %s, got %s", name, lua_typename(L, type),
               lua_typename(L, t));
  }
  return true;  // the value is on the stack
}

void ReadBool(lua_State* L, int t, const char* name, bool& out) {
  if (!FieldIs(L, t, name, LUA_TBOOLEAN)) return;
  out = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
}
template <class N>
void ReadNumber(lua_State* L, int t, const char* name, N& out) {
  if (!FieldIs(L, t, name, LUA_TNUMBER)) return;
  out = static_cast<N>(lua_tonumber(L, -1));
  lua_pop(L, 1);
}
void ReadText(lua_State* L, int t, const char* name, std::string& out) {
  if (!FieldIs(L, t, name, LUA_TSTRING)) return;
  out = lua_tostring(L, -1);
  lua_pop(L, 1);
}

// A number as it was given (nan, 1e+300), or the name of another type.
const char* Describe(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) return lua_pushfstring(L, "%f", lua_tonumber(L, index));
  return luaL_typename(L, index);
}

int HostSetLocation(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  engine::LocationSettings s = engine::Application::location();
  ReadBool(L, 1, "enabled", s.enabled);
  ReadNumber(L, 1, "startSeconds", s.startSeconds);
  ReadBool(L, 1, "fails", s.fails);
  ReadNumber(L, 1, "latitude", s.latitude);
  ReadNumber(L, 1, "longitude", s.longitude);
  ReadNumber(L, 1, "altitude", s.altitude);
  ReadNumber(L, 1, "horizontalAccuracy", s.horizontalAccuracy);
  ReadNumber(L, 1, "verticalAccuracy", s.verticalAccuracy);
  ReadNumber(L, 1, "timestamp", s.timestamp);
  engine::Application::SetLocation(s);
  return 0;
}

int HostAds(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  std::string kindName, placement;
  ReadText(L, 1, "kind", kindName);
  ReadText(L, 1, "placement", placement);
  sdk::AdKind kind;
  if (kindName == "rewardedVideo")
    kind = sdk::AdKind::RewardedVideo;
  else if (kindName == "native")
    kind = sdk::AdKind::Native;
  else if (kindName == "banner")
    kind = sdk::AdKind::Banner;
  else if (kindName == "interstitial")
    kind = sdk::AdKind::Interstitial;
  else
    return luaL_error(L, "Host.Ads: kind must be rewardedVideo, native, banner or interstitial");
  sdk::AdUnitBehaviour b = sdk::AdMediation::BehaviourOf(kind, placement);
  ReadBool(L, 1, "fill", b.fill);
  ReadText(L, 1, "failCode", b.failCode);
  std::string text;
  if (FieldIs(L, 1, "failMessage", LUA_TSTRING)) {
    b.failMessage = std::string(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  ReadBool(L, 1, "playFails", b.playFails);
  ReadText(L, 1, "playFailCode", b.playFailCode);
  if (FieldIs(L, 1, "playFailMessage", LUA_TSTRING)) {
    b.playFailMessage = std::string(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  ReadBool(L, 1, "reward", b.reward);
  ReadBool(L, 1, "click", b.click);
  if (FieldIs(L, 1, "progress", LUA_TTABLE)) {
    b.progress.clear();
    for (int i = 1, n = static_cast<int>(lua_objlen(L, -1)); i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_type(L, -1) != LUA_TNUMBER || !sdk::IsAdProgress(lua_tonumber(L, -1)))
        return luaL_error(L, "Host.Ads: progress[%d] must be %s, got %s", i, sdk::kAdProgressRule,
                          Describe(L, -1));
      b.progress.push_back(static_cast<int>(lua_tonumber(L, -1)));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  ReadText(L, 1, "network", b.info.network);
  ReadNumber(L, 1, "revenue", b.info.revenue);
  ReadText(L, 1, "currency", b.info.currency);
  ReadText(L, 1, "precision", b.info.precision);
  sdk::AdMediation::Configure(kind, placement, std::move(b));
  return 0;
}

// Every check and conversion happens before anything with a destructor is made, so the
// luaL_error calls below unwind nothing.
int HostAdEvent(lua_State* L) {
  const char* event = luaL_checkstring(L, 2);
  const int top = lua_gettop(L);
  for (int i = 3; i <= top; ++i) {
    const int t = lua_type(L, i);
    if (t != LUA_TNIL && t != LUA_TBOOLEAN && t != LUA_TNUMBER && t != LUA_TSTRING &&
        !(t == LUA_TUSERDATA && lua::Stack<sdk::CallbackInfo*>::Is(L, i)))
      return luaL_argerror(L, i, "string, number, boolean, nil or callback info expected");
    // The only numbers ad events take are int progress values.
    if (t == LUA_TNUMBER && !sdk::IsAdProgress(lua_tonumber(L, i)))
      return luaL_argerror(
          L, i, lua_pushfstring(L, "progress must be %s, got %s", sdk::kAdProgressRule,
                                Describe(L, i)));
  }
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
  if (!raised) return luaL_error(L, "Host.AdEvent: the listener has no event '%s' taking these arguments", event);
  return 0;
}

int HostWaitAds(lua_State*) {
  sdk::AdMediation::WaitIdle();
  return 0;
}

// A device profile's unit: the fields of Host.Ads, from JSON.
bool AdUnitFromJson(const nlohmann::json& j, std::string* error) {
  static const std::pair<const char*, sdk::AdKind> kinds[] = {
      {"rewardedVideo", sdk::AdKind::RewardedVideo},
      {"native", sdk::AdKind::Native},
      {"banner", sdk::AdKind::Banner},
      {"interstitial", sdk::AdKind::Interstitial}};
  const std::string kindName = j.value("kind", "");
  const sdk::AdKind* kind = nullptr;
  for (const auto& [name, k] : kinds)
    if (kindName == name) kind = &k;
  if (!kind) {
    *error = "ads: kind must be rewardedVideo, native, banner or interstitial, got \"" + kindName +
             "\"";
    return false;
  }
  const std::string placement = j.value("placement", "");
  sdk::AdUnitBehaviour b = sdk::AdMediation::BehaviourOf(*kind, placement);
  b.fill = j.value("fill", b.fill);
  b.failCode = j.value("failCode", b.failCode);
  if (j.contains("failMessage"))
    b.failMessage = j["failMessage"].is_null() ? sdk::Text() : sdk::Text(j["failMessage"].get<std::string>());
  b.playFails = j.value("playFails", b.playFails);
  b.playFailCode = j.value("playFailCode", b.playFailCode);
  if (j.contains("playFailMessage"))
    b.playFailMessage =
        j["playFailMessage"].is_null() ? sdk::Text() : sdk::Text(j["playFailMessage"].get<std::string>());
  b.reward = j.value("reward", b.reward);
  b.click = j.value("click", b.click);
  if (j.contains("progress")) {
    if (!j["progress"].is_array()) {
      *error = "ads: progress must be an array, got " + j["progress"].dump();
      return false;
    }
    b.progress.clear();
    for (const auto& v : j["progress"]) {
      if (!v.is_number() || !sdk::IsAdProgress(v.get<double>())) {
        *error = std::string("ads: progress values must be ") + sdk::kAdProgressRule + ", got " +
                 v.dump();
        return false;
      }
      b.progress.push_back(v.get<int>());
    }
  }
  b.info.network = j.value("network", b.info.network);
  b.info.revenue = j.value("revenue", b.info.revenue);
  b.info.currency = j.value("currency", b.info.currency);
  b.info.precision = j.value("precision", b.info.precision);
  sdk::AdMediation::Configure(*kind, placement, std::move(b));
  return true;
}

}  // namespace

// The device profile (apphost run / lua --device FILE): what the location service and the ad
// units of this "device" do, as Host.SetLocation and Host.Ads set them from scripts.
//   {"location": {"enabled": true, "startSeconds": 1, "fails": false, "latitude": 48.85, ...},
//    "ads": [{"kind": "rewardedVideo", "placement": "shop", "fill": false, ...}, ...]}
bool ApplyDeviceProfile(const nlohmann::json& doc, engine::LaunchProfile& profile,
                        std::string* error) {
  try {
    if (doc.contains("location")) {
      profile.location = MergeLocation(profile.location, doc["location"]);
    }
    if (doc.contains("ads")) {
      for (const auto& unit : doc["ads"])
        if (!AdUnitFromJson(unit, error)) return false;
    }
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  return true;
}

bool LoadDeviceProfile(const std::string& path, engine::LaunchProfile& profile,
                       std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the device profile " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.str());
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  if (!ApplyDeviceProfile(doc, profile, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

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
