// Scene files carrying a grid, a sign list, a reference table and event responses: they load,
// share their event asset by path, answer raises (a script slot included), copy with their
// calls re-pointed, and refuse calls no one can answer.
#include <gtest/gtest.h>

#include <string>

#include "host/presentation/animation_clip_2d.h"
#include "host/presentation/game_event.h"
#include "host/presentation/map_grids.h"
#include "host/presentation/position_sign.h"
#include "host/presentation/refer_game_objects.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/physics/physics2d.h"
#include "tests/support/host_fixture.h"

namespace AppFramework {
namespace {

using engine::GameObject;

// This is a view, not a copy: the string has to outlive the span. A literal passed straight into a
// reading call is fine, since the temporary string lives until that whole call expression ends.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A "ref" is an id within the same file and may name an object (2, the door) or a component (30,
// the lamp's collider). It may also point forward, as the listener does to object 5. The fields
// under "Signs." are parallel columns: six position numbers make two signs of three numbers each,
// matched in order by the two names.
const char* kMap = R"({
  "objects": [{
    "id": 1, "name": "Map",
    "components": [
      {"type": "MapGrids", "fields": {"col": 2, "row": 2, "gridSize": [1, 1], "grids": [1, 2, 3, 4],
                                      "brushId": 3, "showGraphs": false}},
      {"type": "PositionSign", "fields": {"Signs.localPosition": [1, 2, 3, 4, 5, 6],
                                          "Signs.name": ["gate", "well"]}},
      {"type": "ReferGameObjects", "fields": {"names": ["door", "lamp"],
                                              "monos": [{"ref": 2}, {"ref": 30}]}}
    ],
    "children": [
      {"id": 2, "name": "Door"},
      {"id": 3, "name": "Lamp", "components": [{"type": "BoxCollider2D", "id": 30}]},
      {"id": 4, "name": "Listener", "components": [{"type": "GameEventListener", "fields": {
        "Event": "Assets/Res/Events/opened.asset",
        "response": [{"target": {"ref": 2}, "method": "SetActive", "mode": "bool", "argument": false}],
        "responseString": [{"target": {"ref": 5}, "method": "lua:OnOpened", "mode": "dynamic"},
                           {"target": {"ref": 5}, "method": "lua:OnOpened", "mode": "string",
                            "argument": "always"}]}}]},
      {"id": 5, "name": "Script"}
    ]
  }]
})";

// Ids belong to their own file, so ref 1 means the bell here although the map also has an object
// 1. What the two files share is the event's path.
const char* kBell = R"({
  "objects": [{
    "id": 1, "name": "Bell",
    "components": [{"type": "GameEventListener", "fields": {
      "Event": "Assets/Res/Events/opened.asset",
      "response": [{"target": {"ref": 1}, "method": "SetActive", "mode": "bool", "argument": false}]}}]
  }]
})";

class SceneFileTest : public apphost_test::HostFixture {
 protected:
  // The event asset is written before a scene is loaded, because the scenes name it by path.
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    LuaManager::Instanse()->InitStart();
    apphost_test::WriteFile(project() / "Assets/Res/Events/opened.asset",
                            R"({"type": "GameEvent", "fields": {}})");
  }
  // Parses, then builds. A parse error is reported with EXPECT, since ASSERT cannot be used in a
  // function that returns a value, and an empty list comes back. Callers therefore assert the
  // number of roots before they use roots[0].
  std::vector<GameObject*> Load(const std::string& json, const std::string& file) {
    std::string error;
    auto data = engine::ReadSceneData(Bytes(json), file, &error);
    EXPECT_TRUE(data) << error;
    return data ? engine::BuildSceneData(*data) : std::vector<GameObject*>{};
  }
  // The counterpart of Load for files that must not parse: it returns the error text for the
  // caller to inspect. The path given here is the one that shows up at the front of that text.
  std::string Refusal(const std::string& json) {
    std::string error;
    EXPECT_FALSE(engine::ReadSceneData(Bytes(json), "Assets/Res/Map/map.scene", &error));
    return error;
  }
};

