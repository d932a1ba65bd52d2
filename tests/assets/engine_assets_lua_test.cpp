// The engine's asset types as scripts see them: bundles and their operations, Resources of every
// kind, prefabs instantiated from Lua, scenes with their events.
#include <gtest/gtest.h>

#include "host/services/util.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

// Drives the engine's asset API from Lua chunks, with C++ supplying the files, stepping frames and
// reading the log. Asynchronous operations are kept in Lua globals, since locals end with their
// chunk: one chunk starts an operation, Step lets frames pass, and a later chunk checks the
// result. SetUp writes one bundle file and puts its location in the global `path`; the tests for
// Resources, materials and scenes write their own files under the project or the test directory.
class EngineAssetsLuaTest : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    bundle = (dir_.path() / "ui.bytes").string();
    WriteBytes(bundle, BundleBytes("res/ui/shop.unity3d.bytes",
                                   {{"shop.prefab", "GameObject",
                                     R"({"objects": [{"name": "Shop", "rectTransform": {},
                                         "children": [{"name": "Title", "rectTransform": {},
                                           "components": [{"type": "Text", "fields": {"text": "Hi"}}]}]}]})"},
                                    {"coin.png", "Texture2D", Png(4, 4)},
                                    {"note.txt", "TextAsset", "note"}}));
    Run("path = '" + bundle + "'");
  }
  std::string bundle;
};

TEST_F(EngineAssetsLuaTest, BundlesLoadThroughEveryRouteAndOnlyOnce) {
  // Names match without their extension, and the type argument filters: 'note' as a Texture2D is
  // nil. coin.png is one name but loads as a Sprite and as a Texture2D, and LoadAllAssets gives 4
  // objects for 3 names. The clone is named after the bundle entry 'shop', not after the object
  // "Shop" in its JSON. The bundle is unloaded before the load from memory starts, as a second
  // copy would be refused.
  Run(R"(
    local b = AssetBundle.LoadFromFile(path)
    assert(b and b.name == 'res/ui/shop.unity3d.bytes')
    assert(AssetBundle.LoadFromFile(path) == nil, 'a second copy of a loaded bundle is refused')
    local names = b:GetAllAssetNames()
    assert(#names == 3 and names[1] == 'shop.prefab')
    assert(not b.isStreamedSceneAssetBundle)
    assert(b:LoadAsset('coin', Sprite).rect.width == 4)
    assert(b:LoadAsset('coin', Texture2D).width == 4)
    assert(b:LoadAsset('coin').width == 4, 'an image loads as its texture')
    assert(b:LoadAsset('note', TextAsset).text == 'note')
    assert(b:LoadAsset('note', Texture2D) == nil)
    assert(#b:LoadAllAssets() == 4 and #b:LoadAllAssets(TextAsset) == 1)
    local prefab = b:LoadAsset('shop', GameObject)
    local go = Object.Instantiate(prefab, {x = 1, y = 2, z = 3}, {x = 0, y = 0, z = 0, w = 1})
    assert(go.name == 'shop(Clone)' and go.transform.position.y == 2)
    assert(go.transform:Find('Title') ~= nil)
    req = b:LoadAssetAsync('note')
    all = b:LoadAllAssetsAsync(Texture2D)
    assert(not req.isDone)
    b:Unload(false)
    assert(prefab.name == 'shop', 'objects outlive a bundle unloaded without them')
    local bytes = io.open(path, 'rb'):read('*a')
    op = AssetBundle.LoadFromMemoryAsync(bytes)
    assert(not op.isDone and op.progress == 0)
  )");
  Step(0.016);
  // Unload(true) lets the bundle be loaded again, this time from memory. b2 then stays loaded, and
  // the load from file has to fail although b2 did not come from that file: the bundle counts, not
  // the path.
  Run(R"(
    assert(op.isDone and op.progress == 1)
    local b = op.assetBundle
    assert(b.name == 'res/ui/shop.unity3d.bytes')
    b:Unload(true)
    local b2 = AssetBundle.LoadFromMemory(io.open(path, 'rb'):read('*a'))
    assert(b2 ~= nil)
    fop = AssetBundle.LoadFromFileAsync(path)
  )");
  Step(0.016);
  // A refused asynchronous load still completes; the refusal shows as a nil bundle and an error in
  // the log.
  Run("assert(fop.isDone and fop.assetBundle == nil, 'already loaded')");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "already loaded"));
}

