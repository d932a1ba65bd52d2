// Every component type scripts can add is declarable in scene data, and every declared field of
// every declared type survives the trip: written with a value other than its default, collected
// as the packer does, read, built, and read back through the declaration. The cases come from
// the declarations and the Lua registrations, so a new type or field is covered without a list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "host/presentation/scene_data_types.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/device/input.h"
#include "platform/engine/graphics/material.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/text/font.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/ui/ui_layout_group.h"
#include "platform/lua/engine_lua.h"
#include "tests/support/host_fixture.h"

namespace AppFramework {
namespace {

using engine::AssetPtr;
using engine::ComponentTypeInfo;
using engine::FieldInfo;
using engine::FieldKind;
using engine::FieldValue;
using engine::GameObject;
using engine::SerializedTypes;
using json = nlohmann::json;

// The span only points into the string and copies nothing, so the string must outlive each use of
// it. Passing a temporary, as AssetOf does with the result of dump(), works because the temporary
// lives until the whole call expression has ended.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Starts a host with the scene data types declared and supplies probe assets for fields that name
// one. The two maps work together: a test notes which asset type each written path stands for, and
// the loader it gives to ReadSceneData turns the path back into that type and fetches the asset
// from AssetOf.
class SceneTypesTest : public apphost_test::HostFixture {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp is fatal, and googletest then skips the test body, so no test runs
    // against a host that did not start.
    ASSERT_TRUE(StartHost());
    // Has to come before the test bodies: they look types up in SerializedTypes and read scene
    // text that names them.
    DeclareSceneDataTypes();
    // The module a LuaTableExt's "table": "probe" names.
    Run("package.preload.probe = function() return {} end");
  }

  // One asset per asset type a field names, served for "Assets/Res/Probe/<type>".
  AssetPtr AssetOf(const std::string& type) {
    // One asset per type for the whole test. The expected value is stored before the scene is read
    // and the loader asks again later; the cache makes both the same object, so the field can be
    // compared directly with what was expected.
    if (auto it = assets_.find(type); it != assets_.end()) return it->second;
    AssetPtr a;
    // A field that names no asset type gets a sprite, the same as "Sprite". The sprite covers the
    // whole 4 x 4 texture with its pivot in the middle.
    if (type == "Sprite" || type == "Texture2D" || type.empty()) {
      auto texture = std::make_shared<engine::Texture2D>(4, 4);
      a = type == "Texture2D"
              ? AssetPtr(texture)
              : AssetPtr(engine::Sprite::Create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}));
    } else if (type == "TextAsset") {
      const std::string tree = R"({"root": {"type": "Sequence"}})";  // also a valid tree asset
      a = std::make_shared<engine::TextAsset>("probe",
                                              std::vector<uint8_t>(tree.begin(), tree.end()));
    } else if (type == "Font") {
      a = engine::Font::Default();
    } else if (type == "Material") {
      a = engine::Material::DefaultSprite();
    } else if (engine::DataAssetTypes::Find(type)) {
      // A data asset is made by reading the smallest text for its type, with an empty "fields"
      // object, so the fields keep whatever the type starts with.
      std::string error;
      a = engine::ReadDataAsset(Bytes(json{{"type", type}, {"fields", json::object()}}.dump()),
                                "probe", "probe.asset", &error);
      EXPECT_TRUE(a) << error;
    }
    // The failure is not fatal and the null is stored below, so a type without a probe is reported
    // once and later calls hand back the null from the cache.
    if (!a) ADD_FAILURE() << "no probe asset for asset type \"" << type << "\"";
    assets_[type] = a;
    return a;
  }

  // Where a field's probe asset lives: a file of the type's own kind in Assets/Res.
  static std::string PathOf(const std::string& type) {
    // Gives each asset type its own path, which is what lets typeOfPath_ go from a path back to
    // one type. The extension follows the kind of asset; "Sprite", for example, becomes
    // "Assets/Res/Probe/Sprite.png". A new asset type needs a branch here and one in AssetOf.
    if (type == "Material") return "Assets/Res/Probe/plain.mat";
    if (type.empty() || type == "Sprite" || type == "Texture2D")
      return "Assets/Res/Probe/" + type + ".png";
    if (type == "TextAsset") return "Assets/Res/Probe/tree.json";
    if (type == "Font") return "Assets/Res/Probe/title.ttf";
    if (engine::DataAssetTypes::Find(type)) return "Assets/Res/Probe/" + type + ".asset";
    return "Assets/Probe/" + type;
  }

  // Probe assets by asset type, filled by AssetOf on first request. The entry is null for a type
  // it could not make.
  std::map<std::string, AssetPtr> assets_;
  // Asset type by probe path, filled while a test writes its fields and read by the loader passed
  // to ReadSceneData.
  std::map<std::string, std::string> typeOfPath_;
};

