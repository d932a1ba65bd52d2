// Asset bundles: refused files, loading by name and type, asynchronous operations, unloading,
// streamed scenes, and late-bound sprite atlases.
#include "platform/engine/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/web/web_request_system.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/engine/support_fixture.h"
#include "tests/support/zip_fixture.h"

namespace engine {
namespace {

using apphost_test::BundleBytes;
using apphost_test::Png;
using apphost_test::TestAsset;

// Loads bundles built in memory or written to a temporary folder, and checks the objects, null
// results and log lines that come back. Every test gets its own Engine, whose Tick moves
// asynchronous loads forward, and a log capture where refusals show their reason. Loaded bundles
// are registered by name outside the fixture, so tests unload what they loaded and free the name.
// Asset references go by project path, such as Assets/Res/a.prefab, whereas LoadAsset takes the
// short name within the bundle.
class AssetBundleTest : public ::testing::Test {
 protected:
  Engine engine;
  ScopedLogCapture log;
};

TEST_F(AssetBundleTest, BrokenFilesFailWithTheBundleAndTheReason) {
  const auto good = BundleBytes("res/a.unity3d.bytes", {{"x.txt", "TextAsset", "x"}});
  // A zip keeps its directory of entries at the end, so cutting the file in half removes it.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> corrupt = good;
  // Flips bits in bytes 40 to 59, past the 30-byte fixed part of the first zip header. The
  // signature at the start and the length of the file stay as they were.
  for (size_t i = 40; i < 60 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5a;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Each case must give null and log its message. The last three are well-formed archives refused
  // only for an asset name that climbs out of the folder, starts at the root or holds a backslash.
  const Case cases[] = {
      {"empty", {}, "empty data"},
      {"not a zip", {'h', 'e', 'l', 'l', 'o'}, "not a bundle archive"},
      {"truncated", truncated, "failed to load"},
      {"corrupt", corrupt, "failed to load"},
      {"escaping asset name",
       BundleBytes("res/b.unity3d.bytes", {{"../evil.txt", "TextAsset", "x"}}),
       "refused asset name '../evil.txt'"},
      {"absolute asset name",
       BundleBytes("res/b.unity3d.bytes", {{"/etc/passwd", "TextAsset", "x"}}),
       "refused asset name"},
      {"backslash asset name", BundleBytes("res/b.unity3d.bytes", {{"a\\b.txt", "TextAsset", "x"}}),
       "refused asset name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes, c.name), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.message));
  }
  // Archives that are zips but whose index is missing or names entries that are not there.
  testing::TempDir temp;
  const std::string dir = temp.path().string();
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Three archives that open as zips and fail one step later: no index.json, an index naming an
  // entry that is not in the archive, and an index that is an array where an object is needed.
  apphost_test::WriteZip(dir + "/noindex.zip", Entries{{"assets/a.txt", "a"}});
  apphost_test::WriteZip(dir + "/gone.zip",
                         Entries{{"index.json", R"({"name": "res/c.unity3d.bytes", "assets": [
                            {"name": "gone.txt", "type": "TextAsset", "entry": "assets/gone.txt"}]})"}});
  apphost_test::WriteZip(dir + "/badindex.zip", Entries{{"index.json", "[1, 2]"}});
  EXPECT_EQ(AssetBundle::LoadFromFile(dir + "/noindex.zip"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no index: entry 'index.json' is missing"));
  EXPECT_EQ(AssetBundle::LoadFromFile(dir + "/gone.zip"), nullptr);
  // Once the index has been read, the message can give the bundle's own name as well as the file
  // path and the missing entry.
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "'res/c.unity3d.bytes' failed to load (" + (dir + "/gone.zip") +
                                        "): index names entry 'assets/gone.txt' which is missing"));
  EXPECT_EQ(AssetBundle::LoadFromFile(dir + "/badindex.zip"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the index is not a bundle index"));
  // This file was never written, so the failure comes from opening it rather than from its
  // content.
  EXPECT_EQ(AssetBundle::LoadFromFile(dir + "/absent.zip"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot open"));

  // Index fields of the wrong kind refuse the bundle (they used to end the process).
  const std::pair<const char*, const char*> wrongKinds[] = {
      {R"({"name": "res/d.unity3d.bytes", "assets": [{"name": 1, "type": "TextAsset"}]})",
       "an index asset's \"name\" is not a string"},
      {R"({"name": "res/d.unity3d.bytes", "assets": [{"name": "a.txt", "type": "TextAsset",
           "entry": "a.txt", "atlas": null}]})",
       "an index asset's \"atlas\" is not a string"},
      {R"({"name": "res/d.unity3d.bytes", "streamedScenes": "yes", "assets": []})",
       "the index's \"streamedScenes\" is not a boolean"},
  };
  for (const auto& [index, message] : wrongKinds) {
    SCOPED_TRACE(index);
    // The same path is rewritten for each index. The archive does hold a.txt, so an index that
    // names it is not refused for a missing entry.
    apphost_test::WriteZip(dir + "/kind.zip", Entries{{"index.json", index}, {"a.txt", "a"}});
    EXPECT_EQ(AssetBundle::LoadFromFile(dir + "/kind.zip"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, message));
  }
  // A refused bundle must leave nothing registered, or its name would stay taken for a later good
  // load.
  EXPECT_EQ(AssetBundle::FindLoaded("res/d.unity3d.bytes"), nullptr);
}

// Declared entry sizes were trusted: 4 GiB were allocated and zeroed for a few bytes, and a
// larger figure ended the game with std::bad_alloc.
TEST_F(AssetBundleTest, EntrySizesAreBoundedByTheRealDataAndTheResponseLimit) {
  testing::TempDir temp;
  const std::string path = temp.path().string() + "/lie.zip";
  const std::string index =
      R"({"name": "res/lie.unity3d.bytes", "assets": [{"name": "a.txt", "type": "TextAsset", "entry": "a.txt"}]})";
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Two entries of very different size: an index of little more than a hundred bytes and a text of
  // 4000. The limit set further down falls between them.
  apphost_test::WriteZip(path, Entries{{"index.json", index}, {"a.txt", std::string(4000, 'a')}});
  const std::string honest = testing::ReadFile(path);
  // Sets the uncompressed size of the first entry (index.json) in both of its headers.
  auto declaring = [&](uint32_t size) {
    std::string bytes = honest;
    // The size field sits 24 bytes into a central directory header and 22 bytes into a local
    // header. Searching from the start finds the first header of each kind, and both copies are
    // changed so that they agree with each other.
    for (auto [signature, offset] : {std::pair{"PK\x01\x02", 24}, {"PK\x03\x04", 22}}) {
      const size_t at = bytes.find(signature);
      // Zip numbers are little-endian, lowest byte first: 100000 is 0x000186A0 and is written as
      // A0 86 01 00.
      for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(size >> (8 * i));
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  struct Case {
    const char* name;
    uint32_t declared;
    const char* message;
  };
  // 0xFFFFFFF0 is 16 bytes short of 4 GiB and must be refused against the limit. The other two
  // figures disagree with the real length of the index, one above it and one below.
  const Case cases[] = {
      {"4 GiB", 0xFFFFFFF0u, "entry 'index.json' is larger than the response size limit of"},
      {"more than it holds", 100000, "failed to load"},
      {"less than it holds", 3, "failed to load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssetBundle::LoadFromMemory(declaring(c.declared), c.name), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.message));
  }
  // The limit is the web request system's: an honest entry past it is refused when read.
  WebRequestSystem::Options options;
  // With 3000 the index still fits, so the bundle opens, while the 4000 bytes of a.txt do not. The
  // refusal therefore comes at LoadAsset and not when the bundle is loaded.
  options.maxResponseBytes = 3000;
  WebRequestSystem small(options);
  // The current system is set by the address of a local, so it has to be cleared again before this
  // test returns.
  WebRequestSystem::SetCurrent(&small);
  // Writes the index's true length back into the headers, so the archive is honest here and only
  // the limit can refuse anything.
  auto bundle = AssetBundle::LoadFromMemory(declaring(static_cast<uint32_t>(index.size())), "ok");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset("a.txt", "TextAsset"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "entry 'a.txt' is larger than the response size limit of 3000 bytes"));
  WebRequestSystem::SetCurrent(nullptr);
  bundle->Unload(true);
}

TEST_F(AssetBundleTest, APrefabNamingItselfOrARingOfPrefabsLoadsWithThoseFieldsEmpty) {
  // Builds a prefab of one object with an Image whose sprite field holds a project path. The tests
  // below put a prefab's path there, which makes loading one asset lead to loading another.
  auto prefab = [](const std::string& name, const std::string& sprite) {
    return R"({"objects": [{"name": ")" + name + R"(", "rectTransform": {}, "components": [
        {"type": "Image", "fields": {"sprite": ")" +
           sprite + R"("}}]}]})";
  };
  // loop.prefab points at itself, while a points at b and b back at a. Without a stop, following
  // the references would never end.
  auto bundle = AssetBundle::LoadFromMemory(BundleBytes(
      "res/loop.unity3d.bytes",
      {{"loop.prefab", "GameObject", prefab("Loop", "Assets/Res/loop.prefab"),
        "Assets/Res/loop.prefab"},
       {"a.prefab", "GameObject", prefab("A", "Assets/Res/b.prefab"), "Assets/Res/a.prefab"},
       {"b.prefab", "GameObject", prefab("B", "Assets/Res/a.prefab"), "Assets/Res/b.prefab"}}));
  ASSERT_NE(bundle, nullptr);
  for (const char* name : {"loop.prefab", "a.prefab", "b.prefab"}) {
    SCOPED_TRACE(name);
    auto loaded = std::dynamic_pointer_cast<Prefab>(bundle->LoadAsset(name));
    ASSERT_NE(loaded, nullptr);
    // The load itself succeeds and the copy is usable; only the field that closes the loop is left
    // null.
    GameObject* copy = Instantiate(*loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<UI::Image>()->sprite(), nullptr);
    // Removes the copy at once, so none is left in the scene for the next prefab in the loop.
    Object::DestroyImmediate(copy);
  }
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "res/loop.unity3d.bytes:loop.prefab: the prefab refers to itself"));
  bundle->Unload(true);
}

