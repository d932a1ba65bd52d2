// Rich-text markup over arbitrary text: the underline parser alone, then a text with icons and
// underlines laid out, meshed and given its images, at sizes and box widths the input picks.
// Tags must lie inside the text, icon records inside the layout, and nothing may blow up.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/text/rich_text.h"
#include "host/text/under_line_text.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/text/font.h"
#include "platform/engine/text/utf8.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_image.h"

namespace {

using AppFramework::RichTextParser;
using AppFramework::RichTextTagType;
using AppFramework::UnderLineText;

struct Scene {
  engine::Engine engine;
  engine::GameObject* canvas = nullptr;
  engine::GameObject* box = nullptr;
  UnderLineText* text = nullptr;
  Scene() {
    canvas = engine::GameObject::CreateUI("Canvas");
    auto* rt = static_cast<engine::RectTransform*>(canvas->transform());
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({400, 200});
    canvas->AddComponent<engine::UI::Canvas>();
    box = engine::GameObject::CreateUI("Text", canvas->transform());
    text = box->AddComponent<UnderLineText>();
  }
};

Scene* gScene = nullptr;

void CheckTags(std::string_view input) {
  RichTextParser parser;
  const std::string text = engine::text::SanitizeUtf8(input);
  const auto count = static_cast<int32_t>(engine::text::CodePointCount(text));
  for (const auto& tag : parser.Parse(input)) {
    if (tag->tagType() != RichTextTagType::Underline) fuzz::Fail("a tag that is no underline");
    if (tag->start < 0 || tag->end < tag->start || tag->end >= count)
      fuzz::Fail("a span outside the text");
    const auto& u = static_cast<const AppFramework::RichTextUnderlineTag&>(*tag);
    if (!std::isfinite(u.height) || !std::isfinite(u.offset_x) || !std::isfinite(u.offset_y) ||
        !std::isfinite(u.a))
      fuzz::Fail("an underline value is not finite");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  if (!engine::Font::Default()) fuzz::Fail("the built-in font is missing");
  gScene = new Scene();
  return 0;
}

// Byte 0: font size; byte 1: box width; byte 2: wrap, overflow, alignment and whether to
// measure; the rest: text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int fontSize = 1 + data[0] % 64;
  const float width = data[1] == 0 ? 0.0f : 4.0f * data[1];
  const uint8_t flags = data[2];
  const std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);

  CheckTags(input);

  UnderLineText* t = gScene->text;
  auto* rt = static_cast<engine::RectTransform*>(gScene->box->transform());
  rt->set_sizeDelta({width, 100});
  t->set_fontSize(fontSize);
  t->set_horizontalOverflow(flags & 1 ? engine::HorizontalWrapMode::Overflow
                                      : engine::HorizontalWrapMode::Wrap);
  t->set_verticalOverflow(flags & 2 ? engine::VerticalWrapMode::Overflow
                                    : engine::VerticalWrapMode::Truncate);
  t->set_alignment(static_cast<engine::TextAnchor>((flags >> 2) % 9));
  t->set_text(std::string(input));

  if (flags & 0x80) {  // the layout's measures, for some inputs only: each is a layout more
    (void)t->preferredWidth();
    (void)t->preferredHeight();
  }
  t->Rebuild();
  const size_t vertices = t->cachedTextGenerator().verts().size();
  for (const auto& info : t->imageInfoList) {
    if (info.startVertex < 0 || static_cast<size_t>(info.startVertex) > vertices)
      fuzz::Fail("a rectangle outside the layout");
  }
  t->Update();  // the images of the rectangles
  gScene->engine.Tick(1.0 / 60);
  return 0;
}
