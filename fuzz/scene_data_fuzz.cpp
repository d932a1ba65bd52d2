// The scene data reader over arbitrary JSON: a file is read and built, or refused with a message
// naming the file; the packer's asset walk agrees with the reader (but for fields naming a file
// of another type, which only the packer refuses); a read file builds the objects
// it counts, its persistent calls run, and a one-root file instantiates as a prefab. The same
// bytes are read as a data asset too, with the same promises.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/transform.h"

namespace {

using namespace engine;

// A behaviour with a field of every kind, so every branch of the reader and builder is reached.
class Probe : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Probe"; }
  bool b = false;
  int i = 0;
  float f = 0;
  std::string s;
  Vector2 v2;
  Vector3 v3;
  Vector4 v4;
  Color c;
  Rect r;
  ObjectHandle any, object, transform, text;
  std::shared_ptr<TextAsset> asset;
  std::shared_ptr<Object> anyAsset;
  std::vector<int> ints;
  std::vector<float> floats;
  std::vector<std::string> strings;
  std::vector<ObjectHandle> refs;
  std::vector<std::shared_ptr<TextAsset>> assets;
  PersistentCallList calls;
  int64_t poked = 0;

  static void DeclareFields(FieldDeclaration<Probe>& d) {
    d.Calls(
        "calls", CallArgKind::Int,
        [](const Probe& p) -> const PersistentCallList& { return p.calls; },
        [](Probe& p, PersistentCallList c) { p.calls = std::move(c); });
    d.Value("b", &Probe::b, [](Probe& p, bool v) { p.b = v; })
        .Value("i", &Probe::i, [](Probe& p, int v) { p.i = v; })
        .Value("f", &Probe::f, [](Probe& p, float v) { p.f = v; })
        .Value("s", &Probe::s, [](Probe& p, const std::string& v) { p.s = v; })
        .Value("v2", &Probe::v2, [](Probe& p, Vector2 v) { p.v2 = v; })
        .Value("v3", &Probe::v3, [](Probe& p, Vector3 v) { p.v3 = v; })
        .Value("v4", &Probe::v4, [](Probe& p, Vector4 v) { p.v4 = v; })
        .Value("c", &Probe::c, [](Probe& p, Color v) { p.c = v; })
        .Value("r", &Probe::r, [](Probe& p, Rect v) { p.r = v; })
        .Value("ints", &Probe::ints, [](Probe& p, std::vector<int> v) { p.ints = std::move(v); })
        .Value("floats", &Probe::floats,
               [](Probe& p, std::vector<float> v) { p.floats = std::move(v); })
        .Value("strings", &Probe::strings,
               [](Probe& p, std::vector<std::string> v) { p.strings = std::move(v); })
        .Reference(
            "any", "", [](const Probe& p) { return p.any; },
            [](Probe& p, ObjectHandle h) { p.any = h; })
        .Reference(
            "object", "GameObject", [](const Probe& p) { return p.object; },
            [](Probe& p, ObjectHandle h) { p.object = h; })
        .Reference(
            "transform", "Transform", [](const Probe& p) { return p.transform; },
            [](Probe& p, ObjectHandle h) { p.transform = h; })
        .Reference(
            "text", "Text", [](const Probe& p) { return p.text; },
            [](Probe& p, ObjectHandle h) { p.text = h; })
        .ReferenceList(
            "refs", "", [](const Probe& p) { return p.refs; },
            [](Probe& p, std::vector<ObjectHandle> h) { p.refs = std::move(h); })
        .Asset<TextAsset>(
            "asset", "TextAsset", [](const Probe& p) { return p.asset; },
            [](Probe& p, std::shared_ptr<TextAsset> a) { p.asset = std::move(a); })
        .Asset<Object>(
            "anyAsset", "", [](const Probe& p) { return p.anyAsset; },
            [](Probe& p, std::shared_ptr<Object> a) { p.anyAsset = std::move(a); })
        .AssetList<TextAsset>(
            "assets", "TextAsset", [](const Probe& p) { return p.assets; },
            [](Probe& p, std::vector<std::shared_ptr<TextAsset>> a) { p.assets = std::move(a); });
  }
};

// A data asset with a plain field of each kind a data asset may hold.
class FuzzData : public DataAsset {
 public:
  std::string_view TypeName() const override { return "FuzzData"; }
  int i = 0;
  std::string s;
  Color c;
  std::vector<float> floats;
  std::shared_ptr<TextAsset> asset;

