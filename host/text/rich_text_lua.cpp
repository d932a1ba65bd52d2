// The markup model as scripts see it: the tag enums and records, the parsers and the rectangle
// record. Tag lists cross as Lua arrays of tag objects.
#include <memory>
#include <string>
#include <vector>

#include "host/text/rich_text.h"
#include "host/text/text_lua.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

// Enums are bound before the records that use them, and RichTextTag before RichTextUnderlineTag,
// which names it as its base.
void RegisterRichText(lua::State& L) {
  lua::Enum(L, "AppFramework", "RichTextTagType")
      .Value("None", RichTextTagType::None)
      .Value("Underline", RichTextTagType::Underline);
  lua::Enum(L, "AppFramework", "RichTextResourceType").Value("Image", RichTextResourceType::Image);

  // The base record gets no constructor here, so scripts meet it through the parsers or through a
  // derived tag. tagType is bound through a getter because it is a call on the tag, not a field.
  lua::Class<RichTextTag>(L, "AppFramework", "RichTextTag")
      .Property("start", &RichTextTag::start)
      .Property("end", &RichTextTag::end)
      .Property("tagType", [](RichTextTag* t) { return t->tagType(); })
      .Method("SetValue",
              [](RichTextTag* t, std::string key, std::string value) { t->SetValue(key, value); });
  lua::Class<RichTextUnderlineTag, RichTextTag>(L, "AppFramework", "RichTextUnderlineTag")
      .Constructor<>()
      .Property("color", &RichTextUnderlineTag::color)
      .Property("a", &RichTextUnderlineTag::a)
      .Property("height", &RichTextUnderlineTag::height)
      .Property("offset_x", &RichTextUnderlineTag::offset_x)
      .Property("offset_y", &RichTextUnderlineTag::offset_y);

  // Vertex fields count four vertices per character of the laid-out text: an icon after 10
  // characters that takes 3 placeholders has startVertex 40 and vertexLength 12. UnderLineText
  // computes size as half the font size times each scale, so font size 20 with widthScale 2 gives
  // a width of 20. Underline segments use the same record with an empty name.
  lua::Class<RichTextImageInfo>(L, "AppFramework", "RichTextImageInfo")
      .Constructor<>()
      .Property("name", &RichTextImageInfo::name)
      .Property("size", &RichTextImageInfo::size)
      .Property("position", &RichTextImageInfo::position)
      .Property("startVertex", &RichTextImageInfo::startVertex)
      .Property("vertexLength", &RichTextImageInfo::vertexLength)
      .Property("color", &RichTextImageInfo::color)
      .Property("widthScale", &RichTextImageInfo::widthScale)
      .Property("heightScale", &RichTextImageInfo::heightScale)
      .Property("offset_x", &RichTextImageInfo::offset_x)
      .Property("offset_y", &RichTextImageInfo::offset_y)
      .Method("SetValue", [](RichTextImageInfo* i, std::string key, std::string value) {
        i->SetValue(key, value);
      });

  // Parse takes no arguments, so its input has to be in the object, in fields such as content,
  // start and end, before the call.
  lua::Class<RichTextTagParser>(L, "AppFramework", "RichTextTagParser")
      .Constructor<>()
      .Property("content", &RichTextTagParser::content)
      .Property("start", &RichTextTagParser::start)
      .Property("end", &RichTextTagParser::end)
      .Method("Parse", [](RichTextTagParser* p) { return p->Parse(); });

  // Tag positions count characters of the string passed in. UnderLineText parses the text after
  // icon tags became placeholders, so tags from the raw markup do not line up with its vertices
  // when icons come first.
  lua::Class<RichTextParser>(L, "AppFramework", "RichTextParser")
      .Constructor<>()
      // Gives the array of tags (inner spans first).
      .Method("Parse", [](RichTextParser* p, std::string text) { return p->Parse(text); });
}

}  // namespace AppFramework
