// Development mode's word on bundle mistakes: who asked for a bundle that is not there and which
// bundles are close, an asset a bundle does not hold, a release that destroys assets still drawn.
// The results and the specified error lines are those of release mode, where nothing is added.
#include <gtest/gtest.h>

#include "host/assets/resource_manager.h"
#include "host/luahost/lua_manager.h"
#include "host/services/util.h"
#include "platform/engine/base/log.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

// Runs mistaken bundle requests from Lua with development warnings off and then on, and compares
// the captured log with exact texts. The fixture writes three bundles and a manifest under the
// data path and hands the manifest to the manager through a script, which leaves `rm` as a global
// for later chunks. Icons is a dependency of both bag and shop, which decides when a release
// really destroys it. The warning switch is static and outlives the fixture, so TearDown turns it
// off.
class BundleWarningsTest : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    AppFramework::LuaManager::Instanse()->InitStart();  // the value types (Rect, Vector2)
    const std::string data = AppFramework::Util::DataPath();
    WriteBundle(data, "res/ui/bag.unity3d.bytes",
                {{"bag.txt", "TextAsset", "the bag"}, {"note.txt", "TextAsset", "a note"}});
    WriteBundle(data, "res/ui/shop.unity3d.bytes", {{"shop.txt", "TextAsset", "the shop"}});
    WriteBundle(data, "res/common/icons.unity3d.bytes", {{"coin.png", "Texture2D", Png(2, 2)}});
    WriteManifest(data, {{"res/ui/bag.unity3d.bytes", {"res/common/icons.unity3d.bytes"}},
                         {"res/ui/shop.unity3d.bytes", {"res/common/icons.unity3d.bytes"}},
                         {"res/common/icons.unity3d.bytes", {}}});
    Run(R"(
      rm = ResourceManager.Instanse
      rm.assetBundleManifest = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]
    )");
  }
  void TearDown() override {
    engine::Log::SetDevelopmentWarnings(false);
    HostFixture::TearDown();
  }
  // Keeps the log order, so a test can compare a whole level at once: an extra line fails as
  // surely as a missing one.
  std::vector<std::string> Lines(engine::LogLevel level) {
    std::vector<std::string> out;
    for (const auto& e : log_.sink().Entries())
      if (e.level == level) out.push_back(e.message);
    return out;
  }
};

TEST_F(BundleWarningsTest, MistakesWarnWithTheCallerAndCloseNamesResultsUnchanged) {
  // A request's path is lowercased and completed before lookup: 'UI/Bga' is reported as
  // res/ui/bga.unity3d.bytes. The bare name 'bga' gets just the suffix, and its hint is a bare
  // file name too.
  struct Case {
    const char* what;
    const char* code;   // line 1 makes the request; sets `ok` when the result is the specified one
    const char* error;  // the specified error line, in both modes; "" for none
    const char* warning;  // development mode's warning
  } cases[] = {
      {"a misspelt bundle, synchronous", "ok = rm:LoadAsset('UI/Bga', {'bag.txt'}) == nil",
       "res/ui/bga.unity3d.bytes->资源不存在",
       "ResourceManager: no bundle res/ui/bga.unity3d.bytes (asked at [string \"test\"]:1); "
       "closest in the manifest: res/ui/bag.unity3d.bytes"},
      {"a misspelt bundle, asynchronous",
       "rm:LoadAsset('UI/Shpo', {'shop.txt'}, function(a) ok = #a == 0 end)",
       "res/ui/shpo.unity3d.bytes->资源不存在",
       "ResourceManager: no bundle res/ui/shpo.unity3d.bytes (asked at [string \"test\"]:1); "
       "closest in the manifest: res/ui/shop.unity3d.bytes"},
      {"a bundle file name that is no bundle's", "ok = #rm:UnloadAssetBundleByName('bga') == 0",
       "GetRealAssetPath Error:>>bga.unity3d.bytes",
       "ResourceManager: no bundle file is named bga.unity3d.bytes (asked at [string \"test\"]:1); "
       "closest in the manifest: bag.unity3d.bytes"},
      {"an asset the bundle does not hold, synchronous",
       "local r = rm:LoadAsset('UI/Bag', {'bga.txt', 'note.txt'}) ok = r[1] == nil and r[2].text "
       "== 'a note'",
       "",
       "ResourceManager: bundle res/ui/bag.unity3d.bytes has no asset 'bga.txt' (asked at "
       "[string \"test\"]:1); closest: bag.txt"},
      {"an asset the bundle does not hold, asynchronous",
       "rm:LoadAsset('UI/Shop', {'nothing'}, function(a) ok = a[1] == nil end)", "",
       "ResourceManager: bundle res/ui/shop.unity3d.bytes has no asset 'nothing' (asked at "
       "[string \"test\"]:1); it holds: shop.txt"},
  };
  for (const bool development : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (development ? ", development" : ", release"));
      engine::Log::SetDevelopmentWarnings(development);
      log_.sink().Clear();
      Run(std::string("ok = false ") + c.code);
      Step(0.02, 3);
      Run("assert(ok, 'the result changed')");
      // Unloading everything drops the manifest too, so it is loaded again for the next case. The
      // log is read after this, so the cleanup must not add lines of its own.
      Run("rm:UnloadAllLoadedAssetBundles(true) rm.assetBundleManifest = "
          "rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]");
      const auto errors = Lines(engine::LogLevel::Error);
      if (*c.error) {
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
      }
      const auto warnings = Lines(engine::LogLevel::Warning);
      if (development)
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
      else
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
  }
}

TEST_F(BundleWarningsTest, ReleasingABundleWhoseAssetsAreDrawnNamesTheirUsers) {
  engine::Log::SetDevelopmentWarnings(true);
  Run(R"(
    local tex = rm:LoadAsset('UI/Bag', {'bag.txt'}) and rm:LoadAsset('Common/Icons', {'coin.png'})[1]
    local canvas = GameObject.New('Canvas')
    local icon = GameObject.New('Coin')
    icon.transform:SetParent(canvas.transform)
    icon:AddComponent(Image).sprite = Sprite.Create(tex, Rect.New(0, 0, 2, 2), Vector2.New(0, 0))
    -- Still held by the bag: nothing is destroyed, nothing said.
    assert(#rm:UnloadAssetBundleByName('Common/Icons', true) == 0)
    released = rm:UnloadAssetBundleByName('UI/Bag', true)
  )");
  Run("assert(table.concat(released, ',') == 'ui/bag,res/common/icons', table.concat(released, "
      "','))");
  EXPECT_EQ(Lines(engine::LogLevel::Warning),
            std::vector<std::string>{
                "ResourceManager: releasing res/common/icons (asked at [string \"test\"]:9) "
                "destroys its assets still in use by Canvas/Coin (Image.sprite)"});
  // Without the thorough flag the assets live on: nothing to say.
  log_.sink().Clear();
  // Icons was released above, so this load reads it anew with one reference, and the release takes
  // it to 0 while the Badge sprite still uses the texture.
  Run(R"(
    local tex = rm:LoadAsset('Common/Icons', {'coin.png'})[1]
    GameObject.New('Badge'):AddComponent(Image).sprite = Sprite.Create(tex, Rect.New(0, 0, 2, 2), Vector2.New(0, 0))
    rm:UnloadAssetBundleByName('Common/Icons', false)
  )");
  EXPECT_TRUE(Lines(engine::LogLevel::Warning).empty());
}

}  // namespace
}  // namespace apphost_test
