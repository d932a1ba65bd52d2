// Event channels as assets. A GameEvent is a data asset ("type": "GameEvent") that scene files
// share by asset path; GameEventListener behaviours register with it while they are enabled and
// answer each raise with the persistent calls set up in their responses. A raise walks the
// listeners from the last to the first, so a listener may unregister itself while it is called.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets/data_asset.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

class GameEventListener;

class GameEvent final : public engine::DataAsset {
 public:
  std::string_view TypeName() const override { return "GameEvent"; }

  // Handles, so a listener destroyed without unregistering is skipped rather than called.
  std::vector<engine::ObjectHandle> eventListeners;

  void RegisterListener(GameEventListener* el);
  void UnRegisterListener(GameEventListener* el);
  void Raise();
  void RaiseInt(int number);
  void RaiseFloat(float f);
  void RaiseBool(bool b);
  void RaiseString(const std::string& str);
  void RaiseObject(engine::Object* obj);

  // The listeners that are still alive, in registration order.
  std::vector<GameEventListener*> Listeners() const;

 private:
  template <class Fn>
  void Each(Fn&& fn);
};

class GameEventListener final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "GameEventListener"; }
  std::unique_ptr<engine::Component> Clone() const override;

  const std::shared_ptr<GameEvent>& Event() const { return Event_; }
  // While enabled, the registration moves with the event.
  void set_Event(std::shared_ptr<GameEvent> e);

  engine::PersistentCallList response, responseString, responseInt, responseBool, responseFloat,
      responseObject;

  void OnEventRaised();
  void OnEventRaised(const std::string& value);
  void OnEventRaised(int value);
  void OnEventRaised(bool value);
  void OnEventRaised(float value);
  void OnEventRaised(engine::Object* value);

  static void DeclareFields(engine::FieldDeclaration<GameEventListener>& d);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<GameEvent> Event_;
  std::shared_ptr<GameEvent> registeredWith_;
};

}  // namespace AppFramework
