/*
 * Passes a raised value from an event to its listeners, and from each listener to the persistent
 * calls stored for that kind of value. The event holds only handles, while a listener shares
 * ownership of its event, so neither side keeps the other alive in a circle. A listener remembers
 * the event it registered with separately from the event it is set to, and leaves through that
 * record when it is disabled or given another event.
 */
#include "host/presentation/game_event.h"

#include <algorithm>

namespace AppFramework {

using engine::CallArgument;

void GameEvent::RegisterListener(GameEventListener* el) {
  // Duplicates are not filtered: a listener registered twice is called twice per raise.
  if (el) eventListeners.push_back(el->handle());
}

void GameEvent::UnRegisterListener(GameEventListener* el) {
  if (!el) return;
  auto it = std::find(eventListeners.begin(), eventListeners.end(), el->handle());
  // Removes one entry, the earliest, so each registration needs its own removal.
  if (it != eventListeners.end()) eventListeners.erase(it);
}

template <class Fn>
void GameEvent::Each(Fn&& fn) {
  // Walks a snapshot from the last entry to the first, calling only listeners still registered:
  // one that leaves during the raise, itself or another, is not called (again), and no index
  // shift makes the walk skip or repeat anyone.
  const std::vector<engine::ObjectHandle> snapshot = eventListeners;
  // The test compares before it decrements, so three entries are visited as 2, 1, 0 and the
  // unsigned index never wraps inside the loop. A listener added during the raise is not in the
  // snapshot and waits for the next one.
  for (size_t i = snapshot.size(); i-- > 0;) {
    if (std::find(eventListeners.begin(), eventListeners.end(), snapshot[i]) ==
        eventListeners.end())
      continue;
    if (auto* l = engine::Object::ResolveAs<GameEventListener>(snapshot[i])) fn(*l);
  }
}

void GameEvent::Raise() {
  Each([](GameEventListener& l) { l.OnEventRaised(); });
}
void GameEvent::RaiseInt(int number) {
  Each([number](GameEventListener& l) { l.OnEventRaised(number); });
}
void GameEvent::RaiseFloat(float f) {
  Each([f](GameEventListener& l) { l.OnEventRaised(f); });
}
void GameEvent::RaiseBool(bool b) {
  Each([b](GameEventListener& l) { l.OnEventRaised(b); });
}
void GameEvent::RaiseString(const std::string& str) {
  Each([&str](GameEventListener& l) { l.OnEventRaised(str); });
}
void GameEvent::RaiseObject(engine::Object* obj) {
  // Kept as a handle and resolved anew for each listener, because one listener's response may
  // destroy the object before the next is called.
  const engine::ObjectHandle h = obj ? obj->handle() : engine::ObjectHandle{};
  Each([h](GameEventListener& l) { l.OnEventRaised(engine::Object::Resolve(h)); });
}

std::vector<GameEventListener*> GameEvent::Listeners() const {
  std::vector<GameEventListener*> out;
  for (const auto& h : eventListeners)
    if (auto* l = engine::Object::ResolveAs<GameEventListener>(h)) out.push_back(l);
  return out;
}

std::unique_ptr<engine::Component> GameEventListener::Clone() const {
  auto copy = CloneByCopy(*this);
  // The event's list holds the original's handle and not the copy's, so a copied record would
  // claim a registration that does not exist.
  static_cast<GameEventListener&>(*copy).registeredWith_.reset();  // registers when it enables
  return copy;
}

void GameEventListener::set_Event(std::shared_ptr<GameEvent> e) {
  // Leaves the old event before Event_ changes. Assigning the same event again moves the listener
  // to the end of the list, so it is then called first.
  if (registeredWith_) {
    registeredWith_->UnRegisterListener(this);
    registeredWith_.reset();
  }
  Event_ = std::move(e);
  // A listener that is not active and enabled only stores the event; OnEnable registers it later.
  if (isActiveAndEnabled() && Event_) {
    Event_->RegisterListener(this);
    registeredWith_ = Event_;
  }
}

void GameEventListener::OnEnable() {
  if (!Event_) return;
  Event_->RegisterListener(this);
  registeredWith_ = Event_;
}

void GameEventListener::OnDisable() {
  if (!registeredWith_) return;
  registeredWith_->UnRegisterListener(this);
  registeredWith_.reset();
}

void GameEventListener::OnEventRaised() {
  engine::InvokePersistentCalls(response, CallArgument::Void());
}
void GameEventListener::OnEventRaised(const std::string& value) {
  engine::InvokePersistentCalls(responseString, CallArgument::String(value));
}
void GameEventListener::OnEventRaised(int value) {
  engine::InvokePersistentCalls(responseInt, CallArgument::Int(value));
}
void GameEventListener::OnEventRaised(bool value) {
  engine::InvokePersistentCalls(responseBool, CallArgument::Bool(value));
}
void GameEventListener::OnEventRaised(float value) {
  engine::InvokePersistentCalls(responseFloat, CallArgument::Float(value));
}
void GameEventListener::OnEventRaised(engine::Object* value) {
  engine::InvokePersistentCalls(
      responseObject, CallArgument::ObjectRef(value ? value->handle() : engine::ObjectHandle{}));
}

void GameEventListener::DeclareFields(engine::FieldDeclaration<GameEventListener>& d) {
  using engine::CallArgKind;
  // Loading goes through set_Event and not straight to the member, so the registration follows
  // here too.
  d.Asset<GameEvent>(
      "Event", "GameEvent", [](const GameEventListener& l) { return l.Event_; },
      [](GameEventListener& l, std::shared_ptr<GameEvent> e) { l.set_Event(std::move(e)); });
  // The member pointer m is captured by value because the accessors are kept after this function
  // returns; d is used only during it.
  auto calls = [&d](const char* name, CallArgKind kind,
                    engine::PersistentCallList GameEventListener::*m) {
    d.Calls(
        name, kind, [m](const GameEventListener& l) { return l.*m; },
        [m](GameEventListener& l, const engine::PersistentCallList& v) { l.*m = v; });
  };
  calls("response", CallArgKind::Void, &GameEventListener::response);
  calls("responseString", CallArgKind::String, &GameEventListener::responseString);
  calls("responseInt", CallArgKind::Int, &GameEventListener::responseInt);
  calls("responseBool", CallArgKind::Bool, &GameEventListener::responseBool);
  calls("responseFloat", CallArgKind::Float, &GameEventListener::responseFloat);
  calls("responseObject", CallArgKind::Object, &GameEventListener::responseObject);
}

}  // namespace AppFramework
