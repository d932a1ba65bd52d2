// The engine's text stack: regular expressions, the text generator, UI texts, layout and input
// fields.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/assets/resources.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/render/render.h"
#include "platform/engine/text/font.h"
#include "platform/engine/text/regex.h"
#include "platform/engine/text/text_generator.h"
#include "platform/engine/text/utf8.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_input_field.h"
#include "platform/engine/ui/ui_layout.h"
#include "platform/engine/ui/ui_text.h"
#include "tests/engine/support_fixture.h"

namespace {

using engine::TextGenerationSettings;
using engine::TextGenerator;
using engine::UIVertex;
using engine::Vector2;

// Exercises the text stack from raw bytes to drawn pixels: a Unicode-aware regex, UTF-8 repair,
// glyph layout, font loading, and UI text with fitting and typing. A typical generator test builds
// its input with Settings, calls Populate and reads back vertices and lines, where character i
// owns the four vertices from i * 4. Expected widths and line heights are measured from the same
// built-in font, so they are not tied to fixed pixel values. The UI tests share a fixture with one
// engine, its passes and a framebuffer; where layout or pixels matter, Frame ticks the engine
// before drawing.
std::shared_ptr<engine::Font> DefaultFont() {
  auto font = engine::Font::Default();
  // A fatal gtest assertion needs a function returning void, so this records the failure and still
  // hands back the null font.
  if (!font) ADD_FAILURE() << "the built-in font is missing (fonts-dejavu-core)";
  return font;
}

// Fields not set here keep the defaults of TextGenerationSettings; the truncation test relies on
// that for its first vertical overflow mode.
TextGenerationSettings Settings(Vector2 extents, int size = 20) {
  TextGenerationSettings s;
  s.font = DefaultFont();
  s.fontSize = size;
  s.generationExtents = extents;
  s.pivot = {0, 1};  // positions relative to the top-left corner
  return s;
}

// True when the four corners of the character's quad share one x and y. The comparison is exact,
// so a quad that is merely thin does not count. The caller must have checked that the vertices
// exist.
bool Collapsed(const std::vector<UIVertex>& v, int character) {
  const auto& q = v[character * 4];
  for (int k = 1; k < 4; ++k) {
    const auto& p = v[character * 4 + k].position;
    if (p.x != q.position.x || p.y != q.position.y) return false;
  }
  return true;
}

float Advance(char32_t cp, int size) {
  return DefaultFont()->Glyph(cp, size, engine::FontStyle::Normal).advance;
}

TEST(TextRegex, WordAndSpaceClassesCoverUnicode) {
  // Both classes must know Unicode: an ASCII-only \w would miss the key 名前, and an ASCII-only \s
  // would let the first value run on through the no-break space and swallow the second pair.
  engine::text::Regex word("(\\w+)=([^\\s]+)");
  const std::string text =
      "名前=中文\xC2\xA0"
      "é=1";
  std::vector<std::string> keys, values;
  word.ForEach(text, [&](const engine::text::Regex::Match& m) {
    keys.emplace_back(m.Group(text, 1));
    values.emplace_back(m.Group(text, 2));
  });
  // The no-break space is a blank, so it ends the first value.
  EXPECT_EQ(keys, (std::vector<std::string>{"名前", "é"}));
  EXPECT_EQ(values, (std::vector<std::string>{"中文", "1"}));
  // Both ends of the range are inclusive: U+2600 and U+2B55 go, while U+2B56, one past the end,
  // stays.
  EXPECT_EQ(engine::text::Regex("[\\x{2600}-\\x{2B55}]").RemoveAll("a\u2600b\u2B55c\u2B56"),
            "abc\u2B56");
}

TEST(TextUtf8, InvalidBytesBecomeReplacementCharacters) {
  // One U+FFFD for a character cut short, one for each byte that starts nothing.
  EXPECT_EQ(engine::text::SanitizeUtf8("a\xFF"
                                       "b\xE4\xB8"),
            "a\uFFFDb\uFFFD");
  // 0xC0 can start no character and 0xAF is a continuation byte on its own, giving two
  // replacements. F0 9F 98 is a four-byte character missing its last byte, giving one more, and
  // the A after it must survive.
  EXPECT_EQ(engine::text::SanitizeUtf8("\xC0\xAF\xF0\x9F\x98"
                                       "A"),
            "\uFFFD\uFFFD\uFFFDA");
  // After 0xED only 80 to 9F may follow, so A0 ends the sequence at once and each of the three
  // bytes is replaced separately.
  EXPECT_EQ(engine::text::DecodeUtf8("\xED\xA0\x80").size(), 3u);  // an encoded surrogate
  EXPECT_TRUE(engine::text::IsValidUtf8("中文 \U0001F600"));
}

TEST(TextGeneratorTest, FourVerticesPerCharacterMarkupIncludedPlusTheEndQuad) {
  struct Case {
    const char* text;
    bool rich;
    // Counted in code points, markup included: "<b>Hi</b>" is 3 + 2 + 4 = 9, with the tags at 0 to
    // 2 and 5 to 8. An index into the source text therefore also finds its quad.
    int characters;
    std::vector<int> collapsed;  // characters whose quads collapse
    std::vector<int> inked;      // characters drawn with ink
  };
  const Case cases[] = {
      {"abc", true, 3, {}, {0, 1, 2}},
      {"<b>Hi</b>", true, 9, {0, 1, 2, 5, 6, 7, 8}, {3, 4}},
      {"<color=#ff0000>x</color>", true, 24, {0, 14, 16, 23}, {15}},
      {"<size=30>x</size>", true, 17, {0, 8, 10, 16}, {9}},
      {"<material=underline c=#ff0000 h=2>Hi</material>", true, 47, {0, 33, 36, 46}, {34, 35}},
      // Not tags: closing a kind that is not open, a colour that does not parse, rich text off.
      {"</b>x", true, 5, {}, {0, 1, 2, 4}},
      {"<color=nope>x", true, 13, {}, {0, 12}},
      {"<b>x</b>", false, 8, {}, {0, 1, 3, 4}},
      {"a\nb", true, 3, {1}, {0, 2}},
      {"a\xFF"
       "b",
       true,
       3,
       {},
       {0, 1, 2}},  // U+FFFD for the bad byte
  };
  // One generator serves all the cases, so each Populate has to replace the previous result
  // completely; a leftover quad would break the count below.
  TextGenerator gen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextGenerationSettings s = Settings({400, 200});
    s.richText = c.rich;
    ASSERT_TRUE(gen.Populate(c.text, s));
    // The end quad accounts for the + 1: "abc" gives (3 + 1) * 4 = 16 vertices. The check is fatal
    // because the loops below index by character.
    ASSERT_EQ(gen.vertexCount(), (c.characters + 1) * 4);
    for (int i : c.collapsed) EXPECT_TRUE(Collapsed(gen.verts(), i)) << "character " << i;
    for (int i : c.inked) {
      const auto& v = gen.verts();
      // Corners run top-left, top-right, bottom-right, bottom-left with y pointing up, so corner 1
      // minus corner 0 is the width and corner 0 minus corner 3 the height.
      EXPECT_GT(v[i * 4 + 1].position.x - v[i * 4].position.x, 0) << "character " << i;
      EXPECT_GT(v[i * 4].position.y - v[i * 4 + 3].position.y, 0) << "character " << i;
    }
  }
}