TEST_F(AssetBundleTest, AssetsByNameAndTypeAndOneBundlePerName) {
  // The fourth value is the project path, which LoadByAssetPath uses further down. readme.txt has
  // none and is reached by name only.
  auto bytes = BundleBytes("res/ui/icons.unity3d.bytes",
                           {{"coin.png", "Texture2D", Png(4, 2), "Assets/Res/UI/Icons/coin.png"},
                            {"readme.txt", "TextAsset", "hi"}});
  auto bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->name(), "res/ui/icons.unity3d.bytes");
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"coin.png", "readme.txt"}));
  // Names match whatever their case, and the next lookup shows that the extension may be left out.
  auto tex = std::dynamic_pointer_cast<Texture2D>(bundle->LoadAsset("COIN.png"));
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width(), 4);
  // The entry is declared as Texture2D, yet asking for a Sprite works: a sprite is made over the
  // texture. The reverse does not hold for unrelated kinds, so readme as Texture2D gives null.
  auto sprite = std::dynamic_pointer_cast<Sprite>(bundle->LoadAsset("coin", "Sprite"));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture(), tex) << "the sprite covers the texture loaded from the same file";
  EXPECT_EQ(bundle->LoadAsset("coin.png"), tex) << "a second load gives the same object";
  EXPECT_EQ(bundle->LoadAsset("readme", "Texture2D"), nullptr);
  // The count is of objects, not files: two entries give three, as coin.png stands for both a
  // texture and a sprite.
  EXPECT_EQ(bundle->LoadAllAssets().size(), 3u);
  EXPECT_EQ(bundle->LoadAllAssets("TextAsset").size(), 1u);
  EXPECT_EQ(AssetBundle::LoadByAssetPath("Assets/Res/UI/Icons/coin.png", "Sprite"), sprite);

  // The first bundle is still loaded, so the same bytes are refused instead of giving a second
  // bundle or the existing one.
  EXPECT_EQ(AssetBundle::LoadFromMemory(bytes), nullptr);
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "another AssetBundle with the same files is already loaded"));

  // Unload(false) lets the objects live on while held; UnloadUnusedAssets frees the rest.
  std::weak_ptr<Object> weakText = bundle->LoadAsset("readme");
  bundle->Unload(false);
  EXPECT_TRUE(bundle->IsDestroyed());
  EXPECT_FALSE(tex->IsDestroyed());
  EXPECT_FALSE(weakText.expired());
  Resources::UnloadUnusedAssets();
  EXPECT_TRUE(weakText.expired()) << "nobody held the text asset";
  EXPECT_FALSE(tex->IsDestroyed());
  auto again = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(again, nullptr) << "an unloaded bundle's name is free again";
  auto tex2 = again->LoadAsset("coin.png");
  // Unload(true) destroys the objects even while they are held. tex2 still points at valid memory,
  // but the object reports itself as destroyed.
  again->Unload(true);
  EXPECT_TRUE(tex2->IsDestroyed());
}