  static void DeclareFields(FieldDeclaration<FuzzData>& d) {
    d.Value("i", &FuzzData::i, [](FuzzData& x, int v) { x.i = v; })
        .Value("s", &FuzzData::s, [](FuzzData& x, const std::string& v) { x.s = v; })
        .Value("c", &FuzzData::c, [](FuzzData& x, Color v) { x.c = v; })
        .Value("floats", &FuzzData::floats,
               [](FuzzData& x, std::vector<float> v) { x.floats = std::move(v); })
        .Asset<TextAsset>(
            "asset", "TextAsset", [](const FuzzData& x) { return x.asset; },
            [](FuzzData& x, std::shared_ptr<TextAsset> a) { x.asset = std::move(a); });
  }
};

Engine* gEngine = nullptr;
std::shared_ptr<TextAsset> gText;

// Paths starting with "t" are a text asset (the wrong type for some fields); others are absent.
AssetPtr Resolve(std::string_view path, std::string_view) {
  if (path.starts_with("t")) return gText;
  return nullptr;
}

size_t CountObjects(const Transform* t) {
  size_t n = 1;
  for (int i = 0; i < t->childCount(); ++i) n += CountObjects(t->GetChild(i));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  gEngine = new Engine();
  SerializedTypes::Declare<Probe>("Probe");
  DataAssetTypes::Declare<FuzzData>("FuzzData");
  // Methods the calls may name, of every argument kind, beside the engine's own.
  for (CallArgKind kind : {CallArgKind::Void, CallArgKind::Int, CallArgKind::Float,
                           CallArgKind::String, CallArgKind::Bool, CallArgKind::Object})
    InvokableMethods::Register("Probe", "Poke", kind, [](Object& target, const CallArgument&) {
      ++static_cast<Probe&>(target).poked;
    });
  gText = std::make_shared<TextAsset>("text", std::vector<uint8_t>{'x'});
  return 0;
}

namespace {

// The one refusal the packer's walk adds to the reader's: a field naming a project file that
// cannot be of its type (a loaded file leaves such a field empty instead).
bool WrongFileType(const std::string& error) {
  return error.find(": asset 'Assets/Res/") != std::string::npos &&
         error.find(", not a ") != std::string::npos;
}

void CheckDataAsset(std::span<const uint8_t> bytes) {
  const std::string file = "Assets/Res/fuzz.asset";
  std::string error, collectError;
  auto asset = ReadDataAsset(bytes, "fuzz", file, &error, Resolve);
  std::vector<std::string> paths;
  const bool collected = CollectDataAssetPaths(bytes, file, paths, &collectError);
  if (!asset) {
    if (error.rfind(file + ": ", 0) != 0)
      fuzz::Fail("a data asset refusal that does not name the file");
    return;
  }
  if (!error.empty()) fuzz::Fail("a read data asset with an error");
  if (!collected && !WrongFileType(collectError))
    fuzz::Fail("the asset walk refuses a data asset the reader reads: " + collectError);
  if (asset->name() != "fuzz" || !AssetIsA(*asset, "DataAsset"))
    fuzz::Fail("a data asset misnamed");
}

void RunCalls(const Transform* t) {
  for (Probe* p : t->gameObject()->GetComponents<Probe>())
    InvokePersistentCalls(p->calls, CallArgument::Int(7));
  for (int i = 0; i < t->childCount(); ++i) RunCalls(t->GetChild(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckDataAsset(bytes);
  const std::string file = "Assets/Res/fuzz.prefab";
  std::string error;
  std::shared_ptr<const SceneData> scene = ReadSceneData(bytes, file, &error, Resolve);
  std::vector<std::string> paths;
  std::string collectError;
  const bool collected = CollectSceneAssetPaths(bytes, file, paths, &collectError);
  if (!scene) {
    if (error.rfind(file + ": ", 0) != 0) fuzz::Fail("a refusal that does not name the file");
    return 0;
  }
  if (!error.empty()) fuzz::Fail("a read file with an error");
  if (!collected && !WrongFileType(collectError))
    fuzz::Fail("the asset walk refuses a file the reader reads: " + collectError);

  const std::vector<GameObject*> roots = BuildSceneData(*scene);
  if (roots.size() != scene->roots.size()) fuzz::Fail("a root was not built");
  size_t built = 0;
  for (GameObject* go : roots) built += CountObjects(go->transform());
  if (built != scene->objectCount) fuzz::Fail("built objects differ from the objects read");
  // Calls may deactivate objects (SetActive) or poke probes; twice, as events fire again.
  for (int round = 0; round < 2; ++round)
    for (GameObject* go : roots)
      if (Object::Resolve(go->handle())) RunCalls(go->transform());
  for (GameObject* go : roots) Object::DestroyImmediate(go);

  if (scene->roots.size() == 1) {
    Prefab prefab("fuzz", scene);
    GameObject* copy = Instantiate(prefab);
    if (!copy || copy->name() != "fuzz(Clone)") fuzz::Fail("a prefab does not instantiate");
    Object::DestroyImmediate(copy);
  }
  return 0;
}
