// The ad mediation SDK as scripts drive it: listeners made by the host's bridge classes are
// handed to Sdk.AdMediation's load and show operations; events come back through the listeners.
#include "platform/lua/class.h"
#include "platform/lua/sdk_lua/sdk_lua_private.h"
#include "platform/sdk/ad_mediation.h"

namespace lua::sdk_face {

void RegisterAdMediation(State& state) {
  using sdk::CallbackInfo;
  Class<CallbackInfo>(state, "Sdk", "CallbackInfo")
      .Property("network", &CallbackInfo::network)
      .Property("placement", &CallbackInfo::placement)
      .Property("adUnitId", &CallbackInfo::adUnitId)
      .Property("revenue", &CallbackInfo::revenue)
      .Property("currency", &CallbackInfo::currency)
      .Property("precision", &CallbackInfo::precision);

  // Interfaces only: the host's listener classes derive from them.
  Class<sdk::RewardedVideoListener>(state, "Sdk", "RewardedVideoListener");
  Class<sdk::NativeAdListener>(state, "Sdk", "NativeAdListener");
  Class<sdk::BannerListener>(state, "Sdk", "BannerListener");
  Class<sdk::InterstitialListener>(state, "Sdk", "InterstitialListener");

  using sdk::AdKind;
  using sdk::AdMediation;
  auto need = [](const auto& listener) {
    if (!listener) throw std::invalid_argument("AdMediation: listener is nil");
  };
  Class<AdMediation>(state, "Sdk", "AdMediation")
      .StaticFunction("LoadRewardedVideo",
                      [need](std::string id, std::shared_ptr<sdk::RewardedVideoListener> l) {
                        need(l);
                        AdMediation::LoadRewardedVideo(std::move(id), std::move(l));
                      })
      .StaticFunction("ShowRewardedVideo",
                      [need](std::string id, std::shared_ptr<sdk::RewardedVideoListener> l) {
                        need(l);
                        AdMediation::ShowRewardedVideo(std::move(id), std::move(l));
                      })
      .StaticFunction("IsRewardedVideoReady",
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
        return AdMediation::IsReady(AdKind::Interstitial, id);
      });
}

}  // namespace lua::sdk_face
