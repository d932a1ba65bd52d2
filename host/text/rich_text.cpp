#include "host/text/rich_text.h"

#include <charconv>
#include <cmath>

#include "platform/engine/text/regex.h"
#include "platform/engine/text/utf8.h"

namespace AppFramework {
namespace {

using engine::text::Regex;

const Regex& MaterialTagRegex() {
  static const Regex re("</*material[^>]*>");
  return re;
}
const Regex& OpeningTagRegex() {
  static const Regex re("<material=([^>\\s]+)([^>]*)>");
  return re;
}
const Regex& AttributeRegex() {
  static const Regex re("(\\w+)=([^\\s]+)");
  return re;
}

}  // namespace

float ParseMarkupFloat(std::string_view text) {
  // Surrounding blanks and a leading '+' are accepted, as the game's number parser does.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

void RichTextUnderlineTag::SetValue(std::string_view key, std::string_view value) {
  if (key == "c") {
    engine::Color parsed;
    color = engine::ParseHtmlString(value, parsed) ? parsed : engine::Color();
  } else if (key == "h") {
    height = ParseMarkupFloat(value);
  } else if (key == "x") {
    offset_x = ParseMarkupFloat(value);
  } else if (key == "y") {
    offset_y = ParseMarkupFloat(value);
  } else if (key == "a") {
    a = ParseMarkupFloat(value);
  }
}

void RichTextImageInfo::SetValue(std::string_view key, std::string_view value) {
  if (key == "w") {
    widthScale = ParseMarkupFloat(value);
  } else if (key == "h") {
    heightScale = ParseMarkupFloat(value);
  } else if (key == "x") {
    offset_x = ParseMarkupFloat(value);
  } else if (key == "y") {
    offset_y = ParseMarkupFloat(value);
  }
}

std::shared_ptr<RichTextTag> RichTextTagParser::Parse() const {
  const std::string text = engine::text::SanitizeUtf8(content);
  Regex::Match m;
  if (!OpeningTagRegex().Search(text, 0, &m)) return nullptr;
  const std::string_view name = m.Group(text, 1);
  if (name.starts_with("#")) return nullptr;
  if (name != "underline") return nullptr;
  auto tag = std::make_shared<RichTextUnderlineTag>();
  tag->start = start;
  tag->end = end;
  const std::string_view attributes = m.Group(text, 2);
  if (!attributes.empty()) {
    AttributeRegex().ForEach(attributes, [&](const Regex::Match& a) {
      tag->SetValue(a.Group(attributes, 1), a.Group(attributes, 2));
    });
  }
  return tag;
}

const std::vector<std::shared_ptr<RichTextTag>>& RichTextParser::Parse(std::string_view input) {
  tagParserStack.clear();
  tagList.clear();
  const std::string sanitized =
      engine::text::IsValidUtf8(input) ? std::string() : engine::text::SanitizeUtf8(input);
  std::string_view text = sanitized.empty() ? input : std::string_view(sanitized);
  // Every match ends at a '>': searching only up to the last one keeps a text full of
  // unterminated "<material" from being rescanned at each of them.
  const size_t lastClose = text.rfind('>');
  if (lastClose == std::string_view::npos) return tagList;
  text = text.substr(0, lastClose + 1);

  engine::text::CodePointCounter index(text);
  MaterialTagRegex().ForEach(text, [&](const Regex::Match& m) {
    const std::string_view match = m.Group(text, 0);
    const int32_t at = static_cast<int32_t>(index.IndexOf(m.begin[0]));
    if (match != "</material>") {
      RichTextTagParser parser;
      parser.content.assign(match);
      parser.start = at + static_cast<int32_t>(engine::text::CodePointCount(match));
      tagParserStack.push_back(std::move(parser));
      return;
    }
    if (tagParserStack.empty()) return;
    RichTextTagParser parser = std::move(tagParserStack.back());
    tagParserStack.pop_back();
    parser.end = at - 1;
    if (parser.end < parser.start) return;
    if (auto tag = parser.Parse()) tagList.push_back(std::move(tag));
  });
  tagParserStack.clear();
  return tagList;
}

}  // namespace AppFramework
