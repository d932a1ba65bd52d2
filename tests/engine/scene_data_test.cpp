// Scene data: the reader's refusals, building, and Instantiate of prefabs and scene objects with
// internal references re-pointed to the copy.
#include "platform/engine/assets/scene_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_text.h"
#include "tests/engine/support_fixture.h"

namespace engine {
namespace {

// Wake-up calls in the order they happen. It is a global because the engine creates the components
// itself, which leaves no chance to hand them a journal before Awake; SetUp empties it for each
// test.
std::vector<std::string> gJournal;

// A behaviour with reference fields, as later components will have.
class Pointer : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Pointer"; }
  ObjectHandle target;  // a Text component
  ObjectHandle holder;  // a scene object
  std::vector<ObjectHandle> items;
  int count = 0;

  // Logging the object's name also shows that the name, with any "(Clone)" ending, is in place
  // before the behaviour wakes.
  void Awake() override { gJournal.push_back("Awake " + name()); }
  void OnEnable() override { gJournal.push_back("OnEnable " + name()); }

  // Gives each field the name used in files together with a getter and a setter. Loading sets
  // values by these names and refuses undeclared ones, and Instantiate copies declared fields, so
  // a new member has to be added here as well to be read or copied.
  static void DeclareFields(FieldDeclaration<Pointer>& d) {
    d.Reference(
         "target", "Text", [](const Pointer& p) { return p.target; },
         [](Pointer& p, ObjectHandle h) { p.target = h; })
        .Reference(
            "holder", "GameObject", [](const Pointer& p) { return p.holder; },
            [](Pointer& p, ObjectHandle h) { p.holder = h; })
        .ReferenceList(
            "items", "", [](const Pointer& p) { return p.items; },
            [](Pointer& p, std::vector<ObjectHandle> h) { p.items = std::move(h); })
        .Value(
            "count", [](const Pointer& p) { return p.count; },
            [](Pointer& p, int c) { p.count = c; });
  }
};

// A view only: the string must outlive the span, which holds for the one use in Read.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class SceneDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any Read, because the reader refuses component types it does not know, and
    // "Pointer" exists only in this test.
    SerializedTypes::Declare<Pointer>("Pointer");
    gJournal.clear();
  }
  // The JSON comes from memory; the path is merely the name that error messages carry. Callers
  // that pass no error string get a local one, so the reader always has somewhere to write.
  std::shared_ptr<const SceneData> Read(const std::string& json, std::string* error = nullptr) {
    std::string local;
    return ReadSceneData(Bytes(json), "Assets/Res/UI/panel.prefab", error ? error : &local);
  }
  Engine engine;
};

// Objects and components share one set of ids. Panel's component refers to ids 2 and 12, which
// appear only later among the children, and its list mixes a child, Panel itself and a null, so
// forward, self and empty references are all covered.
const char* kPanel = R"({
  "objects": [{
    "id": 1, "name": "Panel", "layer": 5, "tag": "UI",
    "rectTransform": {"anchoredPosition": [10, 20], "sizeDelta": [300, 200], "pivot": [0, 1]},
    "components": [
      {"type": "Pointer", "id": 10, "fields": {"target": {"ref": 12}, "holder": {"ref": 2},
                                              "items": [{"ref": 2}, {"ref": 1}, null], "count": 3}}
    ],
    "children": [
      {"id": 2, "name": "Title", "rectTransform": {},
       "components": [{"type": "Text", "id": 12,
                       "fields": {"text": "Hello", "fontSize": 22, "color": [1, 0, 0]}}]},
      {"id": 3, "name": "Hidden", "active": false,
       "transform": {"localPosition": [1, 2, 3], "localScale": [2, 2, 2]}}
    ]
  }]
})";