TEST_F(SceneTypesTest, EveryComponentTypeScriptsCanAddIsDeclaredForSceneData) {
  // A set, so a name registered more than once is checked and reported once, in alphabetical
  // order.
  std::set<std::string> names;
  for (const lua::ClassInfo* cls : lua::AddableComponentClasses(L())) names.insert(cls->name);
  // Without this floor an empty registry would leave the loop below nothing to check, and the test
  // would pass.
  ASSERT_GT(names.size(), 40u);  // the registry was read at all
  for (const std::string& name : names) {
    // Being declared is not enough. A type can be known to SerializedTypes without an add
    // function, and then it cannot be created from a "components" entry, so both parts are
    // required.
    const ComponentTypeInfo* info = SerializedTypes::Find(name);
    EXPECT_TRUE(info && info->add) << name << " can be added from Lua but not from scene data";
  }
}

// A value of the field's kind other than `def`, as JSON and as the FieldValue it reads back as.
// References and assets are filled by the caller.
bool NonDefault(const FieldInfo& f, const FieldValue& def, json* out, FieldValue* expect) {
  // Returns true when both outputs are filled, false when the caller has to supply the value. For
  // Bool, Int and Float, std::get throws if the default does not hold the alternative that belongs
  // to the declared kind, so a getter that disagrees with its declaration fails here.
  switch (f.kind) {
    case FieldKind::Bool:
      *out = !std::get<bool>(def);
      *expect = !std::get<bool>(def);
      return true;
    case FieldKind::Int: {
      // Enums get another of their names; counts and orders move by a few (limits clamp nothing).
      const int64_t d = std::get<int64_t>(def);
      if (f.enumNames) {
        // Scene text holds the enum's name while the getter gives its number, so the two outputs
        // differ. The first name with another value wins: with values 0, 1, 2 and a default of 0,
        // the name for 1 is written and 1 is expected. A second name for the default's own value
        // is passed over as well.
        for (const engine::EnumName& n : *f.enumNames) {
          if (n.value == d) continue;
          *out = n.name;
          *expect = n.value;
          return true;
        }
        // Returning false sends the caller on to its own switch, which has no case for Int and
        // adds a second failure for the same field.
        ADD_FAILURE() << f.name << ": an enum of one name";
        return false;
      }
      // Such a field is reported but still tested as a plain number: a default of 0 is written as
      // 7.
      EXPECT_NE(f.valueType, "enum") << f.name << ": an enum field without names";
      *out = d + 7;
      *expect = d + 7;
      return true;
    }
    case FieldKind::Float: {
      // Both candidates are exact in binary, so a value stored as float and returned as double
      // still compares equal with no tolerance.
      const double v = std::get<double>(def) != 0.5 ? 0.5 : 0.25;
      *out = v;
      *expect = v;
      return true;
    }
    case FieldKind::String:
      *out = "probe";
      *expect = std::string("probe");
      return true;
    // The vector probes also use fractions that float holds exactly, and no component repeats
    // within a vector, so a swapped or dropped component shows up as a difference.
    case FieldKind::Vector2:
      *out = {0.25, 0.75};
      *expect = engine::Vector2(0.25f, 0.75f);
      return true;
    case FieldKind::Vector3:
      *out = {0.25, 0.5, 0.75};
      *expect = engine::Vector3(0.25f, 0.5f, 0.75f);
      return true;
    case FieldKind::Vector4:
      *out = {0.25, 0.5, 0.75, 0.125};
      *expect = engine::Vector4(0.25f, 0.5f, 0.75f, 0.125f);
      return true;
    case FieldKind::Color:
      *out = "#4080c080";  // hex form; the same as [0.25, 0.5, 0.75, 0.5] within a byte
      *expect = engine::Color(64 / 255.0f, 128 / 255.0f, 192 / 255.0f, 128 / 255.0f);
      return true;
    case FieldKind::Rect:
      *out = {0.25, 0.25, 0.5, 0.5};
      *expect = engine::Rect(0.25f, 0.25f, 0.5f, 0.5f);
      return true;
    // Deliberately not in ascending order: a list that came back sorted or reversed would not
    // match.
    case FieldKind::IntList:
      *out = {3, 1, 2};
      *expect = std::vector<int64_t>{3, 1, 2};
      return true;
    case FieldKind::FloatList:
      *out = {0.25, 0.5, 0.75, 1.0, -0.5, 0.25};
      *expect = std::vector<double>{0.25, 0.5, 0.75, 1.0, -0.5, 0.25};
      return true;
    case FieldKind::StringList:
      *out = {"a", "b"};
      *expect = std::vector<std::string>{"a", "b"};
      return true;
    // References, assets, calls and records depend on the target object or on probe files, which
    // only the calling test knows about.
    default:
      return false;
  }
}