TEST_F(EngineAssetsLuaTest, ResourcesLoadEveryKindAndFreeWhatNobodyHolds) {
  WriteFile(project() / "Assets/Resources/ui/coin.png", Png(2, 2));
  WriteFile(project() / "Assets/Resources/ui/info.txt", "info");
  WriteFile(project() / "Assets/Resources/ui/panel.prefab", R"({"objects": [{"name": "P"}]})");
  // The image file backs one texture, which the sprite and the direct loads share. LoadAll counts
  // the three files once each, and the clone is called panel after the file, although the JSON
  // names its object P.
  Run(R"(
    local texture = Resources.Load('ui/coin')
    local sprite = Resources.Load('ui/coin', Sprite)
    assert(sprite.rect.width == 2 and texture.width == 2)
    assert(sprite.texture == texture, 'one texture per file')
    assert(Resources.Load('ui/coin', Texture2D) == sprite.texture, 'one texture per file')
    assert(Resources.Load('ui/coin', Sprite) == sprite)
    assert(Resources.Load('ui/info').text == 'info')
    local p = Resources.Load('ui/panel', GameObject)
    assert(Object.Instantiate(p).name == 'panel(Clone)')
    assert(#Resources.LoadAll('ui') == 3)
    assert(#Resources.LoadAll('ui', TextAsset) == 1)
    r = Resources.LoadAsync('ui/info')
    u = Resources.UnloadUnusedAssets()
    assert(not u.isDone)
  )");
  Step(0.016);
  Run("assert(u.isDone and r.isDone and r.asset.text == 'info')");
}

// A material file (".mat": a shader by name and a colour) is an asset like any: a prefab of a
// bundle names one of its bundle by path, and the built-in resources serve one by name.
TEST_F(EngineAssetsLuaTest, MaterialFilesLoadFromBundlesAndResources) {
  // red.mat below names this shader by the "name" given here, not by the path of the file.
  WriteFile(project() / "Assets/Resources/Shaders/static_color.shader",
            R"({"name": "Sprites/Sprite-StaticColor", "kind": "StaticColor"})");
  // With no shader given the material gets Sprites/Default, and three colour numbers leave alpha
  // at 1.
  WriteFile(project() / "Assets/Resources/mats/blue.mat", R"({"color": [0, 0, 1]})");
  WriteFile(project() / "Assets/Resources/mats/bad.mat", R"({"shader": "Sprites/Nope"})");
  const std::string bytes = [] {
    // The fourth value is the asset's project path. The prefab refers to its material by the path
    // of red.mat, so the two strings must agree for sharedMaterial to be found.
    auto b = BundleBytes(
        "res/hero.unity3d.bytes",
        {{"hero.prefab", "GameObject",
          R"({"objects": [{"name": "Hero", "components": [{"type": "SpriteRenderer",
              "fields": {"sharedMaterial": "Assets/Res/Hero/red.mat"}}]}]})",
          "Assets/Res/Hero/hero.prefab"},
         {"red.mat", "Material", R"({"shader": "Sprites/Sprite-StaticColor", "color": "#ff0000"})",
          "Assets/Res/Hero/red.mat"}});
    return std::string(b.begin(), b.end());
  }();
  WriteBytes(dir_.path() / "hero.bytes", {bytes.begin(), bytes.end()});
  Run("heroPath = '" + (dir_.path() / "hero.bytes").string() + "'");
  Run(R"(
    local b = AssetBundle.LoadFromFile(heroPath)
    local red = b:LoadAsset('red', Material)
    assert(red and red.shader.name == 'Sprites/Sprite-StaticColor' and red.color.r == 1 and red.color.b == 0)
    local hero = Object.Instantiate(b:LoadAsset('hero', GameObject))
    assert(hero:GetComponent(SpriteRenderer).sharedMaterial == red, 'the prefab names the bundle material')
    local blue = Resources.Load('mats/blue', Material)
    assert(blue and blue.shader.name == 'Sprites/Default' and blue.color.b == 1 and blue.color.a == 1)
    assert(Resources.Load('mats/bad', Material) == nil)
  )");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "no shader is named \"Sprites/Nope\""));
}

TEST_F(EngineAssetsLuaTest, ScenesLoadByNameWithTheirEvents) {
  WriteFile(project() / "Assets/Scenes/Level.scene", R"({"objects": [{"name": "LevelRoot"}]})");
  // Modes reach the handlers as numbers: the additive load ends its event text in 1, the later
  // load without a mode argument in 0. LoadScene has its objects in place when it returns, whereas
  // the asynchronous load stays unfinished while allowSceneActivation is false.
  Run(R"(
    events = {}
    local function loaded(scene, mode) events[#events + 1] = 'loaded ' .. scene.name .. ' ' .. mode end
    local function unloaded(scene) events[#events + 1] = 'unloaded ' .. scene.name end
    SceneManager.sceneLoaded = SceneManager.sceneLoaded + loaded
    SceneManager.sceneUnloaded = SceneManager.sceneUnloaded + unloaded
    SceneManager.LoadScene('Level', LoadSceneMode.Additive)
    assert(GameObject.Find('LevelRoot') ~= nil)
    assert(ResourceManager.Instanse ~= nil)
    op = SceneManager.LoadSceneAsync('Level')
    op.allowSceneActivation = false
  )");
  // Two frames pass to show that the load waits near 0.9 and does not finish by itself.
  Step(0.016, 2);
  Run(R"(
    assert(not op.isDone and op.progress > 0.89)
    op.allowSceneActivation = true
  )");
  Step(0.016);
  Run(R"(
    assert(op.isDone)
    local active = SceneManager.GetActiveScene()
    assert(active.name == 'Level' and active.isLoaded and active.rootCount == 1)
    assert(ResourceManager.Instanse ~= nil, 'the managers survive a single-mode load')
    assert(events[1] == 'loaded Level 1', events[1])
    assert(events[#events] == 'loaded Level 0', events[#events])
    u = SceneManager.UnloadSceneAsync(active)
  )");
  Step(0.016);
  Run("assert(u.isDone and events[#events] == 'unloaded Level', events[#events])");
}

}  // namespace
}  // namespace apphost_test