TEST_F(SceneDataTest, ReaderRefusesBadFilesNamingFileObjectAndField) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;  // part of the error
  };
  // Each message is looked for as a part of the error, so a case without a suggestion does not
  // claim that none is made. JSON errors give line and column: in the second case the third line
  // has four spaces and then {"name": "A",} whose closing brace is character 18, hence 3:18.
  const Case cases[] = {
      {"not json", "{", "Assets/Res/UI/panel.prefab:1:2: not valid JSON: syntax error"},
      {"json error on a later line", "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}",
       "Assets/Res/UI/panel.prefab:3:18: not valid JSON: syntax error while parsing object key - "
       "unexpected '}'"},
      {"unknown top key", R"({"things": []})", "unknown key \"things\""},
      {"object without name", R"({"objects": [{"id": 1}]})", "needs a \"name\""},
      {"unknown component type",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})",
       "panel.prefab: A/B: unknown component type \"Nope\""},
      {"misspelt component type",
       R"({"objects": [{"name": "A", "components": [{"type": "Textt"}]}]})",
       "unknown component type \"Textt\" (did you mean \"Text\"?)"},
      {"misspelt field",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontsize": 3}}]}]})",
       "A: Text.fontsize: unknown field (did you mean \"fontSize\"?)"},
      {"misspelt object key", R"({"objects": [{"name": "A", "chidren": []}]})",
       "unknown key \"chidren\" (did you mean \"children\"?)"},
      {"misspelt component key",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "field": {}}]}]})",
       "unknown key \"field\" (did you mean \"fields\"?)"},
      {"colour that is no hex colour",
       R"({"objects": [{"name": "A", "components": [{"type": "Image", "fields": {"color": "#12345"}}]}]})",
       "A: Image.color: expected \"#rrggbb\" or \"#rrggbbaa\", got \"#12345\""},
      {"unknown field",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"txt": "x"}}]}]})",
       "panel.prefab: A: Text.txt: unknown field"},
      {"wrong value type",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]}]})",
       "A: Text.fontSize: expected an integer, got string"},
      {"colour of the wrong size",
       R"({"objects": [{"name": "A", "components": [{"type": "Image", "fields": {"color": [1]}}]}]})",
       "A: Image.color: expected an array of 3 or 4 numbers, got [1]"},
      {"dangling reference",
       R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "fields": {"holder": {"ref": 9}}}]}]})",
       "A: Pointer.holder: reference to id 9 which is not in the file"},
      {"reference of the wrong type",
       R"({"objects": [{"id": 1, "name": "A", "components": [{"type": "Pointer", "fields": {"target": {"ref": 1}}}]}]})",
       "is not a Text"},
      {"duplicate id", R"({"objects": [{"id": 1, "name": "A"}, {"id": 1, "name": "B"}]})",
       "id 1 is used twice"},
      {"unknown transform field",
       R"({"objects": [{"name": "A", "transform": {"anchoredPosition": [0, 0]}}]})",
       "transform: unknown field \"anchoredPosition\""},
      {"both transforms", R"({"objects": [{"name": "A", "transform": {}, "rectTransform": {}}]})",
       "either"},
      {"layer out of range", R"({"objects": [{"name": "A", "layer": 40}]})", "layer"},
      {"misspelt enum name",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"alignment": "MiddleCentre"}}]}]})",
       "A: Text.alignment: unknown TextAnchor \"MiddleCentre\" (did you mean \"MiddleCenter\"?); "
       "the names are "
       "UpperLeft, UpperCenter,"},
      {"a word of several enum names",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"alignment": "Center"}}]}]})",
       "unknown TextAnchor \"Center\" (did you mean \"UpperCenter\", \"MiddleCenter\" or "
       "\"LowerCenter\"?)"},
      {"enum name in the wrong case",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontStyle": "bold"}}]}]})",
       "unknown FontStyle \"bold\" (did you mean \"Bold\"?)"},
      {"enum number that names nothing",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontStyle": 7}}]}]})",
       "A: Text.fontStyle: 7 is not a FontStyle value; the names are Normal, Bold, Italic, "
       "BoldAndItalic"},
      {"enum of the wrong kind",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontStyle": true}}]}]})",
       "A: Text.fontStyle: expected a FontStyle name (Normal, Bold, Italic, BoldAndItalic) or its "
       "number, got boolean"},
      {"a list for an enum that is no flags",
       R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontStyle": ["Bold"]}}]}]})",
       "expected a FontStyle name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before reading, so an object created before the fault was noticed would show up as a
    // difference.
    const size_t before = engine.gameObjectCount();
    std::string error;
    EXPECT_EQ(Read(c.json, &error), nullptr);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(engine.gameObjectCount(), before) << "a refused file builds nothing";
  }
}