TEST(TextGeneratorTest, RichTextSizeAndColourReachTheGlyphs) {
  TextGenerator gen;
  ASSERT_TRUE(gen.Populate("a<size=40><color=#00ff00>a</color></size>", Settings({400, 200})));
  const auto& v = gen.verts();
  const float small = v[0].position.y - v[3].position.y;
  // The second "a" is character 25: one letter, nine characters of size tag and fifteen of colour
  // tag come before it.
  const float big = v[25 * 4].position.y - v[25 * 4 + 3].position.y;
  // Size 40 against the base size 20 should give about twice the height; 1.6 leaves room for
  // rounding to pixels.
  EXPECT_GT(big, small * 1.6f);
  EXPECT_EQ(v[25 * 4].color, (engine::Color32{0, 255, 0, 255}));
  EXPECT_EQ(v[0].color, (engine::Color32{255, 255, 255, 255}));
  // Sizes past the largest are the largest, however far past.
  auto height = [&gen](const std::string& text) {
    // The box is empty, yet the glyph is read back, so this relies on a zero extent not truncating
    // the line.
    EXPECT_TRUE(gen.Populate(text, Settings({0, 0})));
    // A byte offset serves as a character index here only because the texts are plain ASCII. For
    // "<size=1000>a" it is 11.
    const size_t at = text.find('>') + 1;
    return gen.verts()[at * 4].position.y - gen.verts()[at * 4 + 3].position.y;
  };
  const float largest = height("<size=1000>a");
  // "big" was measured at size 40, so the largest size must be well beyond 400; the equality on
  // the next line also puts it at 1000 or below.
  EXPECT_GT(largest, big * 10);
  EXPECT_EQ(height("<size=5000>a"), largest);
  // 1e30 does not fit in an int, so the number has to be limited before it is converted.
  EXPECT_EQ(height("<size=1e30>a"), largest);
}