bool SameValue(const FieldValue& a, const FieldValue& b) {
  // Checked first because std::get throws when the variant holds another alternative. From here on
  // both values have the same type.
  if (a.index() != b.index()) return false;
  // Colours are the one kind compared with a tolerance, since their channels come from dividing
  // bytes by 255: 64 / 255 is about 0.25098, which float can only approximate.
  if (auto* c = std::get_if<engine::Color>(&a)) {
    const engine::Color& d = std::get<engine::Color>(b);
    return std::abs(c->r - d.r) < 1e-6 && std::abs(c->g - d.g) < 1e-6 &&
           std::abs(c->b - d.b) < 1e-6 && std::abs(c->a - d.a) < 1e-6;
  }
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Decided at compile time, so the equality below is never instantiated for these two
        // types. For the shared pointer it would compare addresses rather than the records.
        // Returning false means such a field cannot pass through here by mistake.
        if constexpr (std::is_same_v<T, engine::PersistentCallList> ||
                      std::is_same_v<T, std::shared_ptr<const engine::FieldRecords>>)
          return false;  // compared by the caller
        else
          return x == std::get<T>(b);
      },
      a);
}

TEST_F(SceneTypesTest, EveryDeclaredFieldReadsBackWithANonDefaultValue) {
  for (const ComponentTypeInfo* info : SerializedTypes::All()) {
    // A type without an add function cannot be put on the subject through its "components" list,
    // which is how each type is tested here.
    if (!info->add) continue;  // properties of the transforms
    // Its positions overlap (anchored, local and world set one point): checked on its own below.
    if (info->typeName == "RectTransform") continue;
    SCOPED_TRACE(info->typeName);
    // The defaults, from a fresh component.
    GameObject* probe = GameObject::Create("Probe");
    // Kept alive through the field loop below, where each getter reads its default from this
    // instance. The object that owns it is destroyed only after that loop.
    engine::Component* fresh = info->add(*probe);
    ASSERT_TRUE(fresh);

    // The object under test (id 1) and a target (id 2) carrying whatever component types the
    // references name (ids from 100).
    json target = {{"id", 2},
                   {"name", "Target"},
                   {"rectTransform", json::object()},
                   {"components", json::array()}};
    std::map<std::string, int64_t> targetIds;
    // Returns the id to write in a "ref" for a wanted type. Objects and both kinds of transform
    // use the target's own id, 2; another type is added to the target's components on first
    // request and shared afterwards. It changes target, so the scene text may be put together only
    // once all fields have been visited.
    auto targetFor = [&](const std::string& type) -> int64_t {
      if (type.empty() || type == "GameObject" || type == "Transform" || type == "RectTransform")
        return 2;
      if (auto it = targetIds.find(type); it != targetIds.end()) return it->second;
      // The size is read before the new entry goes in, so ids run 100, 101, 102 and stay clear of
      // the object ids 1 and 2.
      const int64_t id = 100 + static_cast<int64_t>(targetIds.size());
      target["components"].push_back({{"type", type}, {"id", id}});
      targetIds[type] = id;
      return id;
    };
    json fields = json::object();
    // Field name to the value it must read back as. A field ends up here or in refs; call lists,
    // record lists and views of another field are in neither, and the read-back loop relies on
    // that.
    std::map<std::string, FieldValue> expected;
    std::map<std::string, std::string> refs;  // field -> reference target type
    for (const FieldInfo& f : info->fields) {
      // A view of another field's state reads back what that field was given.
      if (!f.sharesStateWith.empty()) continue;
      json value;
      FieldValue expect;
      // The kinds with a ready value are finished here. Only those for which NonDefault returns
      // false reach the switch.
      if (NonDefault(f, f.get(*fresh), &value, &expect)) {
        fields[f.name] = value;
        expected[f.name] = expect;
        continue;
      }
      // A field kind that neither NonDefault nor this switch handles ends in the default branch as
      // a failure, so a newly added kind cannot go untested unnoticed.
      switch (f.kind) {
        case FieldKind::ObjectRef:
          fields[f.name] = {{"ref", targetFor(f.targetType)}};
          refs[f.name] = f.targetType;
          break;
        case FieldKind::ObjectRefList:
          // The extra pair of braces makes this an array holding one reference object. With one
          // pair fewer, nlohmann would read it as the object itself, as in the case above.
          fields[f.name] = {{{"ref", targetFor(f.targetType)}}};
          refs[f.name] = f.targetType;
          break;
        case FieldKind::Asset:
          fields[f.name] = PathOf(f.targetType);
          // Must be recorded before ReadSceneData runs, because the loader looks its path up here.
          typeOfPath_[PathOf(f.targetType)] = f.targetType;
          expected[f.name] = AssetOf(f.targetType);
          break;
        case FieldKind::AssetList:
          fields[f.name] = {PathOf(f.targetType)};
          typeOfPath_[PathOf(f.targetType)] = f.targetType;
          expected[f.name] = std::vector<AssetPtr>{AssetOf(f.targetType)};
          break;
        // One call on the target object with a fixed bool argument. It is stored but not invoked
        // in this test, and the read-back checks the number of calls and the method name.
        case FieldKind::CallList:
          fields[f.name] = {{{"target", {{"ref", 2}}},
                             {"method", "SetActive"},
                             {"mode", "bool"},
                             {"argument", true}}};
          break;
        // One record with no fields of its own. Only the number of records is checked after
        // reading.
        case FieldKind::RecordList:
          fields[f.name] = {json::object()};
          break;
        default:
          ADD_FAILURE() << f.name << ": no probe value for kind " << engine::FieldKindName(f.kind);
      }
    }
    // Goes before the scene is built, so the probe object is not around next to the subject and
    // the target.
    engine::Object::DestroyImmediate(probe);
    // The subject is written before the target, so its references point forward to ids that appear
    // later in the text. The order also fixes which root is which: roots[0] is the subject and
    // roots[1] the target.
    const std::string text = json{
        {"objects",
         {{{"id", 1},
           {"name", "Subject"},
           {"rectTransform", json::object()},
           {"components", {{{"type", info->typeName}, {"fields", fields}}}}},
          target}}}.dump();

    // What the packer checks and collects.
    std::vector<std::string> paths;
    std::string error;
    ASSERT_TRUE(engine::CollectSceneAssetPaths(Bytes(text), "probe.scene", paths, &error)) << error;
    // No files are involved: the callback answers each path with the cached probe. Looking the
    // path up with at() throws for one this test did not write, so a path altered on the way does
    // not slip through.
    auto data = engine::ReadSceneData(Bytes(text), "probe.scene", &error,
                                      [&](std::string_view path, std::string_view) {
                                        return AssetOf(typeOfPath_.at(std::string(path)));
                                      });
    ASSERT_TRUE(data) << error;
    std::vector<GameObject*> roots = engine::BuildSceneData(*data);
    // Fatal, because the checks below index both roots.
    ASSERT_EQ(roots.size(), 2u);
    engine::Component* built = nullptr;
    // Found by type name, not by position, so other components on the object do not matter.
    for (const auto& c : roots[0]->components())
      if (c->TypeName() == info->typeName) built = c.get();
    ASSERT_TRUE(built) << "no " << info->typeName << " on the built object";

    for (const FieldInfo& f : info->fields) {
      SCOPED_TRACE(f.name);
      // The getter runs for every field, including views of another field's state, but a view has
      // no entry in expected or refs and so is normally not compared.
      const FieldValue got = f.get(*built);
      if (auto it = expected.find(f.name); it != expected.end()) {
        EXPECT_TRUE(SameValue(got, it->second)) << "read back differs from what was written";
      } else if (auto r = refs.find(f.name); r != refs.end()) {
        // Mirrors the choice made in targetFor. Both an object field and a transform field were
        // written as a reference to id 2; the first must come back as the object's handle and the
        // second as its transform's, so the reader has to follow the field's declared type.
        engine::ObjectHandle want;
        const std::string& type = r->second;
        if (type == "Transform" || type == "RectTransform")
          want = roots[1]->transform()->handle();
        else if (type.empty() || type == "GameObject")
          want = roots[1]->handle();
        else
          for (const auto& c : roots[1]->components())
            if (c->TypeName() == type) want = c->handle();
        if (f.kind == FieldKind::ObjectRef)
          EXPECT_EQ(std::get<engine::ObjectHandle>(got), want);
        else
          EXPECT_EQ(std::get<std::vector<engine::ObjectHandle>>(got),
                    std::vector<engine::ObjectHandle>{want});
      } else if (f.kind == FieldKind::CallList) {
        const auto& calls = std::get<engine::PersistentCallList>(got);
        // Fatal, because the next line reads the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "SetActive");
      } else if (f.kind == FieldKind::RecordList) {
        const auto& records = std::get<std::shared_ptr<const engine::FieldRecords>>(got);
        EXPECT_TRUE(records && records->size() == 1);
      }
    }
    // The next type builds objects with the same names and ids, so each pass clears away its own.
    for (GameObject* root : roots) engine::Object::DestroyImmediate(root);
  }
}

}  // namespace
}  // namespace AppFramework

