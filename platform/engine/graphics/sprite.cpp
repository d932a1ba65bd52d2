/*
 * Binds sprites to textures, at once or when their atlas arrives. The first texture() call on a
 * late-bound sprite goes through Resolve to Request, which queues the sprite under its tag and
 * calls the subscribers with a delivery callback. That callback, or RegisterAtlas, copies the
 * atlas's sprite of the same name into each waiting one. Subscribers and waiting lists are
 * process-wide, and a tag's list stays in the map only while its request is being answered.
 */
#include "platform/engine/graphics/sprite.h"

#include <algorithm>
#include <map>

#include "platform/engine/base/log.h"

namespace engine {
namespace {

struct AtlasEvents {
  struct Subscriber {
    int id;
    SpriteAtlasManager::Handler handler;
  };
  std::vector<Subscriber> subscribers;
  int nextId = 1;
  // Sprites waiting for their atlas, by tag.
  std::map<std::string, std::vector<std::weak_ptr<Sprite>>, std::less<>> waiting;
};

AtlasEvents& Events() {
  static auto* events = new AtlasEvents();
  return *events;
}

}  // namespace

// A scale that is not positive falls back to 100, so boundsSize never divides by zero.
Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
               float pixelsPerUnit, Vector4 border)
    : Object(std::move(name)),
      texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f),
      border_(border) {}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, Vector4 border) {
  // Read first, because the call below moves the texture away and argument order is not fixed.
  std::string name = texture ? texture->name() : std::string();
  return std::make_shared<Sprite>(std::move(name), std::move(texture), rect, pivot, pixelsPerUnit,
                                  border);
}

std::shared_ptr<Sprite> Sprite::LateBound(std::string name, std::string atlasTag) {
  auto s = std::make_shared<Sprite>(std::move(name), nullptr, Rect(), Vector2{0.5f, 0.5f});
  s->atlasTag_ = std::move(atlasTag);
  return s;
}

const std::shared_ptr<Texture2D>& Sprite::texture() {
  Resolve();
  return texture_;
}

Vector3 Sprite::boundsSize() const {
  return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_, 0.0f};
}

bool Sprite::Resolve() {
  if (texture_ || atlasTag_.empty() || requested_) return texture_ != nullptr;
  // Set before the request, so a handler that reads this sprite's texture while answering does not
  // start the request again.
  requested_ = true;
  // shared_from_this needs a shared_ptr owner, which LateBound provides.
  SpriteAtlasManager::Request(shared_from_this());
  // True here only if the atlas arrived during the request; a later delivery shows in later calls.
  return texture_ != nullptr;
}

// The name and atlasTag_ stay, so a bound sprite still reports isLateBound. The texture is shared
// with the source, not duplicated.
void Sprite::BindTo(const Sprite& source) {
  texture_ = source.texture_;
  rect_ = source.rect_;
  pivot_ = source.pivot_;
  pixelsPerUnit_ = source.pixelsPerUnit_;
  border_ = source.border_;
}

SpriteAtlas::SpriteAtlas(std::string tag, std::vector<std::shared_ptr<Sprite>> sprites)
    : Object(tag), tag_(std::move(tag)), sprites_(std::move(sprites)) {}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  for (const auto& s : sprites_) {
    if (s && s->name() == name) return s;
  }
  return nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite& sprite) const {
  return sprite.atlasTag() == tag_ && GetSprite(sprite.name()) != nullptr;
}

int SpriteAtlasManager::AddAtlasRequested(Handler handler) {
  AtlasEvents& e = Events();
  e.subscribers.push_back({e.nextId, std::move(handler)});
  return e.nextId++;
}

bool SpriteAtlasManager::RemoveAtlasRequested(int id) {
  auto& subs = Events().subscribers;
  const size_t before = subs.size();
  std::erase_if(subs, [id](const auto& s) { return s.id == id; });
  return subs.size() != before;
}

size_t SpriteAtlasManager::subscriberCount() {
  return Events().subscribers.size();
}

namespace {

// Skips sprites that died while waiting and those already bound, so a list may name one sprite
// twice. The binding step comes in as a function pointer because BindTo is private: a lambda
// written in SpriteAtlasManager, a friend, may call it, and this free function may not.
void BindAll(const std::vector<std::weak_ptr<Sprite>>& sprites, const SpriteAtlas& atlas,
             void (*bind)(Sprite&, const Sprite&)) {
  for (const auto& weak : sprites) {
    auto s = weak.lock();
    if (!s || s->isBound()) continue;
    if (auto source = atlas.GetSprite(s->name()))
      bind(*s, *source);
    else
      Log::Warning("SpriteAtlas '" + atlas.tag() + "' has no sprite '" + s->name() + "'");
  }
}

}  // namespace

void SpriteAtlasManager::RegisterAtlas(const std::shared_ptr<SpriteAtlas>& atlas) {
  if (!atlas || atlas->IsDestroyed()) return;
  AtlasEvents& e = Events();
  auto it = e.waiting.find(atlas->tag());
  if (it == e.waiting.end()) return;
  std::vector<std::weak_ptr<Sprite>> sprites = std::move(it->second);
  e.waiting.erase(it);
  BindAll(sprites, *atlas, [](Sprite& s, const Sprite& src) { s.BindTo(src); });
}

void SpriteAtlasManager::Request(const std::shared_ptr<Sprite>& sprite) {
  AtlasEvents& e = Events();
  const std::string tag = sprite->atlasTag();
  auto& list = e.waiting[tag];
  // operator[] has just created the list if the tag was new, so an empty one means no request is
  // running.
  const bool askedAlready = !list.empty();
  list.push_back(sprite);
  // Sprites resolved while this tag's request is being answered join it.
  if (askedAlready) return;
  if (e.subscribers.empty()) {
    Log::Warning("Sprite '" + sprite->name() + "' needs late-bound atlas '" + tag +
                 "' but nobody answers atlas requests");
    // A leftover entry would make the next sprite of this tag look already asked for, and it would
    // never raise the event.
    e.waiting.erase(tag);
    return;
  }
  // The delivery binds the sprites of this request, whenever it is called.
  auto pending = std::make_shared<std::vector<std::weak_ptr<Sprite>>>();
  // Captures by value and by shared pointer, so a handler may keep a copy and call it after
  // Request has returned. While the handlers run, pending is still empty and the sprites come from
  // the waiting list.
  auto deliver = [tag, pending](std::shared_ptr<SpriteAtlas> atlas) {
    if (!atlas || atlas->IsDestroyed()) return;
    // A wrong tag only warns; binding still goes ahead by sprite name.
    if (atlas->tag() != tag)
      Log::Warning("SpriteAtlas '" + atlas->tag() + "' delivered for the request of '" + tag + "'");
    auto& waiting = Events().waiting;
    if (auto it = waiting.find(tag); it != waiting.end())
      pending->insert(pending->end(), it->second.begin(), it->second.end());
    BindAll(*pending, *atlas, [](Sprite& s, const Sprite& src) { s.BindTo(src); });
  };
  // A copy: a handler may subscribe or unsubscribe.
  auto subscribers = e.subscribers;
  for (const auto& sub : subscribers) sub.handler(tag, deliver);
  auto& waiting = Events().waiting;
  // Hands the sprites over to pending for deliveries that come later, and ends the request so that
  // the tag can be asked for again. The entry is looked up afresh because a handler may have
  // called RegisterAtlas, which removes it.
  if (auto it = waiting.find(tag); it != waiting.end()) {
    pending->insert(pending->end(), it->second.begin(), it->second.end());
    waiting.erase(it);
  }
}

}  // namespace engine