TEST_F(AssetBundleTest, AsyncOperationsFinishInALaterFrame) {
  // Creating the operation does not complete it; the bundle is taken from it only after a tick has
  // marked it done.
  auto op = AssetBundle::LoadFromMemoryAsync(
      BundleBytes("res/async.unity3d.bytes", {{"a.txt", "TextAsset", "a"}}));
  EXPECT_FALSE(op->isDone());
  engine.Tick(0.016);
  EXPECT_TRUE(op->isDone());
  auto bundle = op->assetBundle();
  ASSERT_NE(bundle, nullptr);
  auto req = bundle->LoadAssetAsync("a.txt");
  EXPECT_FALSE(req->isDone());
  // No tick has run since the request, so asset() has to complete the load itself before it
  // returns. The request for all assets below goes the usual way and waits for a frame.
  EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(req->asset())->text(), "a")
      << "reading the result finishes it";
  auto all = bundle->LoadAllAssetsAsync();
  engine.Tick(0.016);
  EXPECT_TRUE(all->isDone());
  EXPECT_EQ(all->allAssets().size(), 1u);
  bundle->Unload(true);
}

TEST_F(AssetBundleTest, StreamedSceneBundlesServeTheSceneManager) {
  const std::string scene = R"({"objects": [{"name": "FromBundle"}]})";
  // The closing true marks the bundle as one of streamed scenes. Its content is then listed by
  // scene path, and the asset lists stay empty.
  auto bundle = AssetBundle::LoadFromMemory(
      BundleBytes("res/scenes.unity3d.bytes",
                  {{"arena.scene", "Scene", scene, "Assets/Res/Scenes/Arena.scene"}}, true));
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_EQ(bundle->GetAllScenePaths(),
            (std::vector<std::string>{"Assets/Res/Scenes/Arena.scene"}));
  EXPECT_TRUE(bundle->LoadAllAssets().empty());
  // The scene is found by its bare name, Arena, taken from the path Assets/Res/Scenes/Arena.scene.
  // Bundle scenes can be loaded only while their bundle is, so the same call fails after Unload.
  ASSERT_TRUE(SceneManager::LoadScene("Arena", LoadSceneMode::Additive));
  EXPECT_NE(GameObject::Find("FromBundle"), nullptr);
  bundle->Unload(true);
  EXPECT_FALSE(SceneManager::LoadScene("Arena"));
}