namespace AppFramework {
namespace {

// Here the transform is given as an ordinary entry under "components" and not under the
// "rectTransform" key. It must become the object's own transform, with its fields applied.
TEST_F(SceneTypesTest, RectTransformAmongTheComponentsMakesAUIObject) {
  const std::string text = R"({"objects": [{"name": "Panel", "components": [
      {"type": "RectTransform", "fields": {"sizeDelta": [300, 40], "anchoredPosition": [5, 6],
                                           "pivot": [0, 1]}}]}]})";
  std::string error;
  // The text names no assets, so no loader is passed.
  auto data = engine::ReadSceneData(Bytes(text), "panel.prefab", &error);
  ASSERT_TRUE(data) << error;
  std::vector<GameObject*> roots = engine::BuildSceneData(*data);
  ASSERT_EQ(roots.size(), 1u);
  // Gives null if the object kept a plain Transform, which is the case this test is meant to
  // catch.
  auto* rt = dynamic_cast<engine::RectTransform*>(roots[0]->transform());
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->sizeDelta(), engine::Vector2(300, 40));
  EXPECT_EQ(rt->anchoredPosition(), engine::Vector2(5, 6));
  EXPECT_EQ(rt->pivot(), engine::Vector2(0, 1));
}

}  // namespace
}  // namespace AppFramework