TEST(TextGeneratorTest, WrapsAtSpacesButNeverAtNoBreakSpaces) {
  const float a = Advance(U'a', 20), space = Advance(U' ', 20);
  const float width = a * 5;  // "aaa aaa" does not fit, "aaa " does
  TextGenerator gen;
  ASSERT_TRUE(gen.Populate("aaa aaa", Settings({width, 200})));
  ASSERT_EQ(gen.lineCount(), 2);
  // The blank at index 3 stays with the first line, so the second starts at the letter after it.
  EXPECT_EQ(gen.lines()[1].startCharIdx, 4);
  const auto& v = gen.verts();
  EXPECT_LT(v[4 * 4 + 3].position.y, v[0 + 3].position.y);      // lower line
  EXPECT_NEAR(v[4 * 4 + 3].position.x, v[3].position.x, 1.0f);  // back at the left
  EXPECT_NEAR(gen.lines()[0].width, 3 * a, 1.0f);               // trailing space left out

  ASSERT_TRUE(gen.Populate("aaa\u00A0aaa", Settings({width, 200})));
  ASSERT_EQ(gen.lineCount(), 2);
  // With no place to wrap, the run is split where it stops fitting: four letters and the blank
  // take 4a + space, which fits in 5a, and a fifth letter would take 5a + space.
  EXPECT_EQ(gen.lines()[1].startCharIdx, 5);  // broken between letters, after the fifth
  (void)space;
}

