// Bundles made by the packer: names, dependencies, late-bound atlases, refusals, determinism, and
// the packed bundles loaded back through both of ResourceManager's load paths.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "app/pack/pack.h"
#include "host/assets/resource_manager.h"
#include "host/services/util.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/ui/ui_image.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

using apphost::PackResult;

// Gives a valid image of the requested size with four bytes per pixel, all 90; a 4 by 4 image
// holds 64 bytes. The cast comes first so that the whole product is computed as size_t.
std::string Png(int w, int h) {
  engine::Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h * 4, 90);
  auto bytes = engine::EncodePNG(image);
  return std::string(bytes.begin(), bytes.end());
}

// The braces pick the iterator-range constructor, because string iterators do not convert to
// uint8_t; the result is one element per byte of the file.
std::vector<uint8_t> Bytes(const fs::path& p) {
  std::string s = ReadFile(p);
  return {s.begin(), s.end()};
}

class BundlePackTest : public HostFixture {
 protected:
  // Panel shows coin.png and gem.png from two other folders, which gives its bundle two
  // dependencies. The gem is also listed by an atlas marked as not packed. The tests rely on the
  // image sizes: the coin is 4 pixels wide and the gem 3.
  void SetUp() override {
    game = dir_.path() / "game";
    WriteFile(game / "Assets/Res/UI/Panel/Panel.prefab", R"({"objects": [{
      "id": 1, "name": "Panel", "rectTransform": {"sizeDelta": [200, 100]},
      "children": [
        {"name": "Icon", "rectTransform": {},
         "components": [{"type": "Image", "fields": {"sprite": "Assets/Res/Common/Icons/coin.png"}}]},
        {"name": "Gem", "rectTransform": {},
         "components": [{"type": "Image", "fields": {"sprite": "Assets/Res/Common/Late/gem.png"}}]},
        {"name": "Title", "rectTransform": {},
         "components": [{"type": "Text", "fields": {"text": "Shop"}}]}]}]})");
    WriteFile(game / "Assets/Res/Common/Icons/coin.png", Png(4, 4));
    WriteFile(game / "Assets/Res/Common/Late/gem.png", Png(3, 3));
    WriteFile(game / "Assets/Res/Atlas/late.spriteatlas",
              R"({"tag": "late", "packed": false, "sprites": ["Assets/Res/Common/Late/gem.png"]})");
    WriteFile(game / "Assets/Res/Text/hello.txt", "hello");
    WriteFile(game / "Assets/Res/Scenes/Arena.scene", R"({"objects": [{"name": "Arena"}]})");
  }

  // The string local only gives PackGame somewhere to write its message when the caller passes no
  // error pointer; the message is then dropped.
  PackResult PackIt(std::string* error = nullptr) {
    std::string local;
    return apphost::PackGame(game, dir_.path() / "out", error ? error : &local);
  }

  fs::path game;
};