namespace AppFramework {
namespace {

// A button written as scene data only: a click through the event system runs its persistent
// calls, then the script's listeners; a press tints its image; a button that is not
// interactable shows the disabled tint and ignores clicks.
TEST_F(SceneTypesTest, AButtonClicksThroughTheEventSystem) {
  // The pointer positions below are screen pixels, and the canvas in the scene is given this same
  // size.
  engine::Screen::SetResolution(800, 600);
  // The canvas lies centred on the origin, so the button, moved by (400, 300) from the canvas's
  // middle, has its centre on the pixel where the pointer goes down. "Door" is the target of the
  // persistent call, and "targetGraphic" points at the image that receives the tint.
  const std::string text = R"({"objects": [
    {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    {"id": 1, "name": "Canvas", "rectTransform": {"sizeDelta": [800, 600]},
     "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
     "children": [
       {"id": 2, "name": "Door"},
       {"id": 3, "name": "Ok", "rectTransform": {"anchoredPosition": [400, 300], "sizeDelta": [200, 80]},
        "components": [
          {"type": "Image", "id": 30, "fields": {"color": "#ff8000"}},
          {"type": "Button", "id": 31, "fields": {
            "targetGraphic": {"ref": 30}, "pressedColor": [0.5, 0.5, 0.5, 1],
            "onClick": [{"target": {"ref": 2}, "method": "SetActive", "mode": "bool", "argument": false}]}}]}]}]})";
  std::string error;
  auto data = engine::ReadSceneData(Bytes(text), "ui.scene", &error);
  ASSERT_TRUE(data) << error;
  engine::BuildSceneData(*data);
  // The names are Lua globals so that the later chunks can use them. The listener records whether
  // "Door" can still be found at the moment it runs: the persistent call deactivates that object
  // and Find then returns nil, so a recorded true means the call came first.
  Run(R"(
    ok = GameObject.Find("Ok"):GetComponent(Button)
    clicks = {}
    ok.onClick:AddListener(function() clicks[#clicks + 1] = GameObject.Find("Door") == nil end)
    image = ok.gameObject:GetComponent(Image)
  )");
  auto& input = *engine::InputSystem::Current();
  input.InjectPointer(engine::PointerKind::Down, {400, 300});
  // Injected input is handled when a frame runs, so the tint can only be checked after this step.
  Step(0.02);
  // The tint multiplies the image's colour: #ff8000 has red 1 and green 128 / 255, about 0.502,
  // and the pressed colour of 0.5 turns them into 0.5 and 0.251.
  Run(R"(
    local c = image.color
    assert(math.abs(c.r - 0.5) < 0.01 and math.abs(c.g - 0.251) < 0.01, "pressed tint: " .. c.r .. " " .. c.g)
  )");
  // Released at the same point as the press, which completes the click.
  input.InjectPointer(engine::PointerKind::Up, {400, 300});
  Step(0.02);
  // The disabled tint is checked in the same chunk that clears interactable, with no frame
  // between, so it has to apply at once. The scene sets only the pressed colour, so the alpha of
  // 0.502 comes from the button's default disabled colour.
  Run(R"(
    assert(#clicks == 1 and clicks[1] == true, "the scene's call ran before the listener")
    ok.interactable = false
    local c = image.color
    assert(math.abs(c.a - 0.502) < 0.01, "disabled tint: " .. c.a)
  )");
  // Press and release both arrive in one frame. The count staying at 1 shows that neither the
  // listener nor a late second click ran.
  input.InjectPointer(engine::PointerKind::Down, {400, 300});
  input.InjectPointer(engine::PointerKind::Up, {400, 300});
  Step(0.02);
  Run("assert(#clicks == 1, 'a button that is not interactable ignores clicks')");
}

}  // namespace
}  // namespace AppFramework

namespace AppFramework {
namespace {

// Counts log entries, not occurrences: a message holding the text twice adds one. Entries of other
// levels are ignored even if the text matches.
size_t CountLines(const engine::CaptureSink& sink, const std::string& text) {
  size_t n = 0;
  for (const auto& e : sink.Entries())
    if (e.level == engine::LogLevel::Warning && e.message.find(text) != std::string::npos) ++n;
  return n;
}

// Development mode names what release passes over in silence, once each; release says nothing.
TEST_F(SceneTypesTest, DevelopmentModeWarnsOnceAboutSilentUIAndResourceMistakes) {
  // The warning for the unfitted canvas quotes this size. That canvas keeps its starting 100 x 100
  // around a centred pivot, hence (-50, -50); the hand-sized case moves the pivot to the corner,
  // so 800 x 600 covers the screen exactly.
  engine::Screen::SetResolution(800, 600);
  struct Case {
    const char* name;
    const char* setup;    // Lua run before two frames
    bool press;           // a press at (10, 10) in the first frame
    const char* warning;  // expected once in development mode ("" for none)
  } cases[] = {
      {"image with no canvas above it",
       "local go = GameObject.New('Loose'); go:AddComponent(RectTransform); go:AddComponent(Image)",
       false, "UI: Image on 'Loose' has no Canvas above it and is not drawn"},
      {"image parented under a canvas in the frame it was made",
       "local c = GameObject.New('C'); c:AddComponent(RectTransform); c:AddComponent(Canvas)\n"
       "c:AddComponent(CanvasScaler)\n"
       "local go = GameObject.New('Icon'); go:AddComponent(RectTransform); go:AddComponent(Image)\n"
       "go.transform:SetParent(c.transform, false)",
       false, ""},
      {"press with no event system",
       "local c = GameObject.New('Hud'); c:AddComponent(RectTransform); c:AddComponent(Canvas)"
       "; c:AddComponent(GraphicRaycaster); c:AddComponent(CanvasScaler)",
       true, "is over the canvas 'Hud', but the scene has no EventSystem"},
      {"press over a canvas with no raycaster",
       "GameObject.New('ES'):AddComponent(EventSystem)\n"
       "local c = GameObject.New('Menu'); c:AddComponent(RectTransform); c:AddComponent(Canvas)"
       "; c:AddComponent(CanvasScaler)",
       true, "is over the canvas 'Menu', which has no GraphicRaycaster"},
      {"press heard by a raycaster",
       "GameObject.New('ES'):AddComponent(EventSystem)\n"
       "local c = GameObject.New('Ok'); c:AddComponent(RectTransform); c:AddComponent(Canvas)"
       "; c:AddComponent(GraphicRaycaster); c:AddComponent(CanvasScaler)",
       true, ""},
      {"root canvas that nothing fits to the screen",
       "local c = GameObject.New('Hud'); c:AddComponent(RectTransform); c:AddComponent(Canvas)",
       false,
       "UI: the root Canvas 'Hud' covers 100 x 100 at (-50, -50) of the 800 x 600 screen; a "
       "CanvasScaler on it fits it to the screen"},
      {"root canvas sized to the screen by hand",
       "local c = GameObject.New('Hud'); local rt = c:AddComponent(RectTransform)\n"
       "rt.pivot = {x = 0, y = 0}; rt.sizeDelta = {x = 800, y = 600}; c:AddComponent(Canvas)",
       false, ""},
      {"resource that is not there", "assert(Resources.Load('icons/nope') == nil)", false,
       "Resources.Load(\"icons/nope\") found nothing"},
      {"font that is not there", "assert(Font.Load('fonts/nope') == nil)", false,
       "Font.Load(\"fonts/nope\", Font) found nothing"},
  };
  // Every case runs in both modes with the same setup, so the release pass proves that the very
  // mistakes reported in development stay silent.
  for (bool development : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (development ? " (development)" : " (release)"));
      engine::Log::SetDevelopmentWarnings(development);
      // Cleared before the setup runs, since a failed Resources.Load or Font.Load warns during the
      // setup itself and not in a later frame.
      log_.sink().Clear();
      Run(c.setup);
      if (c.press) {
        // Press and release are queued before the first frame, so they meet the canvas in the same
        // frame it is first processed.
        engine::InputSystem::Current()->InjectPointer(engine::PointerKind::Down, {10, 10});
        engine::InputSystem::Current()->InjectPointer(engine::PointerKind::Up, {10, 10});
      }
      // A second frame gives a standing mistake, such as an image without a canvas, the chance to
      // be reported again; the count of 1 below then shows that it was not.
      Step(0.02, 2);
      // Repeats the mistake with a new press slightly to the side. A warning tied to the single
      // press would now appear twice.
      if (c.press) {
        engine::InputSystem::Current()->InjectPointer(engine::PointerKind::Down, {12, 12});
        Step(0.02);
      }
      const std::string want = c.warning;
      // A silent case must lack both kinds of warning, not just one particular text, so an
      // unrelated UI or resource warning fails it too.
      if (!development || want.empty()) {
        EXPECT_EQ(CountLines(log_.sink(), "UI: "), 0u);
        EXPECT_EQ(CountLines(log_.sink(), "found nothing"), 0u);
      } else {
        EXPECT_EQ(CountLines(log_.sink(), want), 1u);
      }
      // A fresh scene for the next case.
      Run("for _, name in ipairs({'Loose', 'C', 'Icon', 'Hud', 'ES', 'Menu', 'Ok'}) do\n"
          "  local go = GameObject.Find(name); while go do GameObject.DestroyImmediate(go); go = "
          "GameObject.Find(name) end\n"
          "end");
    }
  }
  // The last pass already had warnings off; setting it here keeps later tests independent of the
  // order of the loop above.
  engine::Log::SetDevelopmentWarnings(false);
}

}  // namespace
}  // namespace AppFramework