TEST_F(AssetBundleTest, LateBoundSpritesAskForTheirAtlasOnceAndBindToIt) {
  // The picture is passed as an extra file outside the asset list: the atlas refers to it by its
  // entry name, and it is not an asset of its own.
  auto atlasBundle = AssetBundle::LoadFromMemory(
      BundleBytes("res/atlas.unity3d.bytes",
                  {{"ui.spriteatlas", "SpriteAtlas",
                    R"({"tag": "ui", "sprites": [{"name": "coin", "file": "atlas/coin.png"}]})"}},
                  false, {{"atlas/coin.png", Png(8, 8)}}));
  ASSERT_NE(atlasBundle, nullptr);
  auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(atlasBundle->LoadAsset("ui"));
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->spriteCount(), 1);

  // These pictures carry no bytes, only the atlas tag ui as the fifth value. Their pixels must
  // come from the atlas with that tag, in another bundle.
  auto iconBundle = AssetBundle::LoadFromMemory(BundleBytes(
      "res/icons.unity3d.bytes", {{"coin.png", "Texture2D", "", "Assets/Res/Icons/coin.png", "ui"},
                                  {"gem.png", "Texture2D", "", "Assets/Res/Icons/gem.png", "ui"}}));
  ASSERT_NE(iconBundle, nullptr);
  std::vector<std::string> asked;
  std::shared_ptr<SpriteAtlas> answer;
  // The handler captures answer by reference, so it delivers null now and the real atlas once
  // answer is assigned below. It is removed before the test ends because it refers to locals.
  int id = SpriteAtlasManager::AddAtlasRequested(
      [&](const std::string& tag, const SpriteAtlasManager::Delivery& deliver) {
        asked.push_back(tag);
        deliver(answer);
      });
  // Nothing delivered: the sprite stays blank and does not ask again.
  auto gem = std::dynamic_pointer_cast<Sprite>(iconBundle->LoadAsset("gem", "Sprite"));
  ASSERT_NE(gem, nullptr);
  EXPECT_TRUE(gem->isLateBound());
  // The first failed attempt is remembered: two calls to Resolve leave a single request in the
  // list.
  EXPECT_FALSE(gem->Resolve());
  EXPECT_FALSE(gem->Resolve());
  EXPECT_EQ(asked.size(), 1u);

  answer = atlas;
  auto coin = std::dynamic_pointer_cast<Sprite>(iconBundle->LoadAsset("coin", "Sprite"));
  GameObject* go = GameObject::CreateUI("Icon");
  auto* image = go->AddComponent<UI::Image>();
  image->set_sprite(coin);
  // The second ui belongs to coin. Asking once is a rule for each sprite, not for each tag, so the
  // failed request for gem does not block it.
  EXPECT_EQ(asked, (std::vector<std::string>{"ui", "ui"}));
  ASSERT_NE(coin->boundTexture(), nullptr);
  // A width of 8 shows that the texture came from the atlas's 8 by 8 picture, as the icon's own
  // entry is empty.
  EXPECT_EQ(coin->boundTexture()->width(), 8);
  SpriteAtlasManager::RemoveAtlasRequested(id);
  atlasBundle->Unload(true);
  iconBundle->Unload(true);
}