// Enum fields take their names, and the numbers files were written with before names existed.
TEST_F(SceneDataTest, EnumFieldsReadNamesAndNumbersAlike) {
  // The value is pasted into the JSON as it stands, so the name brings its own quotes and the
  // number has none. Both must give MiddleRight, whose number is 5.
  for (const char* value : {R"("MiddleRight")", "5"}) {
    SCOPED_TRACE(value);
    std::string error;
    auto data =
        Read(std::string(R"({"objects": [{"name": "A", "rectTransform": {}, "components": [)"
                         R"({"type": "Text", "fields": {"alignment": )") +
                 value + R"(, "fontStyle": "Italic"}}]}]})",
             &error);
    // Stops the test with the reader's message, since the next statement dereferences data.
    ASSERT_TRUE(data) << error;
    auto roots = BuildSceneData(*data);
    ASSERT_EQ(roots.size(), 1u);
    auto* text = roots[0]->GetComponent<UI::Text>();
    EXPECT_EQ(text->alignment(), TextAnchor::MiddleRight);
    EXPECT_EQ(text->fontStyle(), FontStyle::Italic);
  }
}

TEST_F(SceneDataTest, BuildsTheTreeWithValuesAndReferences) {
  auto data = Read(kPanel);
  ASSERT_NE(data, nullptr);
  // Counts game objects, not components: Panel, Title and Hidden.
  EXPECT_EQ(data->objectCount, 3u);
  auto roots = BuildSceneData(*data);
  ASSERT_EQ(roots.size(), 1u);
  GameObject* panel = roots[0];
  EXPECT_EQ(panel->layer(), 5);
  EXPECT_EQ(panel->tag(), "UI");
  // The "rectTransform" key decides which kind of transform the object gets; with "transform" this
  // cast would give null.
  auto* rt = dynamic_cast<RectTransform*>(panel->transform());
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->sizeDelta().x, 300);
  EXPECT_EQ(rt->pivot().y, 1);
  GameObject* title = panel->transform()->Find("Title")->gameObject();
  auto* text = title->GetComponent<UI::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "Hello");
  EXPECT_EQ(text->fontSize(), 22);
  // The file gives three colour numbers, so alpha is filled in as 1.
  EXPECT_EQ(text->color().a, 1.0f);
  // An inactive child can still be found through its parent's transform.
  GameObject* hidden = panel->transform()->Find("Hidden")->gameObject();
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_EQ(hidden->transform()->localPosition().z, 3);
  auto* p = panel->GetComponent<Pointer>();
  ASSERT_NE(p, nullptr);
  // References in the file end up as handles of the built objects: id 12 is Title's Text component
  // and id 2 is Title itself.
  EXPECT_EQ(p->target, text->handle());
  EXPECT_EQ(p->holder, title->handle());
  ASSERT_EQ(p->items.size(), 3u);
  EXPECT_EQ(p->items[1], panel->handle());
  // A null entry keeps its place in the list, so the size stays 3 and the positions match the
  // file.
  EXPECT_TRUE(p->items[2].IsNull());
  EXPECT_EQ(p->count, 3);
  // Fields are set before the behaviour wakes.
  EXPECT_EQ(gJournal, (std::vector<std::string>{"Awake Panel", "OnEnable Panel"}));
}

TEST_F(SceneDataTest, InstantiatedPrefabsPointIntoTheirOwnCopy) {
  // Parsed once and instantiated twice below, so the two copies can only differ through what
  // Instantiate does.
  Prefab prefab("Panel", Read(kPanel));
  GameObject* parent = GameObject::CreateUI("Canvas");
  GameObject* a = Instantiate(prefab, parent->transform());
  // This overload takes a position and a rotation in place of a parent; y = 6 is checked as a
  // world position.
  GameObject* b = Instantiate(prefab, Vector3{5, 6, 7}, Quaternion::identity());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name(), "Panel(Clone)");
  EXPECT_EQ(a->transform()->parent(), parent->transform());
  EXPECT_EQ(b->transform()->position().y, 6);
  auto* pa = a->GetComponent<Pointer>();
  auto* pb = b->GetComponent<Pointer>();
  // Each copy must refer to its own Title. Handles left pointing at a shared object would fail for
  // at least one of the two.
  EXPECT_EQ(pa->holder, a->transform()->Find("Title")->gameObject()->handle());
  EXPECT_EQ(pb->holder, b->transform()->Find("Title")->gameObject()->handle());
  EXPECT_NE(pa->target, pb->target);
}

