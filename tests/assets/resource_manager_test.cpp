// ResourceManager as scripts see it: reference counts, call order, same-call completion of
// missing bundles, released names, cycles, and the failed loads of broken bundle files.
#include "host/assets/resource_manager.h"

#include <gtest/gtest.h>

#include "host/services/util.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

using AppFramework::ResourceManager;

// Checks the manager's reference counting, mostly through Lua calls, with C++ reading the records
// afterwards. SetUp writes bundles in a chain, bag needing icons and icons needing fonts, and
// installs the manifest, itself loaded as a bundle by the manager. A load adds one reference to
// the bundle and to those it depends on, even before an asynchronous read arrives; a release takes
// one from each and returns the names of those that reached zero. Tests that rewrite the manifest
// file unload everything first, so that the new file is read.
class ResourceManagerTest : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    data = AppFramework::Util::DataPath();
    WriteBundle(data, "res/ui/bag.unity3d.bytes",
                {{"bag.txt", "TextAsset", "the bag"}, {"note.txt", "TextAsset", "a note"}});
    WriteBundle(data, "res/common/icons.unity3d.bytes", {{"coin.png", "Texture2D", Png(2, 2)}});
    WriteBundle(data, "res/common/fonts.unity3d.bytes", {{"main.txt", "TextAsset", "font"}});
    WriteManifest(data, {{"res/ui/bag.unity3d.bytes", {"res/common/icons.unity3d.bytes"}},
                         {"res/common/icons.unity3d.bytes", {"res/common/fonts.unity3d.bytes"}},
                         {"res/common/fonts.unity3d.bytes", {}}});
    // rm and names stay global for later chunks. names sorts its argument in place, so it suits
    // checks where order does not matter; checks of release order join the list with table.concat
    // directly.
    Run(R"(
      rm = ResourceManager.Instanse
      local m = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})
      rm.assetBundleManifest = m[1]
      function names(t) table.sort(t) return table.concat(t, ',') end
    )");
  }
  ResourceManager* rm() { return ResourceManager::Instanse(); }
  // Gives 0 both for a missing record and for a record with no references, so tests that need the
  // record gone check Record for nullptr.
  int refs(const std::string& name) {
    auto* r = rm()->Record(name);
    return r ? r->reference : 0;
  }
  std::string data;
};