TEST_F(AssetBundleTest, ResourcesLoadEveryKindAndLoadAllOfAFolder) {
  testing::TempDir dir;
  testing::WriteFile((dir / "Assets/Resources/ui/panel.prefab").string(),
                     std::string(R"({"objects": [{"name": "P",
      "components": [{"type": "Image", "fields": {"sprite": "Assets/Resources/ui/coin.png"}}]}]})"));
  testing::WriteFile((dir / "Assets/Resources/ui/coin.png").string(), Png(2, 2));
  // Here the sprite is given as a bare file name instead of an object with name and file. Its name
  // is then the file name without the extension, so GetSprite takes coin.
  testing::WriteFile((dir / "Assets/Resources/ui/set.spriteatlas").string(),
                     std::string(R"({"tag": "set", "sprites": ["coin.png"]})"));
  // Points the engine at the temporary project while in scope, so it must come before the first
  // Resources call. Paths given to Resources start below Assets/Resources and leave out the
  // extension.
  testing::ProfileScope profile(
      LaunchProfile::Editor(dir.path().string(), (dir / "data").string()));
  auto prefab = std::dynamic_pointer_cast<Prefab>(Resources::LoadAsset("ui/panel", "GameObject"));
  ASSERT_NE(prefab, nullptr);
  GameObject* copy = Instantiate(*prefab);
  ASSERT_NE(copy, nullptr);
  auto* image = copy->GetComponent<UI::Image>();
  ASSERT_NE(image->sprite(), nullptr);
  // The prefab's sprite field was resolved through its project path to the 2 by 2 picture beside
  // it.
  EXPECT_EQ(image->sprite()->boundTexture()->width(), 2);
  auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(Resources::LoadAsset("ui/set"));
  ASSERT_NE(atlas, nullptr);
  EXPECT_NE(atlas->GetSprite("coin"), nullptr);
  // One object for each of the three files in the folder; asking for Sprite narrows that to
  // coin.png.
  EXPECT_EQ(Resources::LoadAll("ui").size(), 3u);
  EXPECT_EQ(Resources::LoadAll("ui", "Sprite").size(), 1u);
  // Follows the same rule as bundle requests: not done when created, done after one tick.
  auto req = Resources::LoadAsync("ui/coin", "Texture2D");
  EXPECT_FALSE(req->isDone());
  engine.Tick(0.016);
  EXPECT_TRUE(req->isDone());
  EXPECT_NE(req->asset(), nullptr);
}

}  // namespace
}  // namespace engine