TEST_F(BundlePackTest, OneBundlePerFolderWithTheManifestLast) {
  const PackResult r = PackIt();
  ASSERT_TRUE(r.ok);
  // A bundle is named after its folder below Assets, in lower case: Assets/Res/UI/Panel becomes
  // res/ui/panel.unity3d.bytes. The comparison is on a vector, so the order counts as well.
  EXPECT_EQ(r.bundles,
            (std::vector<std::string>{"res/atlas.unity3d.bytes", "res/common/icons.unity3d.bytes",
                                      "res/common/late.unity3d.bytes", "res/scenes.unity3d.bytes",
                                      "res/text.unity3d.bytes", "res/ui/panel.unity3d.bytes",
                                      "StreamingAssets.bytes"}));
  const fs::path content = r.linuxDir / "StreamingAssets";
  for (const auto& b : r.bundles) EXPECT_TRUE(fs::is_regular_file(content / b)) << b;
  EXPECT_NE(ReadFile(r.linuxDir / "StreamingAssets/config/config.json").find("main_version"),
            std::string::npos);

  auto manifestBundle =
      engine::AssetBundle::LoadFromMemory(Bytes(content / "StreamingAssets.bytes"));
  ASSERT_NE(manifestBundle, nullptr);
  auto manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(
      manifestBundle->LoadAsset("AssetBundleManifest"));
  ASSERT_NE(manifest, nullptr);
  // These are the folders of the two sprites the prefab names. The atlas bundle, checked next, has
  // no dependency although its atlas lists gem.png.
  EXPECT_EQ(manifest->GetDirectDependencies("res/ui/panel.unity3d.bytes"),
            (std::vector<std::string>{"res/common/icons.unity3d.bytes",
                                      "res/common/late.unity3d.bytes"}));
  EXPECT_TRUE(manifest->GetDirectDependencies("res/atlas.unity3d.bytes").empty());
  // Unloading waits until the last query on the manifest, which was loaded from this bundle.
  manifestBundle->Unload(true);

  auto scenes = engine::AssetBundle::LoadFromMemory(Bytes(content / "res/scenes.unity3d.bytes"));
  ASSERT_NE(scenes, nullptr);
  EXPECT_TRUE(scenes->isStreamedSceneAssetBundle());
  scenes->Unload(true);

  // Packing again is deterministic and incremental.
  const std::string before = ReadFile(content / "res/ui/panel.unity3d.bytes");
  // Removing the output forces the second pack to write the bundle anew; otherwise the comparison
  // could read the file left by the first one.
  fs::remove_all(dir_.path() / "out");
  ASSERT_TRUE(PackIt().ok);
  EXPECT_EQ(ReadFile(content / "res/ui/panel.unity3d.bytes"), before);
  EXPECT_TRUE(apphost::PackageIsCurrent(game, dir_.path() / "out"));
  WriteFile(game / "Assets/Res/Text/hello.txt", "changed");
  EXPECT_FALSE(apphost::PackageIsCurrent(game, dir_.path() / "out"));
}

TEST_F(BundlePackTest, ZipRouteCarriesTheBundlesInItsArchive) {
  WriteFile(game / "game.json", R"({"route": "zip"})");
  const PackResult r = PackIt();
  ASSERT_TRUE(r.ok);
  // The first part opens as a complete archive, so this project, which does not set zip_parts, is
  // shipped in a single part.
  const fs::path part = r.linuxDir / "StreamingAssets/data/res.zip.001";
  int code = 0;
  zip_t* za = zip_open(part.c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  // zip_name_locate returns the entry's index, or -1 when the name is absent, so index 0 is a hit
  // too.
  for (const auto& b : r.bundles) EXPECT_GE(zip_name_locate(za, b.c_str(), 0), 0) << b;
  zip_discard(za);
  EXPECT_FALSE(fs::exists(r.linuxDir / "StreamingAssets/res")) << "only the archive ships";
}

TEST_F(BundlePackTest, RefusedSourcesNameTheFile) {
  struct Case {
    const char* name;
    const char* file;
    const char* content;
    const char* message;
  };
  // Each case adds one file to the valid project from SetUp. HELLO.txt, for instance, is refused
  // because hello.txt already exists and both names are equal in lower case.
  const Case cases[] = {
      {"missing reference", "Assets/Res/UI/Bad/bad.prefab",
       R"({"objects": [{"name": "B", "components": [{"type": "Image", "fields": {"sprite": "Assets/Res/Nope/x.png"}}]}]})",
       "Assets/Res/UI/Bad/bad.prefab: refers to 'Assets/Res/Nope/x.png'"},
      {"unknown component", "Assets/Res/UI/Bad/bad.prefab",
       R"({"objects": [{"name": "B", "components": [{"type": "Nope"}]}]})",
       "unknown component type"},
      {"scenes mixed with assets", "Assets/Res/Scenes/readme.txt", "x", "holds scene files only"},
      {"atlas of a missing sprite", "Assets/Res/Atlas/bad.spriteatlas",
       R"({"tag": "bad", "sprites": ["nothing.png"]})", "is not an image of the project"},
      {"same name once lower-cased", "Assets/Res/Text/HELLO.txt", "x", "same asset name"},
      {"a call no one answers", "Assets/Res/UI/Bad/bad.prefab",
       R"({"objects": [{"id": 1, "name": "B", "components": [{"type": "GameEventListener",
           "fields": {"response": [{"target": {"ref": 1}, "method": "Explode"}]}}]}]})",
       "unknown method GameObject.Explode(void)"},
      {"a data asset of no declared type", "Assets/Res/UI/Bad/bad.asset", R"({"type": "Nope"})",
       "Assets/Res/UI/Bad/bad.asset: (file): unknown data asset type \"Nope\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(game / c.file, c.content);
    std::string error;
    EXPECT_FALSE(PackIt(&error).ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Without this the bad file would stay, and later cases could fail for the earlier reason.
    fs::remove(game / c.file);
  }
}

