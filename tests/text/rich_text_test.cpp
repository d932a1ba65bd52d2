/*
 * Checks how underline markup is turned into tag records, and how the images used for icons are
 * made, given a sprite and given back. Parser tests feed markup to Parse and read the list it
 * returns by reference, so one parse must be checked before the next. Tag positions are inclusive
 * character indices into the source string, markup included. The manager tests run in a UI scene
 * because images are live engine objects, and they work on the manager returned by Instance, so a
 * resolver added there has to be removed again.
 */
#include "host/text/rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/text/rich_text_resource_manager.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/ui/ui_image.h"
#include "tests/text/text_test_support.h"

namespace {

using AppFramework::RichTextParser;
using AppFramework::RichTextTagType;
using AppFramework::RichTextUnderlineTag;
using engine::Color;

// The static_cast is valid only for an underline tag, so the type is checked first. It is EXPECT
// because a fatal assertion cannot be used in a function that returns a value.
const RichTextUnderlineTag& Underline(const AppFramework::RichTextTag& tag) {
  EXPECT_EQ(tag.tagType(), RichTextTagType::Underline);
  return static_cast<const RichTextUnderlineTag&>(tag);
}

TEST(RichTextParserTest, AttributesOfAnUnderlineSpan) {
  RichTextParser parser;
  const auto& tags = parser.Parse("<material=underline c=#ff0000 h=2>Hi</material>");
  ASSERT_EQ(tags.size(), 1u);
  const auto& tag = Underline(*tags[0]);
  // The opening tag is 34 characters long (19 up to the word underline, 10 for the colour, 4 for
  // the height, 1 for the bracket), so H is at 34 and i, the last character inside, at 35.
  EXPECT_EQ(tag.start, 34);
  EXPECT_EQ(tag.end, 35);
  EXPECT_EQ(tag.color, Color(1, 0, 0, 1));
  EXPECT_EQ(tag.a, 1);
  EXPECT_EQ(tag.height, 2);
}

TEST(RichTextParserTest, DefaultsOverridesAndBadValues) {
  // Expected result for one attribute string. A missing key and an unreadable value differ:
  // without h the height is 1, but h=thick gives 0; without c the colour is white, but c=nonsense
  // gives transparent black.
  struct Case {
    const char* attributes;
    Color color;
    float a, height, x, y;
  };
  const Case cases[] = {
      {"", Color::white(), 1, 1, 0, 0},
      {" a=0.5 c=#00ff00ff", Color(0, 1, 0, 1), 0.5f, 1, 0, 0},  // a wins over c's alpha when drawn
      {" h=thick", Color::white(), 1, 0, 0, 0},
      {" c=nonsense", Color(0, 0, 0, 0), 1, 1, 0, 0},
      {" x=3 y=-2.5 h=1 h=4", Color::white(), 1, 4, 3, -2.5f},  // the later key wins
      {" H=9 w=3 cc=#000", Color::white(), 1, 1, 0, 0},         // unknown keys are ignored
  };
  RichTextParser parser;
  for (const Case& c : cases) {
    const std::string text = std::string("<material=underline") + c.attributes + ">x</material>";
    SCOPED_TRACE(text);
    const auto& tags = parser.Parse(text);
    ASSERT_EQ(tags.size(), 1u);
    const auto& tag = Underline(*tags[0]);
    EXPECT_EQ(tag.color, c.color);
    EXPECT_EQ(tag.a, c.a);
    EXPECT_EQ(tag.height, c.height);
    EXPECT_EQ(tag.offset_x, c.x);
    EXPECT_EQ(tag.offset_y, c.y);
  }
}

TEST(RichTextParserTest, SpansThatGiveNoTag) {
  const char* texts[] = {
      "<material=#ffffff>x</material>",
      "<material=2>x</material>",
      "<material=underline></material>",    // empty span
      "x</material>",                       // closing without opening
      "<material=underline>x",              // opening without closing
      "<material=underline>x</material >",  // not exactly the closing tag: one more opening
      "<material=bold>x</material>",
      "no markup at all",
  };
  RichTextParser parser;
  for (const char* text : texts) EXPECT_TRUE(parser.Parse(text).empty()) << text;
}

TEST(RichTextParserTest, NestedSpansCloseInnerFirstAndIndicesCountCharacters) {
  RichTextParser parser;
  const auto& tags =
      parser.Parse("<material=underline>A<material=underline>B</material>C</material>");
  ASSERT_EQ(tags.size(), 2u);
  // Each opening tag takes 20 characters: A is at 20, the inner tag fills 21 to 40 and B is at 41.
  // The closing tag fills 42 to 52, which puts C, the outer span's last character, at 53.
  EXPECT_EQ(tags[0]->start, 41);  // the B
  EXPECT_EQ(tags[0]->end, 41);
  EXPECT_EQ(tags[1]->start, 20);
  EXPECT_EQ(tags[1]->end, 53);
  // Characters, not bytes: two Chinese characters before the tag move it by two.
  const auto& cn = parser.Parse("中文<material=underline>字</material>");
  ASSERT_EQ(cn.size(), 1u);
  // 2 characters plus the 20 of the tag; counted in UTF-8 bytes it would be 26.
  EXPECT_EQ(cn[0]->start, 22);
  EXPECT_EQ(cn[0]->end, 22);
}

TEST(RichTextParserTest, TheListIsReusedByTheNextParse) {
  RichTextParser parser;
  const auto* first = &parser.Parse("<material=underline>a</material>");
  // Checked before the second Parse, since both pointers turn out to be the same list.
  EXPECT_EQ(first->size(), 1u);
  const auto* second = &parser.Parse("plain");
  EXPECT_EQ(first, second);
  EXPECT_TRUE(second->empty());
}

TEST(RichTextImageInfoTest, KeysAndUnparsableNumbers) {
  AppFramework::RichTextImageInfo info;
  info.SetValue("w", "2");
  info.SetValue("h", "0.5");
  info.SetValue("x", "+3");
  info.SetValue("y", "oops");
  // Keys are case-sensitive: this later W leaves the width scale at 2.
  info.SetValue("W", "9");
  EXPECT_EQ(info.widthScale, 2);
  EXPECT_EQ(info.heightScale, 0.5f);
  EXPECT_EQ(info.offset_x, 3);
  EXPECT_EQ(info.offset_y, 0);
}

using RichTextResourceManagerTest = texttest::UIScene;

TEST_F(RichTextResourceManagerTest, ImagesAreUIObjectsThatTakeNoHitsAndDieWhenGivenBack) {
  auto& manager = AppFramework::RichTextResourceManager::Instance();
  EXPECT_EQ(manager.GetPoolObject(static_cast<AppFramework::RichTextResourceType>(7)), nullptr);
  engine::GameObject* go = manager.GetPoolObject(AppFramework::RichTextResourceType::Image);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->layer(), AppFramework::RichTextResourceManager::kUILayer);
  auto* image = go->GetComponent<engine::UI::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->raycastTarget());
  EXPECT_EQ(image->sprite(), nullptr);
  engine::GameObject* other = manager.GetPoolObject(AppFramework::RichTextResourceType::Image);
  EXPECT_NE(other, go);  // no pool
  // Taken while the object is alive; go must not be used once it is given back, but the handle can
  // still be resolved, to null.
  const engine::ObjectHandle handle = go->handle();
  manager.SetPoolObject(AppFramework::RichTextResourceType::Image, go);
  EXPECT_EQ(engine::Object::Resolve(handle), nullptr);  // destroyed at once
}