// A word carried to the next line by the wrap sits where an explicit line break puts it: its
// first glyph keeps its side bearing, on the fast path (ASCII), the slow one (other characters),
// after markup and between ideographs.
TEST(TextGeneratorTest, CarriedWordsStartWhereAnExplicitBreakPutsThem) {
  struct Case {
    const char* name;
    // Held as code points so that size() and the indices below count characters. The broken form
    // has one character more, the line feed.
    std::u32string wrapped, broken;  // the same text with the wrap's break spelled out
    float width;                     // a box the first line fills
  };
  // Measured at 40, the size passed to Settings below; the box widths only make sense when the two
  // agree.
  const float a = Advance(U'a', 40);
  const std::vector<Case> cases = {
      {"ascii", U"aaa Wxyz", U"aaa \nWxyz", a * 5},
      {"side bearing", U"aaa bird", U"aaa \nbird", a * 5},
      {"negative side bearing", U"aaa jump", U"aaa \njump", a * 5},
      {"accented", U"\u00e9\u00e9\u00e9 \u00f1\u00e9\u00e9",
       U"\u00e9\u00e9\u00e9 \n\u00f1\u00e9\u00e9", a * 5},
      {"after markup", U"aaa <b>bird</b>", U"aaa \n<b>bird</b>", a * 5},
      {"ideographs", U"\u56fd\u56fd\u56fd\u56fd", U"\u56fd\u56fd\n\u56fd\u56fd",
       Advance(U'\u56fd', 40) * 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextGenerationSettings s = Settings({c.width, 400}, 40);
    s.richText = true;
    auto utf8 = [](const std::u32string& t) {
      std::string out;
      for (char32_t cp : t) engine::text::AppendUtf8(out, cp);
      return out;
    };
    // Two generators, because both results are read side by side and a second Populate on one
    // would overwrite the first.
    TextGenerator wrap, brk;
    ASSERT_TRUE(wrap.Populate(utf8(c.wrapped), s));
    ASSERT_TRUE(brk.Populate(utf8(c.broken), s));
    ASSERT_EQ(wrap.lineCount(), 2);
    ASSERT_EQ(brk.lineCount(), 2);
    // The starts differ by the inserted line feed: in the "ascii" case the second line begins at 4
    // when wrapped and at 5 when broken. Adding the same k to each then pairs up equal characters.
    const int w0 = wrap.lines()[1].startCharIdx, b0 = brk.lines()[1].startCharIdx;
    EXPECT_EQ(wrap.lines()[1].width, brk.lines()[1].width);
    for (size_t k = 0; k + b0 < c.broken.size(); ++k)
      for (int corner = 0; corner < 4; ++corner) {
        const auto& pw = wrap.verts()[(w0 + k) * 4 + corner].position;
        const auto& pb = brk.verts()[(b0 + k) * 4 + corner].position;
        // Compared exactly, without a tolerance, so a shift of even a fraction of a pixel between
        // the two ways of breaking fails.
        EXPECT_EQ(pw.x, pb.x) << "character " << k << " of the second line, corner " << corner;
        EXPECT_EQ(pw.y, pb.y) << "character " << k << " of the second line, corner " << corner;
      }
  }
}

TEST(TextGeneratorTest, TruncatedLinesGetNoVerticesAndOverflowKeepsThem) {
  auto font = DefaultFont();
  const float line = font->LineMetrics(20).lineHeight;
  TextGenerator gen;
  // Room for one and a half lines: the first fits and the second, which needs two full line
  // heights, does not.
  TextGenerationSettings s = Settings({400, line * 1.5f});
  ASSERT_TRUE(gen.Populate("ab\ncd\nef", s));
  EXPECT_EQ(gen.vertexCount(), (3 + 1) * 4);  // "ab\n" and the end quad
  s.verticalOverflow = engine::VerticalWrapMode::Overflow;
  ASSERT_TRUE(gen.Populate("ab\ncd\nef", s));
  // The eight characters include both line feeds, which keep their quads as well, so the count is
  // 36.
  EXPECT_EQ(gen.vertexCount(), (8 + 1) * 4);
}

TEST(TextGeneratorTest, AlignmentPlacesLinesInTheRectangleAroundThePivot) {
  TextGenerator gen;
  TextGenerationSettings s = Settings({200, 100});
  // With the pivot in the middle, the 200 by 100 box spans -100 to 100 across and -50 to 50 up.
  s.pivot = {0.5f, 0.5f};
  s.textAnchor = engine::TextAnchor::MiddleCenter;
  ASSERT_TRUE(gen.Populate("abcd", s));
  const auto& v = gen.verts();
  // Bottom-left corner of the first letter and bottom-right corner of the last. Ink does not fill
  // the whole advance, hence the tolerance of two pixels.
  const float left = v[3].position.x, right = v[3 * 4 + 2].position.x;
  EXPECT_NEAR((left + right) / 2, 0, 2.0f);
  s.textAnchor = engine::TextAnchor::UpperRight;
  ASSERT_TRUE(gen.Populate("abcd", s));
  EXPECT_NEAR(gen.verts()[3 * 4 + 2].position.x, 100, 2.0f);
  EXPECT_LT(gen.verts()[0].position.y, 50.5f);
}

TEST(TextGeneratorTest, PreferredSizes) {
  TextGenerator gen;
  const TextGenerationSettings s = Settings({0, 0});
  EXPECT_NEAR(gen.GetPreferredWidth("aaa", s), 3 * Advance(U'a', 20), 0.01f);
  // The widest line decides, here "aaa" over "aa", and the empty bold tags add nothing.
  EXPECT_NEAR(gen.GetPreferredWidth("<b></b>aa\naaa", s), 3 * Advance(U'a', 20), 0.01f);
  const float line = DefaultFont()->LineMetrics(20).lineHeight;
  // The box is only 10 high, yet three full lines are reported: the preferred height does not
  // depend on the height available.
  EXPECT_NEAR(gen.GetPreferredHeight("a\nb\nc", Settings({400, 10})), 3 * line, 0.01f);
}

TEST(FontTest, FontAssetsLoadFromTheBuiltInResources) {
  engine::testing::TempDir dir;
  const std::string res = (dir / "game/Assets/Resources").string();
  std::ifstream mono("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  ASSERT_TRUE(mono) << "fonts-dejavu-core ships DejaVuSansMono.ttf";
  engine::testing::WriteFile(res + "/fonts/mono.ttf",
                             std::string(std::istreambuf_iterator<char>(mono), {}));
  engine::testing::WriteFile(res + "/fonts/broken.ttf", "not a font");
  // Resource names resolve against the game folder of this profile, without the extension.
  // Declared after the temporary folder, the scope is destroyed first and so restores the old
  // profile before the folder object goes.
  engine::testing::ProfileScope scope(
      engine::LaunchProfile::Editor((dir / "game").string(), (dir / "data").string()));

  auto font = engine::Resources::Load<engine::Font>("fonts/mono");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->name(), "mono");
  EXPECT_EQ(engine::Resources::Load<engine::Font>("fonts/mono"), font);  // loaded once
  // Monospaced: an 'i' takes as much room as an 'm', unlike in the built-in font.
  EXPECT_EQ(font->Glyph(U'i', 20, engine::FontStyle::Normal).advance,
            font->Glyph(U'm', 20, engine::FontStyle::Normal).advance);
  EXPECT_LT(Advance(U'i', 20), Advance(U'm', 20));
  // A file that exists but cannot be parsed gives the same null as a missing one.
  EXPECT_EQ(engine::Resources::Load<engine::Font>("fonts/broken"), nullptr);
  EXPECT_EQ(engine::Resources::Load<engine::Font>("fonts/missing"), nullptr);
  std::string error;
  EXPECT_EQ(engine::Font::FromFile((dir / "nowhere.ttf").string(), &error), nullptr);
  EXPECT_NE(error.find("nowhere.ttf"), std::string::npos) << error;
}

TEST(TextGeneratorTest, WithoutAFontThereIsNoLayout) {
  TextGenerator gen;
  TextGenerationSettings s;
  EXPECT_FALSE(gen.Populate("abc", s));
  // Not even the end quad is produced, unlike for an empty layout that has a font.
  EXPECT_EQ(gen.vertexCount(), 0);
}

// Member order matters: the passes take a reference to the engine, so it has to be built before
// them and destroyed after them.
class UITextTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::RenderPass render{engine};
  engine::UI::LayoutPass layout{engine};
  engine::Framebuffer fb{200, 100};

  // A pivot of (0, 0) puts the canvas's lower left corner at its own origin, and its size equals
  // the framebuffer's, so one world unit is one pixel.
  engine::GameObject* Canvas() {
    engine::GameObject* root = engine::GameObject::CreateUI("Canvas");
    auto* rt = static_cast<engine::RectTransform*>(root->transform());
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({200, 100});
    root->AddComponent<engine::UI::Canvas>();
    return root;
  }
  engine::UI::Text* Label(engine::GameObject* canvas, Vector2 size) {
    engine::GameObject* go = engine::GameObject::CreateUI("Label", canvas->transform());
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->set_sizeDelta(size);
    return go->AddComponent<engine::UI::Text>();
  }
  void Frame() {
    // The tick has to come first, so that the drawing shows the state this frame's update leaves
    // behind.
    engine.Tick(1.0 / 60);
    render.Draw(fb);
  }
};