TEST_F(BundlePackTest, PackedBundlesLoadBackThroughBothPaths) {
  const PackResult r = PackIt();
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(StartHost());
  // Installed as the installer would: the packaged tree in the data folder.
  const std::string data = AppFramework::Util::DataPath();
  for (const auto& b : r.bundles) {
    // The path is joined by plain string concatenation, so data has to end with a separator.
    // Bundle names contain folders, which copy_file does not create.
    fs::create_directories(fs::path(data + b).parent_path());
    fs::copy_file(r.linuxDir / "StreamingAssets" / b, data + b);
  }
  // The manifest is assigned before the other loads, which need it to find dependencies. The
  // variables rm and got are globals because the next Run is a separate chunk.
  Run(R"(
    rm = ResourceManager.Instanse
    rm.assetBundleManifest = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]
    local sync = rm:LoadAsset('UI/Panel', {'panel'})
    local go = Object.Instantiate(sync[1])
    assert(go.transform:Find('Title') ~= nil)
    got = nil
    rm:LoadAsset('text', {'hello.txt'}, function(a) got = a[1].text end)
  )");
  // The callback load is given frames to finish before got is checked.
  Step(0.016, 3);
  // Unloading the panel also releases the two bundles it depends on, and the returned names start
  // with the panel itself.
  Run(R"(
    assert(got == 'hello', tostring(got))
    local r = rm:UnloadAssetBundleByName('ui/panel')
    assert(table.concat(r, ',') == 'ui/panel,res/common/icons,res/common/late', table.concat(r, ','))
  )");
  // The lookup comes after the unload on purpose: the instantiated object and its sprite must
  // outlive the bundles. Width 4 identifies coin.png.
  auto* icon = engine::GameObject::Find("panel(Clone)/Icon");
  ASSERT_NE(icon, nullptr);
  auto* image = icon->GetComponent<engine::UI::Image>();
  ASSERT_NE(image->sprite(), nullptr);
  EXPECT_EQ(image->sprite()->rect().width, 4);
}

TEST_F(BundlePackTest, DevelopmentModeBuildsBundlesFromTheSources) {
  // The editor profile of the fixture reads the project at project(); put the sources there.
  fs::create_directories(project());
  // The sources move before StartHost, so the host finds them when it starts, and no pack is run
  // in this test.
  fs::rename(game / "Assets", project() / "Assets");
  ASSERT_TRUE(StartHost());
  Run(R"(
    rm = ResourceManager.Instanse
    rm.assetBundleManifest = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]
    assert(rm.assetBundleManifest ~= nil)
    local deps = rm.assetBundleManifest:GetAllDependencies('res/ui/panel.unity3d.bytes')
    assert(#deps == 2)
    assert(rm:LoadAsset('ui/panel', {'panel'})[1] ~= nil)
    SceneManager.LoadScene('Arena', LoadSceneMode.Additive)
  )");
  EXPECT_EQ(engine::GameObject::Find("Arena"), nullptr)
      << "streamed scenes need their bundle loaded";
  // An empty asset list still loads the bundle, and that is all the scene needs: the same
  // LoadScene call that found nothing before now creates Arena.
  Run("rm:LoadAsset('scenes', {}) SceneManager.LoadScene('Arena', LoadSceneMode.Additive)");
  EXPECT_NE(engine::GameObject::Find("Arena"), nullptr);
}

}  // namespace
}  // namespace apphost_test
