/*
 * Connects the engine's requests for sprite atlases to a Lua callback. The constructor subscribes
 * a lambda that captures this, and RequestAtlas calls the script and hands its result to the
 * engine's delivery function. The subscription must end before the object does, so both OnDestroy
 * and the destructor end it.
 */
#include "host/assets/atlas_manager.h"

#include "platform/engine/base/log.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

AtlasManager::AtlasManager() {
  instanse_ = this;
  subscription_ = engine::SpriteAtlasManager::AddAtlasRequested(
      [this](const std::string& tag, const engine::SpriteAtlasManager::Delivery& deliver) {
        RequestAtlas(tag, deliver);
      });
}

AtlasManager::~AtlasManager() {
  Unsubscribe();
  if (instanse_ == this) instanse_ = nullptr;
}

void AtlasManager::Unsubscribe() {
  // Zero means not subscribed, so the destructor's call after OnDestroy does nothing.
  if (subscription_) engine::SpriteAtlasManager::RemoveAtlasRequested(subscription_);
  subscription_ = 0;
}

void AtlasManager::OnDestroy() {
  removeAtlasRequested_CallBack();
  Unsubscribe();
}

void AtlasManager::set_atlasRequested_CallBack(lua::Function callback) {
  if (atlasRequested_CallBack_.IsSet()) atlasRequested_CallBack_.Dispose();
  atlasRequested_CallBack_ = std::move(callback);
}

void AtlasManager::removeAtlasRequested_CallBack() {
  if (atlasRequested_CallBack_.IsSet()) atlasRequested_CallBack_.Dispose();
}

void AtlasManager::RequestAtlas(const std::string& tag,
                                const engine::SpriteAtlasManager::Delivery& deliver) {
  if (!atlasRequested_CallBack_.IsSet() || !atlasRequested_CallBack_.IsAlive()) return;
  // A copy: the callback may replace itself while it runs.
  lua::Function callback = atlasRequested_CallBack_;
  if (!callback.BeginPCall()) return;
  callback.Push(tag);
  std::shared_ptr<engine::SpriteAtlas> atlas;
  if (callback.PCall() && callback.ResultCount() >= 1) {
    try {
      // A result of the wrong type throws; catching it here lets EndPCall still close the call.
      atlas = callback.CheckValue<lua::OwnedArg<engine::SpriteAtlas>>(1).object;
    } catch (const lua::Error&) {
      engine::Log::Error("AtlasManager: the atlas callback for '" + tag +
                         "' returned something that is not a SpriteAtlas");
    }
  }
  callback.EndPCall();
  // A failed call, no result or a wrong type delivers a null atlas.
  deliver(atlas);
}

}  // namespace AppFramework
