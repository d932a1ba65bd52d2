// AtlasManager as scripts see it: late-bound sprites ask through it, the Lua callback's answer
// binds them, and the callback reference is disposed of exactly when replaced or removed.
#include "host/assets/atlas_manager.h"

#include <gtest/gtest.h>

#include "host/services/util.h"
#include "platform/engine/graphics/sprite.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

// Fixture that starts the host, installs an atlas bundle, an icon bundle, a panel bundle and their
// manifest, then leaves the Lua globals rm and am for the tests' later Run chunks.
class AtlasManagerTest : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    const std::string data = AppFramework::Util::DataPath();
    // Goes through BundleBytes directly because WriteBundle cannot pass extra files, and the atlas
    // needs its coin.png stored beside it. The atlas lists coin but not gem.
    WriteBytes(data + "res/atlas/ui.unity3d.bytes",
               BundleBytes(
                   "res/atlas/ui.unity3d.bytes",
                   {{"ui.spriteatlas", "SpriteAtlas",
                     R"({"tag": "ui", "sprites": [{"name": "coin", "file": "pixels/coin.png"}]})"}},
                   false, {{"pixels/coin.png", Png(6, 4)}}));
    // The last field is the atlas tag "ui". With a tag set, BundleBytes leaves the default
    // "assets/coin.png" entry name empty, and the content is empty too, so these sprites carry no
    // pixels of their own.
    WriteBundle(data, "res/ui/icons.unity3d.bytes",
                {{"coin.png", "Texture2D", "", "Assets/Res/UI/Icons/coin.png", "ui"},
                 {"gem.png", "Texture2D", "", "Assets/Res/UI/Icons/gem.png", "ui"}});
    WriteBundle(data, "res/ui/panel.unity3d.bytes",
                {{"panel.prefab", "GameObject",
                  R"({"objects": [{"name": "Panel", "rectTransform": {}, "components": [
                       {"type": "Image", "fields": {"sprite": "Assets/Res/UI/Icons/coin.png"}}]}]})"}});
    // The panel pulls in the icons as a dependency, but nothing lists the atlas bundle, so loading
    // it is left to the script's callback.
    WriteManifest(data, {{"res/atlas/ui.unity3d.bytes", {}},
                         {"res/ui/icons.unity3d.bytes", {}},
                         {"res/ui/panel.unity3d.bytes", {"res/ui/icons.unity3d.bytes"}}});
    // Must follow WriteManifest, since it loads the StreamingAssets.bytes bundle written there. rm
    // and am are deliberately not local.
    Run(R"(
      rm = ResourceManager.Instanse
      am = AtlasManager.Instanse
      rm.assetBundleManifest = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]
    )");
  }
};

TEST_F(AtlasManagerTest, ScriptAnswersTheRequestAndTheSpriteBinds) {
  // The joined list is compared with 'ui', so a second request for the same tag would give 'ui,ui'
  // and fail.
  Run(R"(
    asked = {}
    am.atlasRequested_CallBack = function(tag)
      asked[#asked + 1] = tag
      return rm:LoadAsset('atlas/ui', {'ui'})[1]
    end
    local panel = rm:LoadAsset('ui/panel', {'panel'})[1]
    local go = Object.Instantiate(panel)
    assert(go.name == 'panel(Clone)', go.name)
    assert(table.concat(asked, ',') == 'ui', 'asked once for the tag')
    local coin = rm:LoadAsset('ui/icons', {'coin'})
  )");
  ASSERT_NE(engine::AssetBundle::FindLoaded("res/atlas/ui.unity3d.bytes"), nullptr);
  auto coin = std::dynamic_pointer_cast<engine::Sprite>(
      engine::AssetBundle::LoadByAssetPath("Assets/Res/UI/Icons/coin.png", "Sprite"));
  ASSERT_NE(coin, nullptr);
  ASSERT_NE(coin->boundTexture(), nullptr);
  // Width 6 comes from Png(6, 4) in the atlas bundle, which shows that the texture was bound from
  // the atlas.
  EXPECT_EQ(coin->boundTexture()->width(), 6);
}

// The first Instantiate makes the request while no callback is set. The second runs with one in
// place, and the zero count shows that the lost request is not repeated.
TEST_F(AtlasManagerTest, RequestBeforeTheCallbackIsSetIsDroppedAndNotRetried) {
  Run(R"(
    local gem = rm:LoadAsset('ui/icons', {'gem'})
    local s = rm:LoadAsset('ui/panel', {'panel'})[1]
    Object.Instantiate(s)
    calls = 0
    am.atlasRequested_CallBack = function(tag) calls = calls + 1 return nil end
    Object.Instantiate(s)
    assert(calls == 0, 'the sprite asked already and is not asked for again')
  )");
  auto coin = std::dynamic_pointer_cast<engine::Sprite>(
      engine::AssetBundle::LoadByAssetPath("Assets/Res/UI/Icons/coin.png", "Sprite"));
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->boundTexture(), nullptr);
}

TEST_F(AtlasManagerTest, NilOrAWrongValueLeavesTheSpriteBlank) {
  Run(R"(
    am.atlasRequested_CallBack = function(tag) return nil end
    local s = rm:LoadAsset('ui/icons', {'coin'})
  )");
  auto coin = std::dynamic_pointer_cast<engine::Sprite>(
      engine::AssetBundle::LoadByAssetPath("Assets/Res/UI/Icons/coin.png", "Sprite"));
  EXPECT_FALSE(coin->Resolve());
  Run(R"(
    am.atlasRequested_CallBack = function(tag) return 'not an atlas' end
  )");
  // Uses gem rather than coin because coin has already spent its request on the nil answer and
  // would not reach the new callback.
  auto gem = std::dynamic_pointer_cast<engine::Sprite>(
      engine::AssetBundle::LoadByAssetPath("Assets/Res/UI/Icons/gem.png", "Sprite"));
  EXPECT_FALSE(gem->Resolve());
  EXPECT_TRUE(
      log_.Contains(engine::LogLevel::Error, "returned something that is not a SpriteAtlas"));
}

TEST_F(AtlasManagerTest, ReplacingOrRemovingTheCallbackDisposesOfTheOldOneOnce) {
  // Each callback closure is the sole holder of a proxy whose __gc bumps the counter, so the count
  // rises only once the closure itself becomes unreachable: 0 while set, 1 after replacement, 2
  // after removal.
  Run(R"(
    collected = 0
    local function make()
      local p = newproxy(true)
      getmetatable(p).__gc = function() collected = collected + 1 end
      return function() return p end
    end
    am.atlasRequested_CallBack = make()
    collectgarbage() collectgarbage()
    assert(collected == 0, 'held while set')
    am.atlasRequested_CallBack = make()
    collectgarbage() collectgarbage()
    assert(collected == 1, 'the replaced callback is released')
    am:removeAtlasRequested_CallBack()
    collectgarbage() collectgarbage()
    assert(collected == 2, 'the removed callback is released')
    assert(am.atlasRequested_CallBack == nil)
  )");
  // Setting, replacing and removing the Lua callback leaves a single engine-side subscriber;
  // subscriptions neither pile up per callback nor end with its removal.
  EXPECT_EQ(engine::SpriteAtlasManager::subscriberCount(), 1u);
}

}  // namespace
}  // namespace apphost_test
