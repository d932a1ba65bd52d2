#include "host/text/under_line_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/text/utf8.h"
#include "platform/engine/ui/ui_image.h"
#include "tests/text/text_test_support.h"

namespace {

using AppFramework::RichTextImageInfo;
using AppFramework::UnderLineText;
using engine::Vector2;

class UnderLineTextTest : public texttest::UIScene {
 protected:
  UnderLineText* Make(Vector2 size, int fontSize, const std::string& text) {
    engine::GameObject* go = Box("Text", size);
    auto* t = go->AddComponent<UnderLineText>();
    t->set_fontSize(fontSize);
    t->set_text(text);
    return t;
  }
  // Width of one no-break space at the text's settings, in canvas units.
  static float Placeholder(UnderLineText* t) {
    return t->cachedTextGeneratorForLayout().GetPreferredWidth(UnderLineText::replaceStr(),
                                                               t->GetGenerationSettings(Vector2()));
  }
  static std::vector<engine::GameObject*> ChildImages(UnderLineText* t) {
    std::vector<engine::GameObject*> out;
    for (auto* image : t->gameObject()->GetComponentsInChildren<engine::UI::Image>(true))
      out.push_back(image->gameObject());
    return out;
  }
};

TEST_F(UnderLineTextTest, AnIconBecomesPlaceholdersAndARectangleAboveTheFirstOne) {
  UnderLineText* t = Make({400, 100}, 40, "<icon name=coin/>");
  std::vector<engine::UIVertex> v;
  const std::string working = t->CalculateLayoutWithImage(t->text(), &v);
  const float g = Placeholder(t);
  ASSERT_GT(g, 0);
  const int n = static_cast<int>(std::ceil(20 / g));
  EXPECT_EQ(n, 2);  // 20 units of icon over a no-break space of about 12.7 units
  std::string expected;
  for (int i = 0; i < n; ++i) expected += UnderLineText::replaceStr();
  EXPECT_EQ(working, expected);
  ASSERT_EQ(t->imageInfoList.size(), 1u);
  const RichTextImageInfo& icon = t->imageInfoList[0];
  EXPECT_EQ(icon.name, "coin");
  EXPECT_EQ(icon.startVertex, 0);
  EXPECT_EQ(icon.vertexLength, n * 4);
  EXPECT_EQ(icon.size, Vector2(20, 20));
  // Centre 10 right of and 10 above the first placeholder's top-left corner (pivot at the centre,
  // so no pivot correction).
  EXPECT_FLOAT_EQ(icon.position.x, v[0].position.x + 10);
  EXPECT_FLOAT_EQ(icon.position.y, v[0].position.y + 10);
  EXPECT_EQ(icon.color, engine::Color::white());
  EXPECT_TRUE(t->isImageDirty);

  t->set_text("ab<icon name=coin w=2 h=0.5/>c");
  t->CalculateLayoutWithImage(t->text(), &v);
  ASSERT_EQ(t->imageInfoList.size(), 1u);
  EXPECT_EQ(t->imageInfoList[0].size, Vector2(40, 10));
  EXPECT_EQ(t->imageInfoList[0].startVertex, 8);
  EXPECT_EQ(t->imageInfoList[0].vertexLength, static_cast<int>(std::ceil(40 / g)) * 4);

  // A later icon counts the placeholders of the earlier ones; a tag without its "/>" stays text.
  const std::string later =
      t->CalculateLayoutWithImage("a<icon name=x/>b<icon name=y/><icon name=z", &v);
  ASSERT_EQ(t->imageInfoList.size(), 2u);
  EXPECT_EQ(t->imageInfoList[0].startVertex, 4);
  EXPECT_EQ(t->imageInfoList[1].startVertex, (1 + n + 1) * 4);
  EXPECT_EQ(t->imageInfoList[1].name, "y");
  EXPECT_EQ(later, "a" + expected + "b" + expected + "<icon name=z");
  // The leftmost tag wins, as the pattern reads it: an unclosed tag swallows the next one.
  t->CalculateLayoutWithImage("<icon name=a <icon name=b/>x<icon name=c>", &v);
  ASSERT_EQ(t->imageInfoList.size(), 1u);
  EXPECT_EQ(t->imageInfoList[0].name, "a");

  // However wide the markup makes an icon, it takes at most 1024 placeholders; its rectangle
  // keeps the size asked for, and a negative width takes none.
  for (const char* w : {"1e9", "3e38"}) {
    SCOPED_TRACE(w);
    const std::string wide =
        t->CalculateLayoutWithImage(std::string("<icon name=a w=") + w + "/>b", &v);
    ASSERT_EQ(t->imageInfoList.size(), 1u);
    EXPECT_EQ(t->imageInfoList[0].vertexLength, 1024 * 4);
    size_t placeholders = 0;
    for (size_t at = wide.find(UnderLineText::replaceStr()); at != std::string::npos;
         at = wide.find(UnderLineText::replaceStr(), at + 1))
      ++placeholders;
    EXPECT_EQ(placeholders, 1024u);
    EXPECT_FLOAT_EQ(t->imageInfoList[0].size.x, 20 * std::stof(w));
  }
  EXPECT_EQ(t->CalculateLayoutWithImage("<icon name=a w=-3/>b", &v), "b");
}

TEST_F(UnderLineTextTest, PreferredWidthCountsIconsAsTheirPlaceholders) {
  UnderLineText* t = Make({400, 100}, 40, "ab<icon name=coin/>");
  engine::TextGenerator gen;
  const std::string laidOut = "ab" + UnderLineText::replaceStr() + UnderLineText::replaceStr();
  EXPECT_FLOAT_EQ(t->preferredWidth(),
                  gen.GetPreferredWidth(laidOut, t->GetGenerationSettings(Vector2())));
  t->set_text("ab");
  EXPECT_FLOAT_EQ(t->preferredWidth(),
                  gen.GetPreferredWidth("ab", t->GetGenerationSettings(Vector2())));
}

TEST_F(UnderLineTextTest, AnIconPastTheRightEdgeMovesToTheStartOfANewLine) {
  UnderLineText* t = Make({100, 200}, 40, "aaa<icon name=coin w=2/>");
  t->set_horizontalOverflow(engine::HorizontalWrapMode::Overflow);
  std::vector<engine::UIVertex> v;
  const std::string working = t->CalculateLayoutWithImage(t->text(), &v);
  EXPECT_EQ(working.substr(0, 5), "aaa\r\n");
  ASSERT_EQ(t->imageInfoList.size(), 1u);
  const RichTextImageInfo& icon = t->imageInfoList[0];
  EXPECT_EQ(icon.startVertex, (3 + 2) * 4);
  // The first placeholder starts the second line at the rectangle's left edge (x = -50).
  EXPECT_NEAR(v[icon.startVertex].position.x, -50, 1.0f);
  EXPECT_LT(v[icon.startVertex].position.y, v[3].position.y - 20);
  EXPECT_FLOAT_EQ(icon.position.x, v[icon.startVertex].position.x + 20);

  // With wrapping on, the word of placeholders after a space moves down as a whole.
  t->set_horizontalOverflow(engine::HorizontalWrapMode::Wrap);
  t->CalculateLayoutWithImage("aaa <icon name=coin/>", &v);
  ASSERT_EQ(t->imageInfoList.size(), 1u);
  EXPECT_NEAR(v[t->imageInfoList[0].startVertex].position.x, -50, 1.0f);
}

TEST_F(UnderLineTextTest, IconsCutOffByTheRectangleAreDropped) {
  UnderLineText* t = Make({400, 50}, 40, "a\n<icon name=coin/>");
  std::vector<engine::UIVertex> v;
  t->CalculateLayoutWithImage(t->text(), &v);
  EXPECT_TRUE(t->imageInfoList.empty());
}

TEST_F(UnderLineTextTest, UnderlineCentreSitsHalfItsHeightBelowTheLowestGlyphBottom) {
  UnderLineText* t = Make({100, 50}, 14, "");
  // Two characters whose bottoms lie at y = -10 and -9, then the end quad.
  std::vector<engine::UIVertex> v(12);
  const float xs[2][2] = {{0, 8}, {8, 16}};
  const float bottoms[2] = {-9, -10};
  for (int c = 0; c < 2; ++c) {
    v[c * 4 + 0].position = {xs[c][0], 0, 0};
    v[c * 4 + 1].position = {xs[c][1], 0, 0};
    v[c * 4 + 2].position = {xs[c][1], bottoms[c], 0};
    v[c * 4 + 3].position = {xs[c][0], bottoms[c], 0};
  }
  AppFramework::RichTextUnderlineTag tag;
  tag.start = 0;
  tag.end = 1;
  tag.height = 2;
  tag.color = engine::Color(1, 0, 0, 1);
  tag.a = 0.5f;
  tag.offset_x = 3;
  t->imageInfoList.clear();
  t->ApplyUnderlineEffect(tag, v);
  ASSERT_EQ(t->imageInfoList.size(), 1u);
  const RichTextImageInfo& line = t->imageInfoList[0];
  EXPECT_FLOAT_EQ(line.position.y, -11);
  EXPECT_FLOAT_EQ(line.position.x, 8);
  EXPECT_EQ(line.size, Vector2(16, 2));
  EXPECT_EQ(line.color, engine::Color(1, 0, 0, 0.5f));
  EXPECT_EQ(line.offset_x, 3);

  // A span whose first character has no vertices draws nothing.
  tag.start = 5;
  tag.end = 6;
  t->ApplyUnderlineEffect(tag, v);
  EXPECT_EQ(t->imageInfoList.size(), 1u);
}

TEST_F(UnderLineTextTest, AnUnderlineOverTwoLinesGivesOneRectanglePerLine) {
  UnderLineText* t = Make({70, 200}, 20, "<material=underline>aaaa aaaa</material>");
  engine::UI::VertexHelper helper;
  std::vector<engine::UIVertex> v;
  t->CalculateLayoutWithImage(t->text(), &v);
  t->imageInfoList.clear();
  for (const auto& tag : t->richTextParser.Parse(t->text()))
    t->ApplyUnderlineEffect(static_cast<const AppFramework::RichTextUnderlineTag&>(*tag), v);
  ASSERT_EQ(t->imageInfoList.size(), 2u);
  const auto& first = t->imageInfoList[0];
  const auto& second = t->imageInfoList[1];
  EXPECT_GT(first.position.y, second.position.y + 15);
  // Both lines start at the left edge; the first runs under "aaaa " and the second under "aaaa".
  EXPECT_NEAR(first.position.x - first.size.x / 2, -35, 1.0f);
  EXPECT_NEAR(second.position.x - second.size.x / 2, -35, 1.0f);
  EXPECT_GT(first.size.x, second.size.x);
}

TEST_F(UnderLineTextTest, MarkupCannotMakeMoreImagesOrPlaceholdersThanTheTextIsLong) {
  // Nested underlines over many lines ask for an image per tag and line: 120 tags over 120
  // lines (7 KB) would be 14400 child objects. The text may draw one per eight characters of
  // its layout plus 256, the innermost spans first.
  std::string nested;
  for (int i = 0; i < 120; ++i) nested += "<material=underline>";
  for (int i = 0; i < 120; ++i) nested += "ab\n";
  for (int i = 0; i < 120; ++i) nested += "</material>";
  UnderLineText* t = Make({300, 100}, 20, nested);
  t->set_verticalOverflow(engine::VerticalWrapMode::Overflow);
  engine::ScopedLogCapture log;
  Frame();
  const size_t characters = engine::text::CodePointCount(nested);
  EXPECT_EQ(t->imageInfoList.size(), characters / 8 + 256);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "UnderLineText 'Text': its markup asks"));
  Frame();
  EXPECT_EQ(ChildImages(t).size(), t->imageInfoList.size());

  // Spans on one long line cost no images but a walk over their characters each: 2000 nested
  // spans over 20000 characters (each walked whole) stop once the walk passes 16 times the
  // layout's length, after about 60 of them.
  std::string wide;
  for (int i = 0; i < 2000; ++i) wide += "<material=underline>";
  wide += std::string(20000, 'a');
  for (int i = 0; i < 2000; ++i) wide += "</material>";
  t->set_horizontalOverflow(engine::HorizontalWrapMode::Overflow);
  t->set_text(wide);
  Frame();
  EXPECT_LT(t->imageInfoList.size(), 2000u);
  EXPECT_GT(t->imageInfoList.size(), 50u);

  // Texts a game writes keep every image: three nested underlines over two lines.
  t->set_horizontalOverflow(engine::HorizontalWrapMode::Wrap);
  t->set_text(
      "<material=underline><material=underline y=2><material=underline y=4>"
      "aaaa aaaa aaaa aaaa aaaa aaaa</material></material></material>");
  Frame();
  EXPECT_EQ(t->imageInfoList.size(), 6u);

  // Wide icons: each takes at most 1024 placeholders, and all together at most 1024 more than
  // the text has characters (500 of them asked for 512000).
  std::string icons;
  for (int i = 0; i < 500; ++i) icons += "<icon name=a w=1e9/>x";
  std::vector<engine::UIVertex> v;
  const std::string working = t->CalculateLayoutWithImage(icons, &v);
  size_t placeholders = 0;
  for (size_t at = working.find(UnderLineText::replaceStr()); at != std::string::npos;
       at = working.find(UnderLineText::replaceStr(), at + 1))
    ++placeholders;
  EXPECT_EQ(placeholders, 1024 + engine::text::CodePointCount(icons));
  EXPECT_EQ(t->imageInfoList.size(), 500u);
}

