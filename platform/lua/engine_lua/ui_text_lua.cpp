// Fonts and UI texts as scripts see them, with their enums (FontStyle, TextAnchor,
// HorizontalWrapMode, VerticalWrapMode).
#include <optional>
#include <string>

#include "platform/engine/assets/resources.h"
#include "platform/engine/text/font.h"
#include "platform/engine/text/utf8.h"
#include "platform/engine/ui/ui_text.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// The four enums are registered ahead of Text, whose fontStyle, alignment and overflow properties
// use them. Their names are read from the engine's tables, so they are kept in one place.
void RegisterUIText(State& state) {
  using engine::Font;
  using engine::UI::Text;
  Enum(state, "Engine", "FontStyle").Values(engine::kFontStyleNames);
  Enum(state, "Engine", "TextAnchor").Values(engine::kTextAnchorNames);
  Enum(state, "Engine", "HorizontalWrapMode").Values(engine::kHorizontalWrapModeNames);
  Enum(state, "Engine", "VerticalWrapMode").Values(engine::kVerticalWrapModeNames);

  Class<Font, engine::Object>(state, "Engine", "Font")
      // A font asset from the built-in resources ("fonts/title" for fonts/title.ttf), or nil.
      .StaticFunction("Load",
                      [](std::string name) {
                        // The result is wrapped even when nothing was loaded: the empty wrapper is
                        // what a script receives as nil. The warning carries the script-side call
                        // name, so a missing font shows up in the log although the call itself
                        // raises no error.
                        OwnedObject out{engine::Resources::Load<Font>(name)};
                        if (!out.object) WarnMissingResource("Font.Load", name, "Font");
                        return out;
                      })
      .StaticFunction("GetDefault", [] { return OwnedObject{Font::Default()}; })
      .Method("HasCharacter", [](Font* f, std::string_view ch) {
        // Only the first code point is tested, so "AB" asks about "A" alone. An empty string
        // decodes to nothing and answers false before cps[0] is touched.
        const std::u32string cps = engine::text::DecodeUtf8(ch);
        return !cps.empty() && f->HasCharacter(cps[0]);
      });

  // The font getter hands out a plain pointer, and the setter goes through Font::ShareOf to get
  // back the shared handle that set_font takes. pixelsPerUnit, preferredWidth and preferredHeight
  // have no setter, so scripts can only read them.
  Class<Text, engine::UI::Graphic>(state, "Engine", "Text")
      .Property("text", &Text::text, [](Text* t, std::string s) { t->set_text(std::move(s)); })
      .Property(
          "font", [](Text* t) { return t->font().get(); },
          [](Text* t, Font* f) { t->set_font(Font::ShareOf(f)); })
      .Property("fontSize", &Text::fontSize, &Text::set_fontSize)
      .Property("fontStyle", &Text::fontStyle, &Text::set_fontStyle)
      .Property("alignment", &Text::alignment, &Text::set_alignment)
      .Property("lineSpacing", &Text::lineSpacing, &Text::set_lineSpacing)
      .Property("supportRichText", &Text::supportRichText, &Text::set_supportRichText)
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::set_horizontalOverflow)
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::set_verticalOverflow)
      .Property("pixelsPerUnit", &Text::pixelsPerUnit)
      .Property("preferredWidth", [](Text* t) { return t->preferredWidth(); })
      .Property("preferredHeight", [](Text* t) { return t->preferredHeight(); });
  RegisterComponentType<Text>(state);
}

}  // namespace lua::engine_face
