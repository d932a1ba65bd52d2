/*
 * Relays the reward plugin's events to Lua. Each override builds a log line, copies its Lua
 * function through the locked `_Lua()` getter and hands both to CallNow, which logs and then makes
 * a protected call. Since the getter returns a copy, propertyMutex_ is already released when Lua
 * runs, so a callback may replace its own property.
 */
#include "host/bridges/plugin_callbacks.h"

#include "platform/engine/base/log.h"
#include "platform/lua/stack.h"

namespace AppFramework {
namespace {

using Entry = std::optional<std::string>;

template <class A>
void CallNow(std::string line, const lua::Function& fn, const A& arg) {
  // Logged before the checks below, so the event leaves a trace even when no function is set.
  engine::Log::Info(line);
  if (!fn.IsAlive()) return;
  lua::Function call = fn;  // the four-step call needs a holder of its own
  // When this fails the call is dropped before the argument is pushed, and PCall and EndPCall are
  // skipped with it.
  if (!call.BeginPCall()) return;
  call.Push(arg);
  call.PCall();
  call.EndPCall();
}

// An absent text logs as the bare head, for example "onReward :", just as an empty one does. Only
// the log is flattened this way: CallNow still receives the optional itself.
std::string Text(const char* head, const Entry& text) {
  return head + text.value_or("");
}

}  // namespace

void PluginClientCallBack::onStuffTurnChanged(bool isOpen) {
  CallNow(std::string("onStuffTurnChanged :") + (isOpen ? "True" : "False"),
          OnStuffTurnChanged_Lua(), isOpen);
}
void PluginClientCallBack::onInviteCode(const Entry& inviteCode) {
  CallNow(Text("onInviteCode :", inviteCode), OnInviteCode_Lua(), inviteCode);
}

void PluginInterstitialAdCallBack::onInterstitialAdShow(const Entry& gameEntry) {
  CallNow(Text("onInterstitialAdShow :", gameEntry), OnInterstitialAdShow_Lua(), gameEntry);
}
void PluginInterstitialAdCallBack::onInterstitialAdClicked(const Entry& gameEntry) {
  CallNow(Text("onInterstitialAdClicked :", gameEntry), OnInterstitialAdClicked_Lua(), gameEntry);
}
void PluginInterstitialAdCallBack::onInterstitialAdClose(const Entry& gameEntry) {
  CallNow(Text("onInterstitialAdClose :", gameEntry), OnInterstitialAdClose_Lua(), gameEntry);
}

void PluginRewardedVideoAdCallBack::onRewardedVideoAdPlayStart(const Entry& gameEntry) {
  CallNow(Text("onRewardedVideoAdPlayStart :", gameEntry), OnRewardedVideoAdPlayStart_Lua(),
          gameEntry);
}
void PluginRewardedVideoAdCallBack::onRewardedVideoAdClosed(const Entry& gameEntry) {
  CallNow(Text("onRewardedVideoAdClosed :", gameEntry), OnRewardedVideoAdClosed_Lua(), gameEntry);
}
void PluginRewardedVideoAdCallBack::onRewardedVideoAdPlayClicked(const Entry& gameEntry) {
  CallNow(Text("onRewardedVideoAdPlayClicked :", gameEntry), OnRewardedVideoAdPlayClicked_Lua(),
          gameEntry);
}
void PluginRewardedVideoAdCallBack::onReward(const Entry& gameEntry) {
  CallNow(Text("onReward :", gameEntry), OnReward_Lua(), gameEntry);
}

}  // namespace AppFramework
