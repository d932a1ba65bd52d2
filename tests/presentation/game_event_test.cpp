// Game events: listeners join while enabled, raises walk them from last to first so one may
// leave mid-raise, and each raise reaches the response of its kind with the raised value or the
// call's own argument.
#include "host/presentation/game_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/presentation/scene_data_types.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {
namespace {

using engine::CallArgKind;
using engine::CallArgument;
using engine::PersistentCall;

// What the probes heard, in call order. The handlers capture nothing, so they write to this
// global, and SetUp empties it before each test.
std::vector<std::string> gHits;

// A call target that records what reached it.
class Probe final : public engine::Behaviour {
 public:
  // RegisterProbe declares the type and its methods under this same string, so a rename has to
  // change both places.
  std::string_view TypeName() const override { return "Probe"; }
  static void DeclareFields(engine::FieldDeclaration<Probe>&) {}
};

// Hit takes no argument, while Got is registered five times under one name, once per argument
// kind. Each version writes its own letter, so a recorded hit shows not just the value but which
// version was chosen.
void RegisterProbe() {
  engine::SerializedTypes::Declare<Probe>("Probe");
  engine::InvokableMethods::Register(
      "Probe", "Hit", CallArgKind::Void,
      [](engine::Object& o, const CallArgument&) { gHits.push_back(o.name()); });
  engine::InvokableMethods::Register("Probe", "Got", CallArgKind::String,
                                     [](engine::Object& o, const CallArgument& a) {
                                       gHits.push_back(o.name() + " s:" + a.stringValue);
                                     });
  engine::InvokableMethods::Register(
      "Probe", "Got", CallArgKind::Int, [](engine::Object& o, const CallArgument& a) {
        gHits.push_back(o.name() + " i:" + std::to_string(a.intValue));
      });
  engine::InvokableMethods::Register(
      "Probe", "Got", CallArgKind::Float, [](engine::Object& o, const CallArgument& a) {
        // std::to_string prints six decimals, so 2.5 becomes "2.500000" and the first four
        // characters give "2.50".
        gHits.push_back(o.name() + " f:" + std::to_string(a.floatValue).substr(0, 4));
      });
  engine::InvokableMethods::Register(
      "Probe", "Got", CallArgKind::Bool, [](engine::Object& o, const CallArgument& a) {
        gHits.push_back(o.name() + " b:" + (a.boolValue ? "true" : "false"));
      });
  engine::InvokableMethods::Register("Probe", "Got", CallArgKind::Object,
                                     [](engine::Object& o, const CallArgument& a) {
                                       // An object argument travels as a handle and is resolved at
                                       // the moment of the call. A raise with nullptr resolves to
                                       // null, which is recorded as the word "null" instead of
                                       // being dereferenced.
                                       engine::Object* v = engine::Object::Resolve(a.objectValue);
                                       gHits.push_back(o.name() + " o:" + (v ? v->name() : "null"));
                                     });
}

// Builds one entry of a response list. With dynamic set, the raised value takes the place of the
// fixed argument, so the tests then pass a placeholder of the kind the event raises. Without it,
// the fixed argument is what arrives, and leaving it out makes a call without arguments.
PersistentCall CallOn(engine::Object* target, std::string method, CallArgument fixed = {},
                      bool dynamic = false) {
  PersistentCall c;
  c.target = target->handle();
  c.method = std::move(method);
  c.argument = std::move(fixed);
  c.dynamic = dynamic;
  return c;
}

class GameEventTest : public ::testing::Test {
 protected:
  // The types are declared before a test builds its listeners, and each test gets a fresh event,
  // so no listener carries over from one test to the next.
  void SetUp() override {
    DeclareSceneHelperTypes();
    RegisterProbe();
    gHits.clear();
    event = std::make_shared<GameEvent>();
  }
  // A listener on its own object answering Raise() with Probe.Hit on that object.
  GameEventListener* Listener(const std::string& name) {
    engine::GameObject* go = engine::GameObject::Create(name);
    Probe* probe = go->AddComponent<Probe>();
    auto* l = go->AddComponent<GameEventListener>();
    // The response is filled before the event is set, because set_Event already joins the event
    // when the listener is enabled.
    l->response.push_back(CallOn(probe, "Hit"));
    l->set_Event(event);
    return l;
  }
  // The member shares its name with the namespace. That works because a name before :: is looked
  // up among namespaces and types, so engine::GameObject still means the namespace. Declared
  // first, it is also destroyed after event.
  engine::Engine engine;
  std::shared_ptr<GameEvent> event;
};

TEST_F(GameEventTest, AListenerLeavingMidRaiseDoesNotMakeTheRaiseSkipAnother) {
  Listener("a");
  GameEventListener* b = Listener("b");
  Listener("c");
  // b switches its own object off first: OnDisable takes it out of the list mid-raise.
  b->response.insert(b->response.begin(),
                     CallOn(b->gameObject(), "SetActive", CallArgument::Bool(false)));
  event->Raise();
  // b still records its hit although its object is already off: once its response has begun, the
  // remaining calls run to the end. The second raise below finds it gone.
  EXPECT_EQ(gHits, (std::vector<std::string>{"c", "b", "a"})) << "last registered first";
  gHits.clear();
  event->Raise();
  EXPECT_EQ(gHits, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(event->Listeners().size(), 2u);
}

TEST_F(GameEventTest, AListenerRemovedByAnotherMidRaiseIsNeitherCalledNorRepeated) {
  GameEventListener* a = Listener("a");
  Listener("b");
  GameEventListener* c = Listener("c");
  // The call is added behind c's own Hit. The walk starts at c, index 2, and removing a shifts the
  // list to b at 0 and c at 1. A walk that simply went on to index 1 would call c twice, so the
  // expected result has c once, then b, and a not at all.
  c->response.push_back(CallOn(a->gameObject(), "SetActive", CallArgument::Bool(false)));
  event->Raise();
  EXPECT_EQ(gHits, (std::vector<std::string>{"c", "b"}));
}

TEST_F(GameEventTest, ListenersFollowEnableDisableDestroyAndAMovedEvent) {
  GameEventListener* a = Listener("a");
  GameEventListener* b = Listener("b");
  a->set_enabled(false);
  event->Raise();
  EXPECT_EQ(gHits, (std::vector<std::string>{"b"}));
  a->set_enabled(true);
  auto other = std::make_shared<GameEvent>();
  // Setting another event takes the listener off the old one and puts it on the new one. From here
  // event holds a alone, which is why destroying a further down leaves its list empty.
  b->set_Event(other);
  gHits.clear();
  event->Raise();
  other->Raise();
  EXPECT_EQ(gHits, (std::vector<std::string>{"a", "b"})) << "b answers only its new event";
  engine::Object::DestroyImmediate(a->gameObject());
  gHits.clear();
  event->Raise();
  EXPECT_TRUE(gHits.empty());
  EXPECT_TRUE(event->eventListeners.empty());
}

TEST_F(GameEventTest, EachRaiseReachesItsResponseWithTheRaisedValueOrTheCallsOwn) {
  engine::GameObject* go = engine::GameObject::Create("l");
  Probe* p = go->AddComponent<Probe>();
  auto* l = go->AddComponent<GameEventListener>();
  l->set_Event(event);
  // A string raise walks both calls. The first is dynamic and receives "coin"; the second keeps
  // its own Int(3), so the int version of Got runs although a string was raised, giving "l i:3".
  l->responseString = {CallOn(p, "Got", CallArgument::String(""), true),
                       CallOn(p, "Got", CallArgument::Int(3))};
  l->responseInt = {CallOn(p, "Got", CallArgument::Int(0), true)};
  l->responseFloat = {CallOn(p, "Got", CallArgument::Float(0), true)};
  l->responseBool = {CallOn(p, "Got", CallArgument::Bool(false), true)};
  l->responseObject = {CallOn(p, "Got", CallArgument::ObjectRef({}), true)};
  l->response = {CallOn(p, "Got", CallArgument::String("fixed"))};
  event->RaiseString("coin");
  event->RaiseInt(7);
  event->RaiseFloat(2.5f);
  event->RaiseBool(true);
  event->RaiseObject(go);
  event->RaiseObject(nullptr);
  event->Raise();
  // The last entry comes from the plain Raise: it passes no value, and the string version is
  // reached through the fixed argument stored in the call.
  EXPECT_EQ(gHits, (std::vector<std::string>{"l s:coin", "l i:3", "l i:7", "l f:2.50", "l b:true",
                                             "l o:l", "l o:null", "l s:fixed"}));
}

}  // namespace
}  // namespace AppFramework
