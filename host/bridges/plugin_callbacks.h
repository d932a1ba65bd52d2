// The reward plugin's listeners: the plugin's facade calls them on the main thread, so each
// callback logs its line and calls its Lua function at once (when set and its state is open).
#pragma once

#include <optional>
#include <string>

#include "host/bridges/lua_callback_property.h"
#include "platform/sdk/reward_plugin.h"

namespace AppFramework {

class PluginClientCallBack : public sdk::PluginClientListener {
 public:
  void onStuffTurnChanged(bool isOpen) override;
  void onInviteCode(const std::optional<std::string>& inviteCode) override;

  APPHOST_LUA_CALLBACK(OnStuffTurnChanged)
  APPHOST_LUA_CALLBACK(OnInviteCode)
  APPHOST_LUA_CALLBACK_LOCK();
};

class PluginInterstitialAdCallBack : public sdk::PluginInterstitialAdListener {
 public:
  void onInterstitialAdShow(const std::optional<std::string>& gameEntry) override;
  void onInterstitialAdClicked(const std::optional<std::string>& gameEntry) override;
  void onInterstitialAdClose(const std::optional<std::string>& gameEntry) override;

  APPHOST_LUA_CALLBACK(OnInterstitialAdShow)
  APPHOST_LUA_CALLBACK(OnInterstitialAdClicked)
  APPHOST_LUA_CALLBACK(OnInterstitialAdClose)
  APPHOST_LUA_CALLBACK_LOCK();
};

class PluginRewardedVideoAdCallBack : public sdk::PluginRewardedVideoAdListener {
 public:
  void onRewardedVideoAdPlayStart(const std::optional<std::string>& gameEntry) override;
  void onRewardedVideoAdClosed(const std::optional<std::string>& gameEntry) override;
  void onRewardedVideoAdPlayClicked(const std::optional<std::string>& gameEntry) override;
  void onReward(const std::optional<std::string>& gameEntry) override;

  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayStart)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdClosed)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayClicked)
  APPHOST_LUA_CALLBACK(OnReward)
  APPHOST_LUA_CALLBACK_LOCK();
};

}  // namespace AppFramework
