// The ad mediation SDK as scripts drive it: listeners made by the host's bridge classes are
// handed to Sdk.AdMediation's load and show operations; events come back through the listeners.
#include "platform/engine/base/closest_name.h"
#include "platform/lua/class.h"
#include "platform/lua/sdk_lua.h"
#include "platform/lua/sdk_lua/sdk_lua_private.h"
#include "platform/sdk/ad_mediation.h"

namespace lua {

// Exposes ad mediation to scripts: a Lua table becomes a callback info, and the Sdk types for
// listeners and ad operations are registered. A script's CallbackInfo.New runs through
// NewCallbackInfo and PushNewCallbackInfo to CallbackInfoFromTable, which reports a bad table by
// returning null with text in *error, so that only the outermost function raises. The caller must
// pass *error empty, because the loop takes any text in it as a failure. Load, show and hide calls
// check their listener first and then hand id and listener over to AdMediation.
std::shared_ptr<sdk::CallbackInfo> CallbackInfoFromTable(lua_State* L, int index,
                                                         std::string* error) {
  // The traversal below pushes onto the stack, which would shift what a negative index means, so
  // it is made absolute first: with three values on the stack, -1 becomes 3 + 1 - 1 = 3.
  if (index < 0) index = lua_gettop(L) + 1 + index;
  auto info = std::make_shared<sdk::CallbackInfo>();
  struct Field {
    const char* name;
    std::string sdk::CallbackInfo::*text;  // null for revenue, the one number
  };
  // The one list of accepted keys: it drives the lookup, the type check and the suggestion for a
  // misspelt key, so a new text field needs just an entry here.
  static const Field fields[] = {
      {"network", &sdk::CallbackInfo::network},   {"placement", &sdk::CallbackInfo::placement},
      {"adUnitId", &sdk::CallbackInfo::adUnitId}, {"revenue", nullptr},
      {"currency", &sdk::CallbackInfo::currency}, {"precision", &sdk::CallbackInfo::precision}};
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    const Field* field = nullptr;
    // Only a real string key may go through lua_tostring: it would convert a number key in place,
    // and lua_next would then fail to find its position. A key of another type matches no field
    // and is refused as unknown.
    const std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
    for (const Field& f : fields)
      if (key == f.name) field = &f;
    // The actual type is compared, not whether Lua could convert the value. {revenue = "0.5"} is
    // refused with "callback info field 'revenue' must be a number, got string", and a number
    // given for currency is refused as well.
    const int type = lua_type(L, -1);
    if (!field) {
      std::vector<std::string> known;
      for (const Field& f : fields) known.push_back(f.name);
      // The hint is added only when a close name is found; otherwise the message ends after the
      // unknown key.
      const std::string near = engine::ClosestName(key, known);
      *error = "callback info has no field '" + key + "'" +
               (near.empty() ? std::string() : " (did you mean '" + near + "'?)");
    } else if (field->text ? type != LUA_TSTRING : type != LUA_TNUMBER) {
      *error = std::string("callback info field '") + key + "' must be a " +
               (field->text ? "string" : "number") + ", got " + lua_typename(L, type);
    } else if (field->text) {
      (*info).*(field->text) = lua_tostring(L, -1);
    } else {
      info->revenue = lua_tonumber(L, -1);
    }
    // Drops the value but leaves the key, from which the next lua_next continues.
    lua_pop(L, 1);
    if (!error->empty()) {
      // Leaving the loop early also means removing the key, so the stack is as the caller left it.
      // The fields filled so far go away with info.
      lua_pop(L, 1);
      return nullptr;
    }
  }
  // Keys absent from the table keep the values of a default-made info, so an empty table is
  // accepted.
  return info;
}

}  // namespace lua