TEST_F(UITextTest, GlyphsAreBlendedWhereTheMeshPutsThem) {
  fb.clearColor = {255, 255, 255, 255};
  engine::UI::Text* text = Label(Canvas(), {200, 100});
  text->set_fontSize(40);
  text->set_text("H");
  Frame();
  ASSERT_GE(text->mesh().size(), 4u);
  // The H's left stem lies at the left of its quad, in the text's colour (black).
  Vector2 tl(text->mesh()[0].position.x, text->mesh()[0].position.y);
  Vector2 br(text->mesh()[2].position.x, text->mesh()[2].position.y);
  auto* t = text->gameObject()->transform();
  const engine::Vector3 a = t->TransformPoint(engine::Vector3(tl.x, tl.y, 0));
  const engine::Vector3 b = t->TransformPoint(engine::Vector3(br.x, br.y, 0));
  // Two pixels in from the quad's left edge and halfway up, where the stem is solid.
  const int x = static_cast<int>(a.x) + 2, y = static_cast<int>((a.y + b.y) / 2);
  // World y points up while pixel rows count down from the top, so height y in the 100-row image
  // is row 99 - y.
  EXPECT_LT(fb.GetPixel(x, 99 - y).r, 80) << "no ink at the stem";
  EXPECT_EQ(fb.GetPixel(static_cast<int>(b.x) + 5, 99 - y).r, 255) << "ink right of the glyph";
  int dark = 0;
  // Counting over the whole image asks for a glyph's worth of ink, not just one dark pixel at the
  // probed spot.
  for (auto p : fb.pixels()) dark += p.r < 128;
  EXPECT_GT(dark, 40);
}

