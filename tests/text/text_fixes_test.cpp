/*
 * Runs three text helpers in a live UI scene: one swaps spaces for no-break spaces, one limits the
 * width of a self-sizing label and one strips emoji from typed input. They act by themselves, from
 * text callbacks, input events or the frame loop, so a test changes the text, calls Frame where
 * the helper needs one, and reads the result. Two of them write back into the text they watch, and
 * the counted callbacks and events show that this settles after one extra round.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/text/non_breaking_space_text.h"
#include "host/text/replace_emoji.h"
#include "host/text/text_set_max_width.h"
#include "platform/engine/ui/ui_input_field.h"
#include "platform/engine/ui/ui_layout.h"
#include "platform/engine/ui/ui_text.h"
#include "tests/text/text_test_support.h"

namespace {

using engine::UI::ContentSizeFitter;

using NonBreakingSpaceTextTest = texttest::UIScene;

TEST_F(NonBreakingSpaceTextTest, SpacesBecomeNoBreakSpacesAndTheTextIsSetOnlyWhenNeeded) {
  auto* text = Box("Text", {200, 50})->AddComponent<engine::UI::Text>();
  text->gameObject()->AddComponent<AppFramework::NonBreakingSpaceText>();
  int dirty = 0;
  // Counts every set of the text. The replacement's own set raises the callback again, but by then
  // no plain space is left, so the count stops at 2.
  text->RegisterDirtyVerticesCallback([&] { ++dirty; });
  text->set_text("a b c");
  EXPECT_EQ(text->text(), "a\u00A0b\u00A0c");
  EXPECT_EQ(text->text().find(' '), std::string::npos);
  EXPECT_EQ(dirty, 2);  // the script's set, then the replacement's
  dirty = 0;
  // Nothing to replace here, so only the caller's set is counted.
  text->set_text("abc");
  EXPECT_EQ(text->text(), "abc");
  EXPECT_EQ(dirty, 1);

  // Destroyed, the behaviour no longer touches the text.
  engine::Object::DestroyImmediate(
      text->gameObject()->GetComponent<AppFramework::NonBreakingSpaceText>());
  text->set_text("x y");
  EXPECT_EQ(text->text(), "x y");
}

class TextSetMaxWidthTest : public texttest::UIScene {
 protected:
  struct Label {
    engine::UI::Text* text;
    AppFramework::TextSetMaxWidth* cap;
  };
  // A self-sizing text of the given natural width (in letters 'a') with a width cap.
  Label Make(const std::string& content, float maxwidth) {
    // The 10 x 10 size is only a start; the fitter replaces it with the text's preferred size.
    engine::GameObject* go = Box("Label", {10, 10});
    auto* text = go->AddComponent<engine::UI::Text>();
    text->set_fontSize(20);
    text->set_text(content);
    auto* fitter = go->AddComponent<ContentSizeFitter>();
    fitter->set_horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->set_verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    go->AddComponent<engine::UI::LayoutElement>();
    // Added after the LayoutElement because it switches that element off as soon as it awakes. The
    // cap value is assigned afterwards, so it takes effect only in a later frame.
    auto* cap = go->AddComponent<AppFramework::TextSetMaxWidth>();
    cap->maxwidth = maxwidth;
    return {text, cap};
  }
};

TEST_F(TextSetMaxWidthTest, AWideTextIsHeldAtTheCapAndWrapsANarrowOneKeepsItsWidth) {
  const std::string content = "aaaa aaaa aaaa aaaa";
  Label wide = Make(content, 0);
  const float natural = wide.text->preferredWidth();
  // Guards the arithmetic below: a cap 40 under the natural width stays above 60.
  ASSERT_GT(natural, 100);
  engine::Object::DestroyImmediate(wide.text->gameObject());

  Label capped = Make(content, natural - 40);
  Label fits = Make(content, natural + 40);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_FLOAT_EQ(Rect(capped.text->gameObject())->rect().width, natural - 40);
  EXPECT_GT(capped.text->cachedTextGenerator().lineCount(), 1);
  EXPECT_FLOAT_EQ(Rect(fits.text->gameObject())->rect().width, natural);
  EXPECT_EQ(fits.text->cachedTextGenerator().lineCount(), 1);
  EXPECT_FALSE(capped.cap->enabled());  // done after its first frame

  // Scripts re-decide after changing the text, with the layout element off.
  capped.text->gameObject()->GetComponent<engine::UI::LayoutElement>()->set_enabled(false);
  capped.text->set_text("aa");
  // Lets the shorter text be laid out before the cap decides again. Since "aa" is narrower than
  // the cap, the label ends at the text's own preferred width.
  Frame();
  capped.cap->resetLayOutElement();
  Frame();
  EXPECT_FLOAT_EQ(Rect(capped.text->gameObject())->rect().width, capped.text->preferredWidth());
}

TEST_F(TextSetMaxWidthTest, ZeroMeansNoCap) {
  Label label = Make("aaaa aaaa aaaa aaaa", 0);
  auto* element = label.text->gameObject()->GetComponent<engine::UI::LayoutElement>();
  EXPECT_FALSE(element->enabled());  // switched off on awaking
  for (int i = 0; i < 3; ++i) Frame();
  // Still -1, so no cap was written into the element in those frames.
  EXPECT_EQ(element->preferredWidth(), -1);
  EXPECT_FALSE(element->enabled());
  label.cap->resetLayOutElement();
  EXPECT_FALSE(element->enabled());
  EXPECT_FLOAT_EQ(Rect(label.text->gameObject())->rect().width, label.text->preferredWidth());
}

using ReplaceEmojiTest = texttest::UIScene;

TEST_F(ReplaceEmojiTest, TypedEmojiAndSymbolsAreRemovedOtherTextStays) {
  engine::GameObject* go = Box("Input", {200, 40});
  auto* shown = go->AddComponent<engine::UI::Text>();
  auto* field = go->AddComponent<engine::UI::InputField>();
  field->set_textComponent(shown);
  go->AddComponent<AppFramework::replaceEmoji>();
  std::vector<std::string> seen;
  // Added before the filter subscribes in Frame, so the raw text is recorded first and seen[1] is
  // the filtered one.
  field->onValueChanged.AddListener([&](const std::string& s) { seen.push_back(s); });
  Frame();  // Start subscribes the filter
  field->ActivateInputField();
  // TypeText is static and names no field, hence the activation first. U+2B55 is removed while its
  // neighbour U+2B56 stays, which pins the edge of the filtered range.
  ASSERT_TRUE(engine::UI::InputField::TypeText("中\U0001F600文\u2600\u2B55\u2B56!"));
  EXPECT_EQ(field->text(), "中文\u2B56!");
  EXPECT_EQ(shown->text(), "中文\u2B56!");
  // One event for the typing, one for the filtered text; the filter's own set of an unchanged
  // text raises nothing more.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "中文\u2B56!");
  EXPECT_EQ(AppFramework::replaceEmoji::Filter("a\U0001F44D\u26A0b"), "ab");
}

}  // namespace