namespace lua::sdk_face {
namespace {

// CallbackInfo.New{network=, placement=, adUnitId=, revenue=, currency=, precision=}: every
// C++ object is gone before the error is raised.
bool PushNewCallbackInfo(lua_State* L) {
  std::string error;
  // New() and New(nil) give a default-made info instead of an error.
  if (lua_isnoneornil(L, 1)) {
    Stack<sdk::CallbackInfoPtr>::Push(L, std::make_shared<sdk::CallbackInfo>());
    return true;
  }
  if (lua_type(L, 1) != LUA_TTABLE) {
    // The message stays on top of the stack and false tells the caller to raise it.
    lua_pushfstring(L, "CallbackInfo.New: a table of fields expected, got %s", luaL_typename(L, 1));
    return false;
  }
  sdk::CallbackInfoPtr info = CallbackInfoFromTable(L, 1, &error);
  if (!info) {
    lua_pushstring(L, ("CallbackInfo.New: " + error).c_str());
    return false;
  }
  Stack<sdk::CallbackInfoPtr>::Push(L, info);
  return true;
}

// lua_error takes the message from the top of the stack and does not return. It may jump over
// destructors, so this function must hold no C++ objects of its own.
int NewCallbackInfo(lua_State* L) {
  return PushNewCallbackInfo(L) ? 1 : lua_error(L);
}

}  // namespace

void RegisterAdMediation(State& state) {
  using sdk::CallbackInfo;
  Class<CallbackInfo>(state, "Sdk", "CallbackInfo")
      .Property("network", &CallbackInfo::network)
      .Property("placement", &CallbackInfo::placement)
      .Property("adUnitId", &CallbackInfo::adUnitId)
      .Property("revenue", &CallbackInfo::revenue)
      .Property("currency", &CallbackInfo::currency)
      .Property("precision", &CallbackInfo::precision)
      .StaticFunction("New", &NewCallbackInfo);

  // Interfaces only: the host's listener classes derive from them.
  Class<sdk::RewardedVideoListener>(state, "Sdk", "RewardedVideoListener");
  Class<sdk::NativeAdListener>(state, "Sdk", "NativeAdListener");
  Class<sdk::BannerListener>(state, "Sdk", "BannerListener");
  Class<sdk::InterstitialListener>(state, "Sdk", "InterstitialListener");

  using sdk::AdKind;
  using sdk::AdMediation;
  // Generic, so one check serves all four listener types; it captures nothing and is copied into
  // each function below.
  auto need = [](const auto& listener) {
    if (!listener) throw std::invalid_argument("AdMediation: listener is nil");
  };
  Class<AdMediation>(state, "Sdk", "AdMediation")
      .StaticFunction("LoadRewardedVideo",
                      [need](std::string id, std::shared_ptr<sdk::RewardedVideoListener> l) {
                        // The check must come before the move, which empties l. A nil listener
                        // thus stops the call before AdMediation sees it.
                        need(l);
                        AdMediation::LoadRewardedVideo(std::move(id), std::move(l));
                      })
      .StaticFunction("ShowRewardedVideo",
                      [need](std::string id, std::shared_ptr<sdk::RewardedVideoListener> l) {
                        need(l);
                        AdMediation::ShowRewardedVideo(std::move(id), std::move(l));
                      })
      .StaticFunction(
          "IsRewardedVideoReady",
          [](std::string_view id) { return AdMediation::IsReady(AdKind::RewardedVideo, id); })
      .StaticFunction("LoadNative",
                      [need](std::string id, std::shared_ptr<sdk::NativeAdListener> l) {
                        need(l);
                        AdMediation::LoadNative(std::move(id), std::move(l));
                      })
      .StaticFunction("ShowNative",
                      [need](std::string id, std::shared_ptr<sdk::NativeAdListener> l) {
                        need(l);
                        AdMediation::ShowNative(std::move(id), std::move(l));
                      })
      .StaticFunction("LoadBanner",
                      [need](std::string id, std::shared_ptr<sdk::BannerListener> l) {
                        need(l);
                        AdMediation::LoadBanner(std::move(id), std::move(l));
                      })
      .StaticFunction("ShowBanner",
                      [need](std::string id, std::shared_ptr<sdk::BannerListener> l) {
                        need(l);
                        AdMediation::ShowBanner(std::move(id), std::move(l));
                      })
      .StaticFunction("HideBanner",
                      [need](std::string id, std::shared_ptr<sdk::BannerListener> l) {
                        // Hiding needs a listener too, just like loading and showing.
                        need(l);
                        AdMediation::HideBanner(std::move(id), std::move(l));
                      })
      .StaticFunction("LoadInterstitial",
                      [need](std::string id, std::shared_ptr<sdk::InterstitialListener> l) {
                        need(l);
                        AdMediation::LoadInterstitial(std::move(id), std::move(l));
                      })
      .StaticFunction("ShowInterstitial",
                      [need](std::string id, std::shared_ptr<sdk::InterstitialListener> l) {
                        need(l);
                        AdMediation::ShowInterstitial(std::move(id), std::move(l));
                      })
      .StaticFunction("IsInterstitialReady", [](std::string_view id) {
        // Both readiness queries share IsReady and differ only in the kind; they take no listener,
        // so there is nothing to check.
        return AdMediation::IsReady(AdKind::Interstitial, id);
      });
}

}  // namespace lua::sdk_face