namespace AppFramework {
namespace {

// A canvas scaler fits its root canvas to the screen: a layout made for the reference
// resolution covers any screen, scaled by width, by height or between them.
TEST_F(SceneTypesTest, ACanvasScalerFitsTheReferenceResolutionToTheScreen) {
  // The reference is 400 x 300. At 800 x 600 with match 0 only the width counts: 800 / 400 = 2. At
  // 800 x 300 with match 1 only the height counts: 300 / 300 = 1. At 1600 x 300 the ratios are 4
  // and 1, and match 0.5 gives their geometric mean, 2, where a plain average would give 2.5.
  struct Case {
    int width, height;
    float match;
    float scale;
  } cases[] = {{800, 600, 0, 2}, {800, 300, 1, 1}, {1600, 300, 0.5f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    engine::Screen::SetResolution(c.width, c.height);
    // The scale mode is written as a number, which the reader takes as well as an enum's name. The
    // child is anchored to all four corners with no extra size, so its rectangle is exactly that
    // of the canvas.
    const std::string text = R"({"objects": [{"name": "Hud", "rectTransform": {},
      "components": [{"type": "Canvas"}, {"type": "CanvasScaler", "fields": {"uiScaleMode": 1,
        "referenceResolution": [400, 300], "matchWidthOrHeight": )" +
                             std::to_string(c.match) + R"(}}],
      "children": [{"name": "Back", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                                    "sizeDelta": [0, 0]},
                    "components": [{"type": "Image"}]}]}]})";
    std::string error;
    auto data = engine::ReadSceneData(Bytes(text), "hud.prefab", &error);
    ASSERT_TRUE(data) << error;
    std::vector<GameObject*> roots = engine::BuildSceneData(*data);
    engine::Rect r;
    // Measured right after building, with no frame in between, so the scaler's result must already
    // be in place or be worked out on demand.
    ASSERT_TRUE(engine::UI::ScreenRectOf(roots[0]->transform()->GetChild(0)->gameObject(), &r));
    EXPECT_NEAR(r.x, 0, 1e-3);
    EXPECT_NEAR(r.y, 0, 1e-3);
    EXPECT_NEAR(r.width, c.width, 1e-2);
    EXPECT_NEAR(r.height, c.height, 1e-2);
    // The scale lands on the root's transform. In the first case the canvas is 400 x 300 units at
    // scale 2, which gives the 800 x 600 pixels checked above.
    EXPECT_NEAR(roots[0]->transform()->localScale().x, c.scale, 1e-4);
    engine::Object::DestroyImmediate(roots[0]);
  }
}

}  // namespace
}  // namespace AppFramework