TEST_F(UnderLineTextTest, TheNextFrameReplacesTheChildImages) {
  UnderLineText* t =
      Make({300, 100}, 30, "x<icon name=coin/><material=underline c=#00f>ab</material>");
  Frame();  // layout: the list is new
  EXPECT_TRUE(t->isImageDirty);
  EXPECT_TRUE(ChildImages(t).empty());  // placed in the next frame
  Frame();
  EXPECT_FALSE(t->isImageDirty);
  std::vector<engine::GameObject*> images = ChildImages(t);
  ASSERT_EQ(images.size(), 2u);
  ASSERT_EQ(t->imageInfoList.size(), 2u);
  for (size_t i = 0; i < images.size(); ++i) {
    const RichTextImageInfo& info = t->imageInfoList[i];
    auto* rt = Rect(images[i]);
    EXPECT_EQ(rt->parent(), t->gameObject()->transform());
    EXPECT_EQ(rt->anchoredPosition(), info.position + Vector2(info.offset_x, info.offset_y));
    EXPECT_EQ(rt->sizeDelta(), info.size);
    EXPECT_EQ(images[i]->GetComponent<engine::UI::Image>()->color(), info.color);
  }
  EXPECT_EQ(images[1]->GetComponent<engine::UI::Image>()->color(), engine::Color(0, 0, 1, 1));

  t->set_text("plain text");
  Frame();
  EXPECT_EQ(ChildImages(t).size(), 2u);  // the old images stay until the next frame
  Frame();
  EXPECT_TRUE(ChildImages(t).empty());
}