TEST_F(ResourceManagerTest, ManifestComesFromTheDataRootUnderItsOwnName) {
  // The manifest's key is the name it was asked for, without the res/ prefix and .unity3d.bytes
  // suffix that 'ui/bag' gets.
  ASSERT_NE(rm()->Record("StreamingAssets.bytes"), nullptr);
  Run(R"(
    local m = rm.assetBundleManifest
    assert(names(m:GetAllDependencies('res/ui/bag.unity3d.bytes')) ==
           'res/common/fonts.unity3d.bytes,res/common/icons.unity3d.bytes')
    assert(#m:GetDirectDependencies('res/ui/bag.unity3d.bytes') == 1)
    assert(#m:GetAllAssetBundles() == 3)
  )");
}

TEST_F(ResourceManagerTest, LoadingTwiceAndReleasingOnceKeepsTheBundleAndItsDependencies) {
  // Bundle paths and asset names match regardless of case, and note.txt is found as 'note' too.
  // The asset that is not there leaves nil in its own place, a[2]. Counts for all three bundles go
  // to 1, to 2, and back to 1 with the release.
  Run(R"(
    local a = rm:LoadAsset('UI/Bag', {'Note.txt', 'missing'})
    assert(a[1].text == 'a note' and a[2] == nil)
    rm:LoadAsset('ui/bag', {'note'})
    local first = rm:UnloadAssetBundleByName('ui/bag')
    assert(#first == 0, 'still used once')
  )");
  EXPECT_EQ(refs("res/ui/bag.unity3d.bytes"), 1);
  EXPECT_EQ(refs("res/common/icons.unity3d.bytes"), 1);
  EXPECT_EQ(refs("res/common/fonts.unity3d.bytes"), 1);
  // The list starts with the name the caller gave, without res/, followed by the dependencies
  // under their manifest paths without the suffix, nearest first.
  Run(R"(
    released = rm:UnloadAssetBundleByName('ui/bag')
    assert(table.concat(released, ',') == 'ui/bag,res/common/icons,res/common/fonts',
           table.concat(released, ','))
  )");
  EXPECT_EQ(rm()->Record("res/ui/bag.unity3d.bytes"), nullptr);
  EXPECT_EQ(rm()->Record("res/common/icons.unity3d.bytes"), nullptr);
}

TEST_F(ResourceManagerTest, SharedDependencyStaysWhileAnotherUserRemains) {
  WriteBundle(data, "res/ui/shop.unity3d.bytes", {{"shop.txt", "TextAsset", "shop"}});
  WriteManifest(data, {{"res/ui/bag.unity3d.bytes", {"res/common/icons.unity3d.bytes"}},
                       {"res/ui/shop.unity3d.bytes", {"res/common/icons.unity3d.bytes"}},
                       {"res/common/icons.unity3d.bytes", {}}});
  // The unload also drops the manifest bundle from SetUp, so the next line reads the rewritten
  // file. Icons goes to 2 with both loads, to 1 when bag leaves and to 0 with shop, hence its
  // place in the second list. Fonts does not appear, as the new manifest gives icons no
  // dependencies.
  Run(R"(
    rm:UnloadAllLoadedAssetBundles()
    rm.assetBundleManifest = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]
    rm:LoadAsset('ui/bag', {})
    rm:LoadAsset('ui/shop', {})
    assert(table.concat(rm:UnloadAssetBundleByName('ui/bag'), ',') == 'ui/bag')
    assert(table.concat(rm:UnloadAssetBundleByName('ui/shop'), ',') == 'ui/shop,res/common/icons')
  )");
}

TEST_F(ResourceManagerTest, TwoAsyncRequestsBeforeArrivalAreServedInCallOrder) {
  Run(R"(
    order = {}
    rm:LoadAsset('ui/bag', {'note.txt'}, function(a) order[#order + 1] = 'first:' .. a[1].text end)
    rm:LoadAsset('ui/bag', {'bag.txt'}, function(a) order[#order + 1] = 'second:' .. a[1].text end)
    assert(#order == 0, 'the bundle arrives in a later frame')
  )");
  // References are taken when the request is made: nothing has arrived yet, and two requests
  // already put all three bundles at 2.
  EXPECT_EQ(refs("res/ui/bag.unity3d.bytes"), 2);
  EXPECT_EQ(refs("res/common/icons.unity3d.bytes"), 2);
  EXPECT_EQ(refs("res/common/fonts.unity3d.bytes"), 2);
  Step(0.016, 4);
  Run("assert(table.concat(order, '|') == 'first:a note|second:the bag', table.concat(order, "
      "'|'))");
  EXPECT_EQ(rm()->pendingRequestCount("res/ui/bag.unity3d.bytes"), 0u);
  ASSERT_NE(rm()->ChildDependencies("res/ui/bag.unity3d.bytes"), nullptr);
  EXPECT_TRUE(rm()->ChildDependencies("res/ui/bag.unity3d.bytes")->empty());
}

TEST_F(ResourceManagerTest, RequestWaitsForEveryDependencyBeforeItsCallback) {
  Run(R"(
    done = nil
    rm:LoadAsset('ui/bag', {}, function(a) done = #a end)
  )");
  Step(0.016, 4);
  // An empty name list hands over every asset of the bundle.
  Run("assert(done == 2, tostring(done))");
  auto* icons = rm()->Record("res/common/icons.unity3d.bytes");
  ASSERT_NE(icons, nullptr);
  EXPECT_NE(icons->assetbundle, nullptr);
  EXPECT_NE(rm()->Record("res/common/fonts.unity3d.bytes")->assetbundle, nullptr);
}

TEST_F(ResourceManagerTest, RequestForBundleKnownMissingCallsBackInsideTheCall) {
  Run(R"(
    got = nil
    rm:LoadAsset('ui/none', {'x'}, function(a) got = #a end)
  )");
  Step(0.016, 3);
  // Setting got back to nil proves that the second callback ran, since the first had left 0 in it.
  Run(R"(
    assert(got == 0)
    got = nil
    rm:LoadAsset('ui/none', {'x'}, function(a) got = #a end)
    assert(got == 0, 'served before LoadAsset returned')
    assert(rm:LoadAsset('ui/none', {'x'}) == nil, 'synchronous load of a missing bundle is nil')
  )");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "res/ui/none.unity3d.bytes->资源不存在"));
  // Requests for a missing bundle count too: two asynchronous and one synchronous make 3.
  EXPECT_EQ(refs("res/ui/none.unity3d.bytes"), 3);
  EXPECT_FALSE(rm()->Record("res/ui/none.unity3d.bytes")->haveAsset);
}

// Released while it was being read: the request is dropped, nothing of the released record comes
// back when the bundle arrives, and a later load reads the bundle again.
TEST_F(ResourceManagerTest, BundleArrivingAfterItsReleaseIsUnloaded) {
  Run(R"(
    called = false
    rm:LoadAsset('ui/bag', {'note.txt'}, function() called = true end)
    released = rm:UnloadAssetBundleByName('ui/bag')
  )");
  EXPECT_EQ(rm()->Record("res/ui/bag.unity3d.bytes"), nullptr);
  Step(0.016, 4);
  Run(R"(
    assert(not called, 'the released request is dropped')
    local a = rm:LoadAsset('ui/bag', {'note.txt'})
    assert(a and a[1] and a[1].text == 'a note', 'the bundle loads again')
  )");
  // Had the late bundle stayed loaded, the second read would be refused with this message. The
  // count of 1 shows that the dropped request left no reference behind.
  EXPECT_FALSE(log_.Contains(engine::LogLevel::Error, "already loaded"));
  EXPECT_EQ(refs("res/ui/bag.unity3d.bytes"), 1);
}

TEST_F(ResourceManagerTest, ReleasingANeverLoadedBundleWalksItsRecordedDependencies) {
  // The first load and release leave bag's dependency list recorded. Icons and fonts then stand at
  // 1 from the direct load of icons, and releasing bag, which is no longer loaded, walks that list
  // and takes both to 0. Bag itself is not in the result.
  Run(R"(
    rm:LoadAsset('ui/bag', {})
    assert(#rm:UnloadAssetBundleByName('ui/bag') == 3)
    rm:LoadAsset('common/icons', {})
    local r = rm:UnloadAssetBundleByName('ui/bag')
    assert(table.concat(r, ',') == 'res/common/icons,res/common/fonts', table.concat(r, ','))
  )");
}

TEST_F(ResourceManagerTest, ReleaseDropsPendingRequestsOfAnUnreadableBundle) {
  WriteBytes(data + "res/ui/broken.unity3d.bytes", {'P', 'K', 3, 4, 0, 0});
  Run(R"(
    called = false
    rm:LoadAsset('ui/broken', {'x'}, function() called = true end)
  )");
  Step(0.016, 3);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "failed to load"));
  // Unlike a missing bundle, whose haveAsset is false, a file that was found but could not be read
  // has haveAsset true and no assetbundle. Its request is not called back and stays pending until
  // the release.
  auto* rec = rm()->Record("res/ui/broken.unity3d.bytes");
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->haveAsset);
  EXPECT_EQ(rec->assetbundle, nullptr);
  EXPECT_EQ(rm()->pendingRequestCount("res/ui/broken.unity3d.bytes"), 1u);
  // The synchronous attempt adds a second reference, so it takes two releases to reach 0, and the
  // second one's list names the bundle.
  Run(R"(
    assert(rm:LoadAsset('ui/broken', {'x'}) == nil)
    local r = rm:UnloadAssetBundleByName('ui/broken')
    r = rm:UnloadAssetBundleByName('ui/broken')
    assert(table.concat(r, ',') == 'ui/broken', table.concat(r, ','))
  )");
  Step(0.016, 3);
  Run("assert(not called, 'a dropped request is never called')");
  EXPECT_EQ(rm()->pendingRequestCount("res/ui/broken.unity3d.bytes"), 0u);
}

TEST_F(ResourceManagerTest, DependencyCyclesEndInBothWalks) {
  WriteBundle(data, "res/a/x.unity3d.bytes", {{"x.txt", "TextAsset", "x"}});
  WriteBundle(data, "res/a/y.unity3d.bytes", {{"y.txt", "TextAsset", "y"}});
  WriteManifest(data, {{"res/a/x.unity3d.bytes", {"res/a/y.unity3d.bytes"}},
                       {"res/a/y.unity3d.bytes", {"res/a/x.unity3d.bytes"}}});
  // Each load counts x and y once although they name each other: loading x brings both to 1,
  // loading y both to 2. The first release leaves both at 1 and frees nothing, the second frees
  // both.
  Run(R"(
    rm:UnloadAllLoadedAssetBundles()
    rm.assetBundleManifest = rm:LoadAsset('StreamingAssets.bytes', {'AssetBundleManifest'})[1]
    rm:LoadAsset('a/x', {})
    got = nil
    rm:LoadAsset('a/y', {'y'}, function(a) got = a[1].text end)
  )");
  Step(0.016, 3);
  Run("assert(got == 'y')");
  EXPECT_EQ(refs("res/a/x.unity3d.bytes"), 2);
  EXPECT_EQ(refs("res/a/y.unity3d.bytes"), 2);
  Run(R"(
    assert(#rm:UnloadAssetBundleByName('a/x') == 0)
    local r = rm:UnloadAssetBundleByName('a/y')
    assert(table.concat(r, ',') == 'a/y,res/a/x', table.concat(r, ','))
  )");
}

TEST_F(ResourceManagerTest, PathMappingAndStaticLoads) {
  // A path with a slash is lowercased and given the suffix, without res/; a bare name is looked up
  // among the manifest's bundles and comes back as the full path. A release by bare name reports
  // the name as asked, 'fonts'.
  Run(R"(
    assert(rm:GetRealAssetPath('UI/Bag') == 'ui/bag.unity3d.bytes')
    assert(rm:GetRealAssetPath('icons') == 'res/common/icons.unity3d.bytes')
    assert(rm:GetRealAssetPath('nowhere') == nil)
    -- A bare bundle name found through the manifest releases that bundle.
    rm:LoadAsset('common/fonts', {})
    local r = rm:UnloadAssetBundleByName('fonts')
    assert(r[1] == 'fonts' and #r == 1, tostring(r[1]))
    assert(ResourceManager.StaticLoadAsset('ui/bag', 'note.txt').text == 'a note')
    assert(ResourceManager.StaticLoadAsset('ui/bag').text == 'the bag',
           'without a name the path names the asset')
    assert(#ResourceManager.StaticLoadAllAssets('ui/bag') == 2)
  )");
  EXPECT_TRUE(
      log_.Contains(engine::LogLevel::Error, "GetRealAssetPath Error:>>nowhere.unity3d.bytes"));
}

// Arguments as the overloads read them: a nil function is the synchronous form (the script gets
// the assets and the reference it releases), and an empty asset name is a name, of no asset.
TEST_F(ResourceManagerTest, NilFunctionAndEmptyNameFollowTheOverloads) {
  Run(R"(
    local a = rm:LoadAsset('ui/bag', {'note.txt'}, nil)
    assert(type(a) == 'table' and a[1].text == 'a note', 'a nil function loads synchronously')
    local b = rm:LoadAsset('ui/bag', 'bag.txt', nil)
    assert(type(b) == 'table' and b[1].text == 'the bag')
  )");
  EXPECT_EQ(refs("res/ui/bag.unity3d.bytes"), 2);
  Run(R"(
    assert(#rm:UnloadAssetBundleByName('ui/bag') == 0)
    assert(rm:UnloadAssetBundleByName('ui/bag')[1] == 'ui/bag', 'two releases match two loads')
    assert(ResourceManager.StaticLoadAsset('ui/bag', '') == nil, 'the empty name names no asset')
    assert(ResourceManager.StaticLoadAsset('ui/bag', nil).text == 'the bag')
  )");
  // Static loads take a reference as well, even when the asset name matches nothing: the two calls
  // make 2, and two releases are needed to drop the record.
  EXPECT_EQ(refs("res/ui/bag.unity3d.bytes"), 2);
  Run("rm:UnloadAssetBundleByName('ui/bag'); rm:UnloadAssetBundleByName('ui/bag')");
  EXPECT_EQ(rm()->Record("res/ui/bag.unity3d.bytes"), nullptr);
}

TEST_F(ResourceManagerTest, BundleFromBuiltInResourcesAndThoroughUnload) {
  // The bundle lies in the project's Resources and not under the data path, so the manager has to
  // find it there. The manifest has no entry for it, so it brings no dependencies.
  WriteBytes(project() / "Assets/Resources/res/ui/builtin.unity3d.bytes",
             BundleBytes("res/ui/builtin.unity3d.bytes", {{"b.txt", "TextAsset", "built in"}}));
  Run(R"(
    local a = rm:LoadAsset('ui/builtin', {'b'})
    held = a[1]
    assert(held.text == 'built in')
    rm:UnloadAssetBundleByName('ui/builtin', true)
    assert(IsNull == nil or IsNull(held))
    local ok = pcall(function() return held.text end)
    assert(not ok, 'a thorough unload destroys the loaded objects')
  )");
}

TEST_F(ResourceManagerTest, DestroyingTheManagerUnloadsEverything) {
  Run("rm:LoadAsset('ui/bag', {})");
  // Checked first, so that the nullptr after the destruction means the bundle was unloaded and not
  // that it never loaded.
  EXPECT_NE(engine::AssetBundle::FindLoaded("res/ui/bag.unity3d.bytes"), nullptr);
  engine::Object::DestroyImmediate(rm());
  EXPECT_EQ(ResourceManager::Instanse(), nullptr);
  EXPECT_EQ(engine::AssetBundle::FindLoaded("res/ui/bag.unity3d.bytes"), nullptr);
}

// A load under a new manifest adds the new dependencies to the recorded list, after the old ones,
// and one release walks both.
TEST_F(ResourceManagerTest, RecordedDependenciesGrowWhenTheManifestChanges) {
  const std::string bag = "res/ui/bag.unity3d.bytes", icons = "res/common/icons.unity3d.bytes",
                    fonts = "res/common/fonts.unity3d.bytes";
  // Manifests are built in memory here and replace the one from SetUp. Icons has no entry in them,
  // so fonts does not come in through it and the counts below follow from bag's own list.
  rm()->set_assetBundleManifest(std::make_shared<engine::AssetBundleManifest>(
      std::vector<std::pair<std::string, std::vector<std::string>>>{{bag, {icons}}}));
  ASSERT_TRUE(rm()->LoadAsset("ui/bag", std::vector<std::string>{}));
  EXPECT_EQ(rm()->DontDestroyDependencies(bag), std::vector<std::string>{icons});
  rm()->set_assetBundleManifest(std::make_shared<engine::AssetBundleManifest>(
      std::vector<std::pair<std::string, std::vector<std::string>>>{{bag, {fonts, icons}}}));
  ASSERT_TRUE(rm()->LoadAsset("ui/bag", std::vector<std::string>{}));
  EXPECT_EQ(rm()->DontDestroyDependencies(bag), (std::vector<std::string>{icons, fonts}));
  EXPECT_EQ(refs(bag), 2);
  EXPECT_EQ(refs(icons), 2);
  EXPECT_EQ(refs(fonts), 1);
  // Counts were bag 2, icons 2, fonts 1, so one release takes fonts to 0 and the others to 1; the
  // next takes bag and icons to 0.
  EXPECT_EQ(rm()->UnloadAssetBundleByName("ui/bag"), std::vector<std::string>{"res/common/fonts"});
  EXPECT_EQ(rm()->UnloadAssetBundleByName("UI/Bag"),
            (std::vector<std::string>{"ui/bag", "res/common/icons"}));
  EXPECT_EQ(rm()->loadedBundleCount(), 1u);  // the manifest's own bundle
}

}  // namespace
}  // namespace apphost_test