TEST_F(SceneFileTest, AMapSceneLoadsWithItsGridSignsReferencesAndResponses) {
  auto roots = Load(kMap, "Assets/Res/Map/map.scene");
  ASSERT_EQ(roots.size(), 1u);
  GameObject* map = roots[0];
  auto* grid = map->GetComponent<MapGrids>();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->grids, (std::vector<int>{1, 2, 3, 4}));
  // The grid is 2 by 2 around the origin: 0.5 + 1 truncates to 1 on both axes, so the index is 1 +
  // 2 * 1 = 3 and the value is the fourth, 4.
  EXPECT_EQ(grid->getGridInfoByWorldPoint(0.5f, 0.5f), 4);
  EXPECT_EQ(grid->brushId, 3);
  auto* signs = map->GetComponent<PositionSign>();
  ASSERT_EQ(signs->Signs.size(), 2u);
  EXPECT_EQ(signs->Signs[1]->name, "well");
  // The second sign takes the second three of the six numbers, 4, 5 and 6, so its z is 6.
  EXPECT_FLOAT_EQ(signs->Signs[1]->localPosition.z, 6);
  auto* refs = map->GetComponent<ReferGameObjects>();
  EXPECT_EQ(refs->Get("door"), GameObject::Find("Door"));
  // The entry gives back the collider itself, not the lamp object it sits on, because its ref
  // names the component's id.
  EXPECT_EQ(refs->Get("lamp"), GameObject::Find("Lamp")->GetComponent<engine::BoxCollider2D>());

  // The bell prefab names the same asset: one raise reaches both files' listeners.
  auto bell = Load(kBell, "Assets/Res/Map/bell.prefab");
  auto* listener = GameObject::Find("Listener")->GetComponent<GameEventListener>();
  ASSERT_TRUE(listener->Event());
  // Both files must hold the very same event instance, not two equal ones, or a raise through one
  // would not reach listeners of the other. The next check ties that instance to the one the asset
  // database hands out.
  EXPECT_EQ(listener->Event(), bell[0]->GetComponent<GameEventListener>()->Event());
  EXPECT_EQ(listener->Event(),
            engine::AssetDatabase::Load("Assets/Res/Events/opened.asset", "GameEvent"));

  // The two "lua:OnOpened" calls run in list order on the table set on the Script object: the
  // dynamic one hears the raised "north", the other its own "always". The plain Raise at the end
  // runs the "response" lists instead, and its effects are checked from C++ below.
  Run(R"(
    heard = {}
    GameObject.Find("Script"):setLuaTable({OnOpened = function(self, s) heard[#heard + 1] = s end})
    local l = GameObject.Find("Listener"):GetComponent(GameEventListener)
    opened = l.Event
    assert(#opened.eventListeners == 2)
    local r = l.responseString
    assert(#r == 2 and r[1].mode == "dynamic" and r[1].method == "lua:OnOpened")
    assert(r[2].argument == "always" and r[1].target == GameObject.Find("Script"))
    opened:RaiseString("north")
    assert(table.concat(heard, ",") == "north,always", table.concat(heard, ","))
    opened:Raise()
  )");
  // GameObject::Find passes over inactive objects, so finding nothing means the door is off. The
  // bell is reached by pointer instead and can be asked directly.
  EXPECT_FALSE(GameObject::Find("Door")) << "the response switched the door off";
  EXPECT_FALSE(bell[0]->activeSelf());
}

// A LuaTableExt names its table by module: a response's "lua:" call reaches the module's
// function, and a module that gives no table is named in the log.
TEST_F(SceneFileTest, ALuaTableExtHoldsTheTableItsModuleReturns) {
  // require looks in package.preload before it searches for files, so these modules need no script
  // on disk. They are registered before the scene loads because the components in it name them.
  // NotATable returns a number on purpose.
  Run(R"(
    heard = {}
    package.preload.MapScript = function()
      return {OnOpened = function(self, s) heard[#heard + 1] = s end}
    end
    package.preload.NotATable = function() return 42 end
  )");
  auto roots = Load(R"({"objects": [{"id": 1, "name": "Map", "children": [
      {"id": 5, "name": "Script", "components": [{"type": "LuaTableExt", "fields": {"table": "MapScript"}}]},
      {"name": "Listener", "components": [{"type": "GameEventListener", "fields": {
        "Event": "Assets/Res/Events/opened.asset",
        "responseString": [{"target": {"ref": 5}, "method": "lua:OnOpened", "mode": "dynamic"}]}}]},
      {"name": "Odd", "components": [{"type": "LuaTableExt", "fields": {"table": "NotATable"}}]}]}]})",
                    "Assets/Res/Map/script.scene");
  ASSERT_EQ(roots.size(), 1u);
  // require returns the same cached table each time, so the comparison proves that the component
  // holds the module's own table and not a copy of it.
  Run(R"(
    assert(GameObject.Find("Script"):getLuaTable() == require("MapScript"))
    GameObject.Find("Listener"):GetComponent(GameEventListener).Event:RaiseString("east")
    assert(table.concat(heard, ",") == "east", table.concat(heard, ","))
  )");
  // Other entries may surround the one wanted, so the whole log is scanned. The text has to name
  // the component, the object's path and the module, which is what someone needs to find the
  // faulty scene entry.
  bool named = false;
  for (const auto& e : log_.sink().Entries())
    named = named || e.message.find(
                         "LuaTableExt on 'Map/Odd': table \"NotATable\": the module "
                         "did not return a table") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(SceneFileTest, ACopiedListenerAnswersWithTheCopysObjects) {
  auto roots = Load(kMap, "Assets/Res/Map/map.scene");
  // Instantiate copies the whole tree. A call whose target lies inside the copied tree has to
  // point at the copy's object, so the listener is looked up below the copy and compared with the
  // copy's own door.
  GameObject* copy = engine::Instantiate(roots[0]);
  ASSERT_TRUE(copy);
  auto* listener =
      copy->transform()->Find("Listener")->gameObject()->GetComponent<GameEventListener>();
  ASSERT_EQ(listener->response.size(), 1u);
  GameObject* copyDoor = copy->transform()->Find("Door")->gameObject();
  EXPECT_EQ(listener->response[0].target, copyDoor->handle());
  // The event asset is shared by original and copy, so this one raise reaches both listeners. Each
  // switches off its own door; had the copy kept the old target, the copy's door would stay on.
  listener->Event()->Raise();
  EXPECT_FALSE(copyDoor->activeSelf());
  EXPECT_FALSE(roots[0]->transform()->Find("Door")->gameObject()->activeSelf());
}

TEST_F(SceneFileTest, CallsNoOneCanAnswerAreRefusedWithTheirPlace) {
  // Wraps one call in a small scene with a door, id 2, and a listener. The raw string stops just
  // after the opening quote of the field's key, and the next piece closes that quote, so field
  // must be a bare name and call a complete JSON object.
  auto withResponse = [](const std::string& field, const std::string& call) {
    return std::string(
               R"({"objects": [{"id": 1, "name": "Map", "children": [{"id": 2, "name": "Door"},
      {"name": "Listener", "components": [{"type": "GameEventListener", "fields": {")") +
           field + "\": [" + call + "]}}]}]}]}";
  };
  // Each message is matched as a part of the error, so just the first case spells out the whole
  // place: file, object path, component, field and position in the list. A dynamic call takes its
  // kind from the event, so in responseInt it looks for SetActive(int) and fails, while in
  // response there is no value to pass at all. A bare "lua:" without a function name is treated as
  // an ordinary unknown method.
  struct Case {
    const char* field;
    const char* call;
    const char* message;
  } cases[] = {
      {"response", R"({"target": {"ref": 2}, "method": "Explode"})",
       "Assets/Res/Map/map.scene: Map/Listener: GameEventListener.response[0]: unknown "
       "method GameObject.Explode(void)"},
      {"response", R"({"target": {"ref": 2}, "method": "SetActive", "mode": "int", "argument": 1})",
       "unknown method GameObject.SetActive(int) (it takes bool)"},
      {"response", R"({"target": {"ref": 2}, "method": "SetActive", "mode": "dynamic"})",
       "mode \"dynamic\" needs an event that passes a value"},
      {"responseInt", R"({"target": {"ref": 2}, "method": "SetActive", "mode": "dynamic"})",
       "unknown method GameObject.SetActive(int)"},
      {"response",
       R"({"target": {"ref": 9}, "method": "SetActive", "mode": "bool", "argument": true})",
       "reference to id 9 which is not in the file"},
      {"response", R"({"target": {"ref": 2}, "method": "SetActive", "mode": "bool"})",
       "a bool call needs an \"argument\""},
      {"response", R"({"target": {"ref": 2}, "method": "lua:"})",
       "unknown method GameObject.lua:(void)"},
  };
  for (const auto& c : cases) {
    const std::string error = Refusal(withResponse(c.field, c.call));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(SceneFileTest, DataAssetsNameADeclaredTypeAndPlainFields) {
  std::string error;
  // The arguments are the bytes, the asset's name, its path and the error text. The name comes
  // from the caller, not from the JSON, as the check for "coin" below shows.
  EXPECT_FALSE(
      engine::ReadDataAsset(Bytes(R"({"type": "Nope"})"), "x", "Assets/Res/x.asset", &error));
  EXPECT_NE(error.find("unknown data asset type \"Nope\""), std::string::npos) << error;
  EXPECT_FALSE(engine::ReadDataAsset(Bytes(R"({"type": "GameEvent", "fields": {"speed": 1}})"), "x",
                                     "Assets/Res/x.asset", &error));
  EXPECT_NE(error.find("GameEvent.speed: unknown field"), std::string::npos) << error;
  // "fields" may be left out altogether: the type alone is enough for a valid asset.
  auto asset = engine::ReadDataAsset(Bytes(R"({"type": "GameEvent"})"), "coin",
                                     "Assets/Res/coin.asset", &error);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->TypeName(), "GameEvent");
  EXPECT_EQ(asset->name(), "coin");
  // A GameEvent also counts as the general DataAsset. The file extension tells no more than that
  // general type; the concrete one comes from "type" inside the file.
  EXPECT_TRUE(engine::AssetIsA(*asset, "DataAsset"));
  EXPECT_EQ(engine::AssetTypeOfFile("coin.asset"), "DataAsset");
}

TEST_F(SceneFileTest, SpriteClipsAreDataAssetsThatPlayersNameByPath) {
  // The clip must exist before the prefab below is loaded, since the player names it by path. All
  // four values are set so that each can be checked after loading.
  apphost_test::WriteFile(project() / "Assets/Res/Clips/walk.asset",
                          R"({"type": "AnimationClip2D", "fields": {"firstDelayTime": 0.25,
                               "frameDelayTime": 0.05, "loop": false, "loopDelayTime": 2}})");
  auto roots = Load(R"({"objects": [{"id": 1, "name": "Walker", "components": [
      {"type": "SpriteRenderer", "id": 10},
      {"type": "AnimationClip2DPlay", "fields": {"spriteRenderer": {"ref": 10},
        "animations": ["Assets/Res/Clips/walk.asset"], "nowPlayAnimation": 0}}]}]})",
                    "Assets/Res/Map/walker.prefab");
  ASSERT_EQ(roots.size(), 1u);
  auto* player = roots[0]->GetComponent<AnimationClip2DPlay>();
  ASSERT_TRUE(player);
  // The count and the pointer are asserted before use, so a clip that failed to load ends the test
  // here instead of crashing it in the lines below.
  ASSERT_EQ(player->animations.size(), 1u);
  const auto& clip = player->animations[0];
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->firstDelayTime, 0.25f);
  EXPECT_FLOAT_EQ(clip->frameDelayTime, 0.05f);
  EXPECT_FALSE(clip->loop);
  EXPECT_FLOAT_EQ(clip->loopDelayTime, 2.0f);
  EXPECT_EQ(clip, engine::AssetDatabase::Load("Assets/Res/Clips/walk.asset", "AnimationClip2D"))
      << "one instance per asset path";
  EXPECT_FLOAT_EQ(player->loop_tick_time, 0.25f) << "waking applies the clip's first delay";
}

}  // namespace
}  // namespace AppFramework