TEST_F(SceneDataTest, InstantiateOfSceneObjectsRepointsInternalReferencesOnly) {
  // The temporary pointer returned by Read lives until the end of this full statement, so the data
  // stays valid while the tree is built.
  auto roots = BuildSceneData(*Read(kPanel));
  GameObject* original = roots[0];
  GameObject* outside = GameObject::Create("Outside");
  auto* p = original->GetComponent<Pointer>();
  // Becomes index 3, after the three entries from the file, and is the one reference that leads
  // out of the copied tree.
  p->items.push_back(outside->handle());
  // Drops the wake-up entries of the original, leaving only those of the copy for the comparison
  // below.
  gJournal.clear();

  GameObject* copy = Instantiate(original);
  ASSERT_NE(copy, nullptr);
  auto* q = copy->GetComponent<Pointer>();
  ASSERT_NE(q, nullptr) << "a component with declared fields is copied field by field";
  GameObject* copyTitle = copy->transform()->Find("Title")->gameObject();
  EXPECT_EQ(q->holder, copyTitle->handle());
  EXPECT_EQ(q->target, copyTitle->GetComponent<UI::Text>()->handle());
  EXPECT_EQ(q->items[1], copy->handle());
  EXPECT_EQ(q->items[3], outside->handle()) << "references leaving the tree stay as they were";
  EXPECT_EQ(q->count, 3);
  EXPECT_EQ(copyTitle->GetComponent<UI::Text>()->text(), "Hello");
  // Copying must not redirect the original, whose holder is still its own Title.
  EXPECT_EQ(p->holder, original->transform()->Find("Title")->gameObject()->handle());
  EXPECT_EQ(gJournal, (std::vector<std::string>{"Awake Panel(Clone)", "OnEnable Panel(Clone)"}));

  // A component instantiates its object and hands back the copy's component.
  Pointer* c = Instantiate(p);
  ASSERT_NE(c, nullptr);
  // The returned component sits on a new object, so the whole object was copied and not just the
  // component added to the original.
  EXPECT_NE(c->gameObject(), original);
  EXPECT_EQ(c->holder, c->transform()->Find("Title")->gameObject()->handle());
}

TEST_F(SceneDataTest, ScenesLoadByNameAndSingleModeKeepsDontDestroyOnLoad) {
  testing::TempDir dir;
  // A scene file uses the same JSON as a prefab, and its name without the extension is what
  // LoadScene takes.
  testing::WriteFile((dir / "Assets/Scenes/Level.scene").string(), std::string(kPanel));
  testing::ProfileScope profile(
      LaunchProfile::Editor(dir.path().string(), (dir / "data").string()));
  GameObject* keep = GameObject::Create("GameManager");
  // Has to happen before the load, because single mode destroys the objects that are not marked
  // this way.
  SceneManager::DontDestroyOnLoad(keep);
  GameObject* gone = GameObject::Create("Old");
  // Taken while the object is alive. After the load the pointer must not be used, but resolving
  // the handle is still allowed and gives null.
  const ObjectHandle goneHandle = gone->handle();
  std::vector<std::string> events;
  // The returned number is what RemoveListener needs at the end. The callback holds a reference to
  // the local events list, so it must not stay registered after the test.
  int a = SceneManager::AddSceneLoaded(
      [&](Scene* s, LoadSceneMode) { events.push_back("loaded " + s->name()); });
  int b =
      SceneManager::AddSceneUnloaded([&](Scene* s) { events.push_back("unloaded " + s->name()); });

  ASSERT_TRUE(SceneManager::LoadScene("Level"));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level");
  EXPECT_NE(GameObject::Find("Panel"), nullptr);
  EXPECT_EQ(Object::Resolve(goneHandle), nullptr);
  EXPECT_NE(GameObject::Find("GameManager"), nullptr);
  // The old scene is reported before the new one; "Main" is the scene that was active when the
  // test began.
  EXPECT_EQ(events, (std::vector<std::string>{"unloaded Main", "loaded Level"}));

  auto op = SceneManager::LoadSceneAsync("Level", LoadSceneMode::Additive);
  ASSERT_NE(op, nullptr);
  // Must be cleared before the first tick. The load then stops at a progress of 0.9, however many
  // frames pass, and finishes in the first tick after activation is allowed.
  op->allowSceneActivation = false;
  engine.Tick(0.1);
  engine.Tick(0.1);
  EXPECT_FALSE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  op->allowSceneActivation = true;
  engine.Tick(0.1);
  EXPECT_TRUE(op->isDone());
  // Additive mode keeps the Level loaded earlier, so the same scene name is now loaded twice.
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  // A name that climbs out of the scene folder is refused in the same way as an unknown one, with
  // false.
  EXPECT_FALSE(SceneManager::LoadScene("../escape"));
  SceneManager::RemoveListener(a);
  SceneManager::RemoveListener(b);
}

}  // namespace
}  // namespace engine