TEST_F(RichTextResourceManagerTest, IconNamesResolveThroughTheNewestResolverFirst) {
  auto& manager = AppFramework::RichTextResourceManager::Instance();
  auto texture = std::make_shared<engine::Texture2D>(4, 4);
  auto coin = engine::Sprite::Create(texture, engine::Rect(0, 0, 4, 4), {0.5f, 0.5f});
  // The lambda holds coin by reference, so the resolver must be removed before this test returns.
  const int id = manager.AddSpriteResolver(
      [&](std::string_view name) { return name == "ui/coin" ? coin : nullptr; });
  engine::GameObject* go = manager.CreateImage();
  auto* image = go->GetComponent<engine::UI::Image>();
  manager.SetSprite("ui/missing", image);
  EXPECT_EQ(image->sprite(), nullptr);
  manager.SetSprite("ui/coin", image);
  EXPECT_EQ(image->sprite(), coin);
  manager.RemoveSpriteResolver(id);
  // Starts non-empty so that an empty list at the end proves the callback ran, and ran before
  // LoadSprite returned.
  std::vector<std::shared_ptr<engine::Sprite>> got{coin};
  manager.LoadSprite(
      "ui/coin", AppFramework::RichTextResourceManager::SpritesCallback(
                     [&](std::vector<std::shared_ptr<engine::Sprite>> s) { got = std::move(s); }));
  EXPECT_TRUE(got.empty());
}

}  // namespace