TEST_F(UITextTest, ContentSizeFitterAndLayoutElementSizeTheText) {
  // Deliberately the wrong size for the text, so the fitter has to change both directions.
  engine::UI::Text* text = Label(Canvas(), {10, 10});
  text->set_text("aaaaaa");
  auto* fitter = text->gameObject()->AddComponent<engine::UI::ContentSizeFitter>();
  fitter->set_horizontalFit(engine::UI::ContentSizeFitter::FitMode::PreferredSize);
  fitter->set_verticalFit(engine::UI::ContentSizeFitter::FitMode::PreferredSize);
  Frame();
  auto* rt = static_cast<engine::RectTransform*>(text->gameObject()->transform());
  const float natural = text->preferredWidth();
  // The test sets no size, so 14 is the component's default.
  EXPECT_NEAR(natural, 6 * Advance(U'a', 14), 0.01f);
  EXPECT_FLOAT_EQ(rt->rect().width, natural);
  const float line = DefaultFont()->LineMetrics(14).lineHeight;
  EXPECT_NEAR(rt->rect().height, line, 0.01f);

  // A layout element wins over the text and makes it wrap onto more lines.
  auto* element = text->gameObject()->AddComponent<engine::UI::LayoutElement>();
  // Half the natural width holds three of the six letters, so the text needs at least two lines.
  element->set_preferredWidth(natural / 2);
  Frame();
  EXPECT_FLOAT_EQ(rt->rect().width, natural / 2);
  Frame();  // the height follows the wrapped width
  EXPECT_GT(rt->rect().height, line * 1.5f);
  // A disabled element no longer counts, and the width falls back to the text's own.
  element->set_enabled(false);
  Frame();
  EXPECT_FLOAT_EQ(rt->rect().width, natural);
}

TEST_F(UITextTest, TypedTextGoesToTheFocusedFieldOnly) {
  engine::GameObject* canvas = Canvas();
  engine::UI::Text* shown = Label(canvas, {200, 30});
  auto* field = shown->gameObject()->AddComponent<engine::UI::InputField>();
  field->set_textComponent(shown);
  std::vector<std::string> changes, ends;
  field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
  field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

  // With no field focused the text is refused, and it must not turn up later: "lost" is absent
  // from the changes below.
  EXPECT_FALSE(engine::UI::InputField::TypeText("lost"));
  field->ActivateInputField();
  EXPECT_TRUE(field->isFocused());
  EXPECT_TRUE(engine::UI::InputField::TypeText("ab"));
  // The backspace removes the "c" just typed, leaving "abd". The listener hears once per call,
  // with the final text, and never sees the steps between.
  EXPECT_TRUE(engine::UI::InputField::TypeText("c\bd"));
  // The limit counts characters, not bytes: "abd" leaves room for one, so 中 is kept although it
  // takes three bytes, and the other two are dropped. The call still returns true.
  field->set_characterLimit(4);
  EXPECT_TRUE(engine::UI::InputField::TypeText("中文字"));
  EXPECT_EQ(field->text(), "abd中");
  EXPECT_EQ(shown->text(), "abd中");
  field->set_text("abd中");  // unchanged: no event
  EXPECT_EQ(changes, (std::vector<std::string>{"ab", "abd", "abd中"}));
  // A line feed is not inserted here: it ends the edit, reports the final text once and gives up
  // the focus, so the next call is refused.
  EXPECT_TRUE(engine::UI::InputField::TypeText("\n"));
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, (std::vector<std::string>{"abd中"}));
  EXPECT_FALSE(engine::UI::InputField::TypeText("x"));
}

}  // namespace