TEST_F(UnderLineTextTest, ATextWithoutAFontKeepsItsRecordsAndChildren) {
  UnderLineText* t = Make({300, 100}, 30, "<icon name=coin/>");
  Frame();
  Frame();
  ASSERT_EQ(ChildImages(t).size(), 1u);
  t->set_font(nullptr);
  t->set_text("<icon name=a/><icon name=b/>");
  Frame();
  Frame();
  EXPECT_EQ(t->imageInfoList.size(), 1u);
  EXPECT_EQ(ChildImages(t).size(), 1u);
}

TEST_F(UnderLineTextTest, ScreenShowsGlyphsUnderlineAndIconWhereTheLayoutPutThem) {
  fb.clearColor = {128, 128, 128, 255};
  UnderLineText* t =
      Make({400, 100}, 40, "<material=underline c=#ff0000 h=4>HH</material><icon name=coin/>");
  Frame();
  Frame();
  ASSERT_EQ(t->imageInfoList.size(), 2u);
  const RichTextImageInfo& icon = t->imageInfoList[0];
  const RichTextImageInfo& line = t->imageInfoList[1];
  // The text's centre is the screen's centre (200, 100); framebuffer rows go down.
  auto pixel = [&](float x, float y) {
    return fb.GetPixel(static_cast<int>(std::floor(200 + x)),
                       199 - static_cast<int>(std::floor(100 + y)));
  };
  const engine::Color32 red = pixel(line.position.x, line.position.y);
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 60);
  const engine::Color32 white = pixel(icon.position.x, icon.position.y);
  EXPECT_EQ(white, (engine::Color32{255, 255, 255, 255}));
  // The first H's left stem: dark pixels just inside its quad, in the middle of its height.
  const auto& mesh = t->mesh();
  const int hQuad = 34 * 4;  // behind the opening tag
  ASSERT_GT(mesh.size(), static_cast<size_t>(hQuad + 3));
  const float stemX = mesh[hQuad].position.x + 2;
  const float midY = (mesh[hQuad].position.y + mesh[hQuad + 2].position.y) / 2;
  EXPECT_LT(pixel(stemX, midY).r, 60);
}

}  // namespace