namespace AppFramework {
namespace {

// Layout groups place their children in a column or a row inside the padding, spaced, sizing
// them on the axes they control.
// A 200 x 300 group with its bottom-left at (0, 0), padding left 10, right 10, top 20 (inner
// 180 x 280), spacing 5, and three 50 x 30 children: where the first and the third land.
TEST_F(SceneTypesTest, LayoutGroupsPlaceTheirChildrenByControlExpandAndAlignment) {
  // In the first case the inner area spans y 0 to 280, so the top child starts at 280 - 30 = 250
  // and each next one is 35 lower, the third at 180. For the middle block, three children and two
  // gaps take 100 of 280, leaving 90 above: the first is at 280 - 90 - 30 = 160, and x is 10 +
  // (180 - 50) / 2 = 75.
  struct Case {
    const char* name;
    const char* type;
    // Added after the shared padding and spacing. An empty string keeps the group's defaults,
    // under which a column force-expands its height: the spare 180 is split in three, each slot is
    // 90 high, and the third child starts 2 * 95 below the first, at 60.
    const char* fields;
    // JSON for the components placed on each of the three children; empty for none. In the last
    // case each child prefers 20, so with 10 taken by gaps the remaining 110 is shared equally,
    // giving 20 + 110 / 3 = 170 / 3.
    const char* childComponents;
    engine::Rect first, third;  // screen rectangles (origin bottom-left)
  } cases[] = {
      {"a column from the top, widths controlled",
       "VerticalLayoutGroup",
       R"("childControlWidth": true, "childForceExpandHeight": false)",
       "",
       {10, 250, 180, 30},
       {10, 180, 180, 30}},
      {"a row from the left, heights controlled",
       "HorizontalLayoutGroup",
       R"("childControlHeight": true, "childForceExpandWidth": false)",
       "",
       {10, 0, 50, 280},
       {120, 0, 50, 280}},
      {"the block in the middle",
       "VerticalLayoutGroup",
       R"("childAlignment": "MiddleCenter", "childForceExpandHeight": false)",
       "",
       {75, 160, 50, 30},
       {75, 90, 50, 30}},
      {"force-expand widens the slots, each child at its top",
       "VerticalLayoutGroup",
       "",
       "",
       {10, 250, 50, 30},
       {10, 60, 50, 30}},
      {"force-expand with the children at the bottom right of their slots",
       "VerticalLayoutGroup",
       R"("childAlignment": "LowerRight")",
       "",
       {140, 190, 50, 30},
       {140, 0, 50, 30}},
      {"controlled and force-expanded children share the height",
       "VerticalLayoutGroup",
       R"("childControlHeight": true)",
       "",
       {10, 190, 50, 90},
       {10, 0, 50, 90}},
      {"controlled without force-expand: the preferred height, centred",
       "HorizontalLayoutGroup",
       R"("childControlHeight": true, "childForceExpandHeight": false, "childForceExpandWidth": false,
          "childAlignment": "MiddleLeft")",
       R"({"type": "LayoutElement", "fields": {"preferredHeight": 40}})",
       {10, 120, 50, 40},
       {120, 120, 50, 40}},
      {"a flexible width takes the room left",
       "HorizontalLayoutGroup",
       R"("childControlWidth": true, "childForceExpandWidth": false)",
       R"({"type": "LayoutElement", "fields": {"preferredWidth": 20, "flexibleWidth": 1}})",
       {10, 250, 170.0f / 3, 30},
       {10 + 2 * (170.0f / 3 + 5), 250, 170.0f / 3, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string child =
        std::string(
            R"({"name": "Item", "rectTransform": {"sizeDelta": [50, 30]}, "components": [)") +
        c.childComponents + "]}";
    // The comma is added only when the case has fields of its own, because JSON allows none before
    // the closing brace.
    const std::string fields = std::string(R"("padding": [10, 10, 20, 0], "spacing": 5)") +
                               (*c.fields ? std::string(", ") + c.fields : std::string());
    // The pivot in the corner puts the group's bottom-left at the origin. No canvas or scaler is
    // above it, so layout units and screen pixels are the same.
    const std::string text =
        std::string(
            R"({"objects": [{"name": "List", "rectTransform": {"pivot": [0, 0], "sizeDelta": [200, 300]},
      "components": [{"type": ")") +
        c.type + R"(", "fields": {)" + fields + R"(}}], "children": [)" + child + "," + child +
        "," + child + "]}]}";
    std::string error;
    auto data = engine::ReadSceneData(Bytes(text), "list.prefab", &error);
    ASSERT_TRUE(data) << error;
    std::vector<GameObject*> roots = engine::BuildSceneData(*data);
    // As the frame's LateUpdate does, once the children's own components are enabled too.
    roots[0]->GetComponent<engine::UI::HorizontalOrVerticalLayoutGroup>()->Apply();
    engine::Rect first, third;
    ASSERT_TRUE(engine::UI::ScreenRectOf(roots[0]->transform()->GetChild(0)->gameObject(), &first));
    // The third child is two steps from the first, so an error in spacing or slot size shows up
    // doubled here. The middle one is not measured.
    ASSERT_TRUE(engine::UI::ScreenRectOf(roots[0]->transform()->GetChild(2)->gameObject(), &third));
    for (auto [got, want] : {std::pair{first, c.first}, std::pair{third, c.third}}) {
      // The tolerance is needed for the shared width of 170 / 3, which float cannot hold exactly.
      EXPECT_NEAR(got.x, want.x, 1e-3);
      EXPECT_NEAR(got.y, want.y, 1e-3);
      EXPECT_NEAR(got.width, want.width, 1e-3);
      EXPECT_NEAR(got.height, want.height, 1e-3);
    }
    engine::Object::DestroyImmediate(roots[0]);
  }
}

}  // namespace
}  // namespace AppFramework
