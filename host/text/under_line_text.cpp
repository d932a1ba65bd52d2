#include "host/text/under_line_text.h"

#include <algorithm>
#include <cmath>

#include "host/text/rich_text_resource_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/text/regex.h"
#include "platform/engine/text/utf8.h"
#include "platform/engine/ui/ui_image.h"

namespace AppFramework {
namespace {

using engine::Vector2;
using engine::text::Regex;

const Regex& ImageTagRegex() {
  static const Regex re("<icon name=([^>\\s]+)([^>]*)/>");
  return re;
}
const Regex& ImageParaRegex() {
  static const Regex re("(\\w+)=([^\\s]+)");
  return re;
}

// Placeholders one icon may take: far wider than any screen at any font size. All icons of a
// text together take at most this many more than the text has characters, so that markup cannot
// make the laid-out text more than about twice its own length.
constexpr int kMaxIconPlaceholders = 1024;

// Images a text may draw (icons and underline segments): one per kCharactersPerImage characters
// of its layout plus kFreeImages. Nested underlines over many lines would otherwise give an
// image per tag and line, quadratic in the markup. The characters that underlines walk over
// are bounded in the same way, kWalkPerCharacter times the layout's length.
constexpr size_t kCharactersPerImage = 8;
constexpr size_t kFreeImages = 256;
constexpr size_t kWalkPerCharacter = 16;

}  // namespace

std::unique_ptr<engine::Component> UnderLineText::Clone() const {
  return std::unique_ptr<engine::Component>(new UnderLineText(*this));
}

engine::Vector2 UnderLineText::rectTransformSizeDelta() const {
  auto* rt =
      gameObject() ? dynamic_cast<engine::RectTransform*>(gameObject()->transform()) : nullptr;
  return rt ? rt->sizeDelta() : Vector2();
}

const std::string& UnderLineText::replaceStr() {
  static const std::string nbsp = "\xC2\xA0";
  return nbsp;
}

std::string UnderLineText::ReplaceIconTags(const std::string& richText,
                                           std::vector<RichTextImageInfo>* icons) {
  const float u = 1 / pixelsPerUnit();
  const float g = cachedTextGeneratorForLayout().GetPreferredWidth(
                      replaceStr(), GetGenerationSettings(Vector2())) *
                  u;
  const float half = fontSize() * 0.5f;
  const std::string source = engine::text::SanitizeUtf8(richText);
  // Replacing a tag by placeholders leaves no match in front of it and makes none across it
  // (placeholders are blanks, which tags cannot hold), so searching the rest of the source gives
  // the tags that a search of the rewritten text from its start would: the text is rewritten in
  // one pass. A tag ends at the first '>' behind its start, which must follow a '/': candidates
  // are checked against that before the pattern runs, anchored, so that text full of unclosed
  // tags is not rescanned from each of them.
  const std::string_view subject = source;
  static constexpr std::string_view kOpen = "<icon name=";
  std::string s;
  s.reserve(source.size());
  Regex::Match m;
  size_t from = 0, characters = 0, close = 0;
  size_t placeholdersLeft =
      static_cast<size_t>(kMaxIconPlaceholders) + engine::text::CodePointCount(source);
  auto next = [&]() {
    for (size_t at = subject.find(kOpen, from); at != std::string_view::npos;
         at = subject.find(kOpen, at + 1)) {
      if (close <= at) close = subject.find('>', at + kOpen.size());
      if (close == std::string_view::npos) return false;
      if (subject[close - 1] == '/' &&
          ImageTagRegex().Search(subject.substr(0, close + 1), at, &m, true))
        return true;
    }
    return false;
  };
  while (next()) {
    RichTextImageInfo info;
    info.name = std::string(m.Group(subject, 1));
    const std::string_view attributes = m.Group(subject, 2);
    if (!attributes.empty()) {
      ImageParaRegex().ForEach(attributes, [&](const Regex::Match& a) {
        info.SetValue(a.Group(attributes, 1), a.Group(attributes, 2));
      });
    }
    info.size = Vector2(half * info.widthScale, half * info.heightScale);
    const std::string_view before = subject.substr(from, m.begin[0] - from);
    s.append(before);
    characters += engine::text::CodePointCount(before);
    info.startVertex = static_cast<int32_t>(characters * 4);
    // A width scale from the markup can ask for any number of placeholders; past the caps the
    // icon is still drawn at its size, the text just stops growing (w=1e9 would take gigabytes).
    const float wanted = g > 0 ? std::ceil(info.size.x / g) : 0.0f;
    const int n = wanted > 0 ? static_cast<int>(std::min({wanted, float{kMaxIconPlaceholders},
                                                          static_cast<float>(placeholdersLeft)}))
                             : 0;
    placeholdersLeft -= static_cast<size_t>(n);
    info.vertexLength = n * 4;
    for (int i = 0; i < n; ++i) s += replaceStr();
    characters += static_cast<size_t>(n);
    from = m.end[0];
    if (icons) icons->push_back(std::move(info));
  }
  s.append(std::string_view(source).substr(from));
  return s;
}

float UnderLineText::PreferredSize(int axis) {
  const engine::TextGenerationSettings settings =
      GetGenerationSettings(axis == 0 ? Vector2() : Vector2(rectangle().width, 0));
  Preferred& p = preferred_[axis];
  if (!p.valid || p.text != text() || !(p.settings == settings)) {
    const std::string working = ReplaceIconTags(text(), nullptr);
    engine::TextGenerator& layout = cachedTextGeneratorForLayout();
    p.value = (axis == 0 ? layout.GetPreferredWidth(working, settings)
                         : layout.GetPreferredHeight(working, settings)) /
              pixelsPerUnit();
    p.text = text();
    p.settings = settings;
    p.valid = true;
  }
  return p.value;
}

float UnderLineText::preferredWidth() {
  return PreferredSize(0);
}
float UnderLineText::preferredHeight() {
  return PreferredSize(1);
}

std::string UnderLineText::CalculateLayoutWithImage(const std::string& richText,
                                                    std::vector<engine::UIVertex>* verts) {
  const float u = 1 / pixelsPerUnit();
  imageInfoList.clear();
  std::string s = ReplaceIconTags(richText, &imageInfoList);

  const engine::Rect r = rectangle();
  const engine::TextGenerationSettings settings = GetGenerationSettings(r.size());
  engine::TextGenerator& generator = cachedTextGenerator();
  generator.Populate(s, settings);
  std::vector<engine::UIVertex> v = generator.verts();
  int limit = static_cast<int>(v.size()) - 4;

  const float xMax = r.x + r.width;
  for (size_t i = 0; i < imageInfoList.size(); ++i) {
    RichTextImageInfo& info = imageInfoList[i];
    const int k = std::min(info.startVertex + info.vertexLength, limit);
    if (k - 2 < 0 || k - 2 >= static_cast<int>(v.size())) continue;
    if (xMax < v[k - 2].position.x * u) {
      const size_t at = static_cast<size_t>(info.startVertex / 4);
      s.insert(engine::text::ByteOffsetOfCodePoint(s, at), "\r\n");
      for (size_t j = i; j < imageInfoList.size(); ++j) imageInfoList[j].startVertex += 8;
      generator.Populate(s, settings);
      v = generator.verts();
      limit = static_cast<int>(v.size()) - 4;
    }
  }

  const Vector2 sizeDelta = rectTransformSizeDelta();
  const Vector2 pivot = settings.pivot;
  const Vector2 correction(sizeDelta.x * (pivot.x - 0.5f), sizeDelta.y * (pivot.y - 0.5f));
  for (size_t i = imageInfoList.size(); i-- > 0;) {
    RichTextImageInfo& info = imageInfoList[i];
    if (info.startVertex >= limit) {
      imageInfoList.erase(imageInfoList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const engine::Vector3 p = v[info.startVertex].position * u;
    info.position =
        Vector2(p.x, p.y) + Vector2(info.size.x * 0.5f, fontSize() * 0.25f) + correction;
    info.color = engine::Color::white();
  }
  isImageDirty = true;
  if (verts) *verts = std::move(v);
  return s;
}

void UnderLineText::ApplyUnderlineEffect(const RichTextUnderlineTag& tag,
                                         const std::vector<engine::UIVertex>& v) {
  const float u = 1 / pixelsPerUnit();
  const int count = static_cast<int>(v.size());
  const int first = tag.start * 4 + 2;
  const int last = std::min(tag.end * 4 + 4, count) - 2;
  if (first < 0 || first + 1 >= count || last < first) return;

  const Vector2 sizeDelta = rectTransformSizeDelta();
  const Vector2 pivot = GetGenerationSettings(Vector2()).pivot;
  const Vector2 correction(sizeDelta.x * (pivot.x - 0.5f), sizeDelta.y * (pivot.y - 0.5f));
  const float lineGap = fontSize() * 0.5f;

  float left = v[tag.start * 4 + 3].position.x;
  float bottom = v[tag.start * 4 + 3].position.y;
  float referenceY = bottom;
  bool justBroke = false;
  auto close = [&](int endVertex) {
    bottom = std::min(bottom, v[endVertex].position.y);
    RichTextImageInfo info;
    info.size = Vector2((v[endVertex].position.x - left) * u, tag.height);
    info.position =
        Vector2(left, bottom) * u + Vector2(info.size.x * 0.5f, -tag.height * 0.5f) + correction;
    info.color = tag.color;
    info.color.a = tag.a;
    info.offset_x = tag.offset_x;
    info.offset_y = tag.offset_y;
    imageInfoList.push_back(std::move(info));
  };
  for (int a = first; a <= last;) {
    const bool newLine = !justBroke && std::fabs(v[a].position.y - referenceY) > lineGap;
    justBroke = false;
    if (!newLine && a != last) {
      bottom = std::min(bottom, v[a].position.y);
      a += 4;
      continue;
    }
    close(newLine ? a - 4 : a);
    if (!newLine) break;
    // Character a starts the next line: its segment begins at its bottom-left corner, and the
    // character itself is examined again on that line.
    left = v[a + 1].position.x;
    bottom = v[a + 1].position.y;
    referenceY = bottom;
    justBroke = true;
  }
}

void UnderLineText::OnPopulateMesh(engine::UI::VertexHelper& toFill) {
  if (!font()) return;
  toFill.Clear();
  std::vector<engine::UIVertex> v;
  const std::string working = CalculateLayoutWithImage(text(), &v);
  const size_t characters = v.size() >= 4 ? v.size() / 4 - 1 : 0;  // the end quad left out
  const size_t maxImages = characters / kCharactersPerImage + kFreeImages;
  size_t walkLeft = characters * kWalkPerCharacter;
  bool cut = imageInfoList.size() > maxImages;
  for (const auto& tag : richTextParser.Parse(working)) {
    if (tag->tagType() != RichTextTagType::Underline) continue;
    const size_t span = static_cast<size_t>(std::max(tag->end - tag->start + 1, 0));
    if (imageInfoList.size() >= maxImages || span > walkLeft) {
      cut = true;
      break;
    }
    walkLeft -= span;
    ApplyUnderlineEffect(static_cast<const RichTextUnderlineTag&>(*tag), v);
  }
  if (imageInfoList.size() > maxImages) {
    cut = true;
    imageInfoList.resize(maxImages);
  }
  if (cut && warnedText_ != text()) {
    warnedText_ = text();
    engine::Log::Warning("UnderLineText '" + name() +
                         "': its markup asks for more icons and underline segments than the " +
                         std::to_string(maxImages) +
                         " a text of this length may draw; the rest are left out");
  }

  const engine::Rect r = rectangle();
  const Vector2 pivot = GetTextAnchorPivot(alignment());
  const Vector2 ref(r.x + r.width * pivot.x, r.y + r.height * pivot.y);
  const Vector2 offset = PixelAdjustPoint(ref) - ref;
  const float unitsPerPixel = 1 / pixelsPerUnit();
  const size_t count = v.size() >= 4 ? v.size() - 4 : 0;
  const bool shift = offset.x != 0 || offset.y != 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t k = i & 3;
    m_TempVerts[k] = v[i];
    m_TempVerts[k].position = m_TempVerts[k].position * unitsPerPixel;
    if (shift) {
      m_TempVerts[k].position.x += offset.x;
      m_TempVerts[k].position.y += offset.y;
    }
    if (k == 3) toFill.AddUIVertexQuad(m_TempVerts);
  }
}

void UnderLineText::Update() {
  if (!isImageDirty) return;
  isImageDirty = false;
  RebuildImages();
}

void UnderLineText::RebuildImages() {
  engine::GameObject* self = gameObject();
  if (!self) return;
  RichTextResourceManager& manager = RichTextResourceManager::Instance();
  std::vector<engine::GameObject*> old;
  for (engine::UI::Image* image : self->GetComponentsInChildren<engine::UI::Image>(true))
    if (image->gameObject() != self) old.push_back(image->gameObject());
  for (engine::GameObject* go : old) {
    // A child image may sit inside another one given back already.
    if (!go->IsDestroyed()) manager.SetPoolObject(RichTextResourceType::Image, go);
  }
  auto* parent = dynamic_cast<engine::RectTransform*>(self->transform());
  for (const RichTextImageInfo& info : imageInfoList) {
    engine::GameObject* go = manager.GetPoolObject(RichTextResourceType::Image);
    if (!go) continue;
    auto* image = go->GetComponent<engine::UI::Image>();
    manager.SetSprite(info.name, image);
    go->transform()->SetParent(parent, false);
    go->transform()->set_localScale(engine::Vector3(1, 1, 1));
    if (auto* rt = dynamic_cast<engine::RectTransform*>(go->transform())) {
      rt->set_anchoredPosition(info.position + Vector2(info.offset_x, info.offset_y));
      rt->set_sizeDelta(info.size);
    }
    if (image) image->set_color(info.color);
  }
}

}  // namespace AppFramework
