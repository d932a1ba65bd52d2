/*
 * Loads, serves and unloads bundles of assets kept as zip archives in memory, and also writes such
 * archives and resolves dependencies between bundles from a manifest. A file load ends in
 * LoadFromMemory, which checks the index before it enters the bundle in a process-wide registry by
 * name and by source path. Assets are decoded at their first Load and cached in the bundle until
 * Unload hands them on or destroys them. The request classes do the same work synchronously, put
 * off until a later frame or until their result is asked for. The writer's Finish produces the
 * index and entries that LoadFromMemory reads.
 */
#include "platform/engine/assets/asset_bundle.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>

#include "platform/engine/assets/asset_files.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/base/archive.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/web/web_request_system.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Shared by LoadFromMemory and the writer; changing it makes bundles already packed unreadable.
constexpr const char* kIndexEntry = "index.json";

// Loaded bundles by name, and their assets by lower-cased source path.
struct Registry {
  // Weak, so being registered does not keep a bundle alive; each lookup has to lock the pointer
  // and expect null.
  std::map<std::string, std::weak_ptr<AssetBundle>, std::less<>> byName;
  // The string is the asset's name inside that bundle, which LoadByAssetPath uses to find the
  // entry again.
  std::map<std::string, std::pair<std::weak_ptr<AssetBundle>, std::string>, std::less<>> byPath;
};

// Allocated once and never deleted, so it can still be used while other statics are destroyed at
// exit.
Registry& Loaded() {
  static auto* r = new Registry();
  return *r;
}

uint64_t CurrentFrame() {
  Engine* e = Engine::Current();
  return e ? e->frameCount() : 0;
}

// Work started in one frame is done the first time it is looked at in a later one.
bool DueNow(uint64_t startFrame) {
  // Work started in frame 10 is due from frame 11 on. Without an engine there are no frames to
  // wait for, so it is due at once.
  Engine* e = Engine::Current();
  return !e || e->frameCount() > startFrame;
}

// Entries come out no larger than a response may be: a bundle's declared sizes are not trusted.
uint64_t EntryLimit() {
  const WebRequestSystem* system = WebRequestSystem::Current();
  return system ? system->maxResponseBytes() : kDefaultResponseLimit;
}

// Reads into a local buffer first: on failure bytes keeps its old content and the reason goes to
// why, which may be null.
bool ReadZipEntry(zip_t* archive, std::string_view entry, std::vector<uint8_t>& bytes,
                  std::string* why) {
  std::vector<uint8_t> data;
  std::string reason;
  if (ReadArchiveEntry(archive, std::string(entry), EntryLimit(), &data, &reason) !=
      EntryReadStatus::Ok) {
    if (why) *why = std::move(reason);
    return false;
  }
  bytes = std::move(data);
  return true;
}

}  // namespace

AssetBundle::AssetBundle(PassKey, std::string name) : Object(std::move(name)) {}

// The archive reads from bytes_, which is still intact here because members are destroyed after
// this body. After Unload archive_ is null and there is nothing to discard.
AssetBundle::~AssetBundle() {
  if (archive_) zip_discard(archive_);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  // Labels the scope with the file name alone: "a/b/ui" gives "ui". Without a slash, npos + 1
  // wraps to 0 and the whole path is used.
  APPHOST_PROFILE_SCOPE_ID(
      Profiler::Intern("AssetBundle.LoadFromFile " + path.substr(path.find_last_of('/') + 1),
                       ProfileCategory::Asset));
  std::string text, error;
  if (!ReadWholeFile(path, &text, &error, EntryLimit())) {
    Log::Error("AssetBundle.LoadFromFile: cannot open '" + path + "': " + error);
    return nullptr;
  }
  return LoadFromMemory(std::vector<uint8_t>(text.begin(), text.end()), path);
}

// Checks everything before it registers anything, so a refused bundle leaves no trace in the
// registry. Failures are logged and give null.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes,
                                                         std::string_view origin) {
  APPHOST_PROFILE_SCOPE_CAT("AssetBundle.LoadFromMemory", ProfileCategory::Asset);
  // Until the index has been read there is no bundle name, so the message falls back to the
  // origin.
  auto fail = [&](const std::string& bundle, const std::string& why) {
    Log::Error("AssetBundle '" + (bundle.empty() ? std::string(origin) : bundle) +
               "' failed to load (" + std::string(origin) + "): " + why);
    return nullptr;
  };
  if (bytes.empty()) return fail("", "empty data");
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 tells libzip not to free the buffer, and libzip does not copy it either, so bytes has to
  // outlive the archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  if (!src) {
    zip_error_fini(&ze);
    return fail("", "out of memory");
  }
  // ZIP_CHECKCONS asks for stricter consistency checks at opening. On success the archive takes
  // over src; on failure src still belongs to this function, hence the zip_source_free below.
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (!archive) {
    std::string why = std::string("not a bundle archive (") + zip_error_strerror(&ze) + ")";
    zip_source_free(src);
    zip_error_fini(&ze);
    return fail("", why);
  }
  zip_error_fini(&ze);
  // Discards the archive on each early return from here on. The bytes parameter outlives this
  // local, so the buffer is still there when that happens.
  struct Closer {
    zip_t* a;
    ~Closer() {
      if (a) zip_discard(a);
    }
  } closer{archive};

  std::vector<uint8_t> indexBytes;
  std::string why;
  if (!ReadZipEntry(archive, kIndexEntry, indexBytes, &why)) return fail("", "no index: " + why);
  // Parsing without exceptions gives a discarded value on bad JSON, which is not an object and so
  // fails the next check.
  json index = json::parse(indexBytes.begin(), indexBytes.end(), nullptr, false);
  if (!index.is_object() || !index.contains("name") || !index["name"].is_string() ||
      !index.contains("assets") || !index["assets"].is_array())
    return fail("", "the index is not a bundle index");
  const std::string name = index["name"].get<std::string>();
  if (name.empty() || name.find('\\') != std::string::npos) return fail(name, "bad bundle name");

  std::vector<BundleAssetEntry> entries;
  for (const auto& a : index["assets"]) {
    if (!a.is_object()) return fail(name, "an index asset is not an object");
    BundleAssetEntry e;
    // A missing field leaves its string empty, while a field of another type refuses the whole
    // bundle. The checks below decide which fields may stay empty.
    for (auto [key, field] : {std::pair{"name", &e.name},
                              {"type", &e.type},
                              {"path", &e.path},
                              {"entry", &e.entry},
                              {"atlas", &e.atlas}}) {
      const auto it = a.find(key);
      if (it == a.end()) continue;
      if (!it->is_string())
        return fail(name, std::string("an index asset's \"") + key + "\" is not a string");
      *field = it->get<std::string>();
    }
    if (!IsSafeRelativeName(e.name)) return fail(name, "refused asset name '" + e.name + "'");
    if (e.type.empty()) return fail(name, "asset '" + e.name + "' has no type");
    // Only an asset that names an atlas may go without an entry of its own. If it gives both, the
    // entry is checked like any other.
    if (e.atlas.empty() || !e.entry.empty()) {
      if (!IsSafeRelativeName(e.entry)) return fail(name, "refused entry name '" + e.entry + "'");
      // Looking the entry up now makes an incomplete bundle fail here instead of at the first load
      // of that asset.
      if (zip_name_locate(archive, e.entry.c_str(), 0) < 0)
        return fail(name, "index names entry '" + e.entry + "' which is missing");
    }
    entries.push_back(std::move(e));
  }
  const auto streamedField = index.find("streamedScenes");
  if (streamedField != index.end() && !streamedField->is_boolean())
    return fail(name, "the index's \"streamedScenes\" is not a boolean");
  const bool streamed = streamedField != index.end() && streamedField->get<bool>();
  // Tests with count first because operator[] would insert an empty record for an unknown name. A
  // record whose bundle has expired or been unloaded does not block the new one.
  if (Loaded().byName.count(name)) {
    if (auto other = Loaded().byName[name].lock(); other && !other->unloaded_) {
      Log::Error("The AssetBundle '" + std::string(origin) +
                 "' can't be loaded because another "
                 "AssetBundle with the same files is already loaded.");
      return nullptr;
    }
  }
  auto bundle = std::make_shared<AssetBundle>(PassKey{}, name);
  // Moving a vector hands over its heap block, so the address libzip holds stays valid. A copy
  // would leave the archive reading memory that is freed on return.
  bundle->bytes_ = std::move(bytes);
  bundle->archive_ = archive;
  // From here the bundle owns the archive; leaving the closer armed would discard it a second
  // time.
  closer.a = nullptr;
  bundle->streamed_ = streamed;
  bundle->entries_ = std::move(entries);
  Registry& r = Loaded();
  r.byName[name] = bundle;
  for (const auto& e : bundle->entries_) {
    // The last bundle loaded with a given source path takes over its record. Assets without a path
    // are left out, so the empty key never appears.
    if (!e.path.empty()) r.byPath[ToLowerAscii(e.path)] = {bundle, e.name};
  }
  return bundle;
}

// Nothing is read here: a missing or broken file shows up only when the request finishes, as a
// null bundle.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(std::string path) {
  return std::make_shared<AssetBundleCreateRequest>(std::move(path), std::vector<uint8_t>(), true);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(
    std::vector<uint8_t> bytes) {
  return std::make_shared<AssetBundleCreateRequest>("memory", std::move(bytes), false);
}

// An exact name wins at once, wherever it stands; otherwise the first entry whose stem or source
// path matches is used. Only the wanted name is lower-cased for the name comparison, so the index
// has to hold lower-case names. The type does not narrow the search; PickAsset applies it after
// decoding.
const BundleAssetEntry* AssetBundle::Find(std::string_view name, std::string_view type) const {
  const std::string want = ToLowerAscii(name);
  const BundleAssetEntry* stemMatch = nullptr;
  for (const auto& e : entries_) {
    if (e.type == "Scene") continue;
    if (e.name == want) return &e;
    if (!stemMatch && AssetStemOf(e.name) == want) stemMatch = &e;
    // An asset path names it too, as the packer records it.
    if (!stemMatch && !e.path.empty() && ToLowerAscii(e.path) == want) stemMatch = &e;
  }
  (void)type;
  return stemMatch;
}

AssetPtr AssetBundle::Load(const BundleAssetEntry& e, std::string_view type) {
  // The cache key is the entry, or the asset's name when it has no entry, so index assets that
  // share an entry share one decoded result.
  if (auto it = loaded_.find(e.entry.empty() ? e.name : e.entry); it != loaded_.end()) {
    // Destroyed objects are decoded again.
    bool alive = true;
    // One destroyed or null object is enough to drop the whole cached set, so objects that were
    // decoded together are also replaced together.
    for (const auto& a : it->second.all) alive = alive && a && !a->IsDestroyed();
    // The choice by type is made on each call, so one decoded set can answer requests for
    // different types.
    if (alive) return PickAsset(it->second, type);
    loaded_.erase(it);
  }
  std::vector<uint8_t> bytes;
  std::string why;
  // An asset without an entry goes to the decoder with empty bytes, and its atlas name travels in
  // the context.
  if (!e.entry.empty() && !ReadZipEntry(archive_, e.entry, bytes, &why)) {
    Log::Error("AssetBundle '" + name() + "': " + why);
    return nullptr;
  }
  AssetContext ctx;
  ctx.origin = name() + ":" + e.name;
  ctx.path = e.path;
  ctx.lateBoundAtlas = e.atlas;
  // Lets a decoder pull further files from the same archive. The names it asks for come from asset
  // data, so they pass the same check as the index's entry names.
  ctx.readFile = [this](std::string_view f, std::vector<uint8_t>& b) {
    return IsSafeRelativeName(f) && ReadZipEntry(archive_, f, b, nullptr);
  };
  // A bundle built from the project's sources in a watched run: its assets reload in place when
  // their source files change.
  const std::string& sources = AssetDatabase::sourceFolder();
  const bool tracked = AssetFiles::tracking() && !sources.empty();
  // Maps a source path to a file on disk: with sources "/p/src", "Assets/UI/a.png" becomes
  // "/p/src/UI/a.png", as the prefix is 7 characters long. A path outside "Assets/" or with a
  // refused name gives an empty string.
  auto sourceFile = [&sources](std::string_view assetPath) {
    return assetPath.substr(0, 7) == "Assets/" && IsSafeRelativeName(assetPath)
               ? sources + "/" + std::string(assetPath.substr(7))
               : std::string();
  };
  // Covers objects made from files other than the asset's own path; the loop after decoding links
  // all the objects to that path.
  if (tracked)
    ctx.madeFrom = [sourceFile](std::string_view file, const std::shared_ptr<Object>& made) {
      AssetFiles::Remember(sourceFile(file), made);
    };
  LoadedAsset asset;
  if (!DecodeAsset(e.type, e.name, std::move(bytes), ctx, asset, &why)) {
    Log::Error("AssetBundle '" + name() + "': " + why);
    return nullptr;
  }
  if (tracked)
    for (const auto& made : asset.all) AssetFiles::Remember(sourceFile(e.path), made);
  // Picked before the next line moves the set into the cache. A failed read or decode has returned
  // by now without caching anything, so the next call tries again.
  AssetPtr picked = PickAsset(asset, type);
  loaded_[e.entry.empty() ? e.name : e.entry] = std::move(asset);
  return picked;
}

AssetPtr AssetBundle::LoadAsset(std::string_view name, std::string_view type) {
  APPHOST_PROFILE_SCOPE_ID(
      Profiler::Intern("LoadAsset " + std::string(name), ProfileCategory::Asset));
  // Streamed bundles give no assets this way; their scenes are found through FindStreamedScene.
  if (unloaded_ || streamed_) return nullptr;
  const BundleAssetEntry* e = Find(name, type);
  if (!e) return nullptr;
  return Load(*e, type);
}

std::vector<AssetPtr> AssetBundle::LoadAllAssets(std::string_view type) {
  APPHOST_PROFILE_SCOPE_CAT("AssetBundle.LoadAllAssets", ProfileCategory::Asset);
  std::vector<AssetPtr> out;
  if (unloaded_ || streamed_) return out;
  for (const auto& e : entries_) {
    // The empty type asks for no particular one; the filter comes below. A non-null result means
    // the set is in loaded_ under the same key, so the operator[] that follows finds it and does
    // not insert.
    if (!Load(e, {})) continue;
    const auto& asset = loaded_[e.entry.empty() ? e.name : e.entry];
    for (const auto& a : asset.all) {
      if (a && AssetIsA(*a, type)) out.push_back(a);
    }
  }
  return out;
}

// shared_from_this makes the request a co-owner, so the bundle object lives at least as long as
// the request. It can still be unloaded meanwhile, and the request then ends empty.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string name,
                                                                std::string type) {
  return std::make_shared<AssetBundleRequest>(shared_from_this(), std::move(name), std::move(type),
                                              false);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(std::string type) {
  return std::make_shared<AssetBundleRequest>(shared_from_this(), std::string(), std::move(type),
                                              true);
}

// Unload keeps entries_, so the names can still be listed afterwards.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (e.type != "Scene") out.push_back(e.name);
  }
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    // Prefers the source path and falls back to the entry's name, the same choice
    // FindStreamedScene reports to its caller.
    if (e.type == "Scene") out.push_back(e.path.empty() ? e.name : e.path);
  }
  return out;
}

// After Unload archive_ is null, so this returns false and leaves bytes untouched.
bool AssetBundle::ReadEntry(std::string_view entry, std::vector<uint8_t>& bytes) const {
  return archive_ && ReadZipEntry(archive_, entry, bytes, nullptr);
}

// Takes the bundle out of the registry, deals with the decoded objects, then releases the archive
// and its buffer. With the flag set the objects are destroyed; otherwise they go to Resources, so
// users in the scene can keep them.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloaded_) return;
  // Set before the rest, so a repeated call does nothing and LoadAsset refuses from now on.
  unloaded_ = true;
  Registry& r = Loaded();
  if (auto it = r.byName.find(name()); it != r.byName.end() && it->second.lock().get() == this)
    r.byName.erase(it);
  for (const auto& e : entries_) {
    auto it = r.byPath.find(ToLowerAscii(e.path));
    // If bundles A and B both list a path and B was loaded last, the record is B's, and unloading
    // A must leave it alone.
    if (it != r.byPath.end() && it->second.first.lock().get() == this) r.byPath.erase(it);
  }
  for (auto& [entry, asset] : loaded_) {
    for (auto& a : asset.all) {
      if (!a) continue;
      if (unloadAllLoadedObjects)
        Object::DestroyImmediate(a.get());
      else
        Resources::KeepUntilUnused(a);
    }
  }
  // Comes after the loop because this drops the bundle's own references: objects no one else holds
  // would be gone before Resources could take them.
  loaded_.clear();
  // The archive goes before the buffer it reads from.
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  bytes_.clear();
  // clear() keeps the capacity; this asks for the memory itself to be given back.
  bytes_.shrink_to_fit();
  MarkDestroyed();
}

std::vector<AssetPtr> AssetBundle::LoadedAssets() const {
  std::vector<AssetPtr> out;
  for (const auto& [entry, asset] : loaded_)
    for (const auto& a : asset.all)
      if (a) out.push_back(a);
  return out;
}

namespace {

// Prepends each parent's name on the way up, so an Icon under Panel under Canvas gives
// "Canvas/Panel/Icon".
std::string PathOf(const GameObject& go) {
  std::string path = go.name();
  for (Transform* t = go.transform()->parent(); t; t = t->parent())
    path = t->gameObject()->name() + "/" + path;
  return path;
}

}  // namespace

// Reports which components in the open scenes refer to any of the given assets, one line per
// field, such as "Canvas/Icon (Image.sprite)". It relies on the registered field descriptions, so
// a component type without one is passed over. The search stops once limit lines are collected.
std::vector<std::string> AssetBundle::UsersOf(const std::vector<AssetPtr>& assets, size_t limit) {
  std::vector<std::string> users;
  Engine* engine = Engine::Current();
  if (!engine || assets.empty()) return users;
  auto uses = [&](const AssetPtr& held) {
    if (!held) return false;
    for (const AssetPtr& a : assets) {
      if (held == a) return true;
      // A sprite made at run time from a texture of the bundle draws that texture.
      if (auto* sprite = dynamic_cast<Sprite*>(held.get());
          sprite && sprite->texture() && sprite->texture().get() == a.get())
        return true;
    }
    return false;
  };
  // An explicit stack walks the hierarchy depth first, so deep nesting costs no call depth.
  std::vector<Transform*> stack;
  for (const auto& scene : engine->scenes())
    for (GameObject* root : scene->GetRootGameObjects()) stack.push_back(root->transform());
  while (!stack.empty() && users.size() < limit) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject* go = t->gameObject();
    for (const auto& c : go->components()) {
      if (!c || c->IsDestroyed()) continue;
      const ComponentTypeInfo* info = SerializedTypes::Find(c->TypeName());
      if (!info) continue;
      for (const FieldInfo& f : info->fields) {
        // Only fields that can be read and that hold one asset or a list of them matter here.
        if (!f.get || (f.kind != FieldKind::Asset && f.kind != FieldKind::AssetList)) continue;
        const FieldValue v = f.get(*c);
        bool used = false;
        if (const auto* one = std::get_if<AssetPtr>(&v)) used = uses(*one);
        if (const auto* list = std::get_if<std::vector<AssetPtr>>(&v))
          for (const AssetPtr& a : *list) used = used || uses(a);
        // The limit is tested again because a single object can add several lines within one pass
        // of the outer loop. A list field gives one line however many of its items match.
        if (used && users.size() < limit)
          users.push_back(PathOf(*go) + " (" + std::string(c->TypeName()) + "." + f.name + ")");
      }
    }
    const auto& children = t->children();
    // Pushed in reverse so that the first child is popped first. Roots were pushed forwards, so
    // the last root is visited first, which matters when the limit cuts the search short.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return users;
}

size_t AssetBundle::LoadedCount() {
  size_t n = 0;
  // The destructor does not touch the registry, so a bundle dropped without Unload leaves an
  // expired record that must not count.
  for (const auto& [name, weak] : Loaded().byName) n += weak.expired() ? 0 : 1;
  return n;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<std::shared_ptr<AssetBundle>> out;
  for (const auto& [name, weak] : Loaded().byName) {
    if (auto b = weak.lock()) out.push_back(b);
  }
  return out;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view name) {
  auto& m = Loaded().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second.lock();
}

// Goes from the source path to a bundle and an asset name, ignoring ASCII case, then loads that
// entry directly. Unload removes its bundle's paths, so an unloaded bundle is not reached this
// way. An unknown path or an expired bundle gives null.
AssetPtr AssetBundle::LoadByAssetPath(std::string_view assetPath, std::string_view type) {
  auto& m = Loaded().byPath;
  auto it = m.find(ToLowerAscii(assetPath));
  if (it == m.end()) return nullptr;
  auto bundle = it->second.first.lock();
  if (!bundle) return nullptr;
  for (const auto& e : bundle->entries_) {
    if (e.name == it->second.second) return bundle->Load(e, type);
  }
  return nullptr;
}

bool AssetBundle::FindStreamedScene(std::string_view sceneName, std::vector<uint8_t>& bytes,
                                    std::string* path) {
  for (const auto& [name, weak] : Loaded().byName) {
    auto b = weak.lock();
    if (!b || !b->streamed_) continue;
    for (const auto& e : b->entries_) {
      if (e.type != "Scene") continue;
      const std::string stem = AssetStemOf(e.name);
      const std::string pathStem = AssetStemOf(e.path);
      // The entry's stem is compared in lower case, the path's stem with its case kept. The slash
      // makes the suffix match whole names only: a path stem of "Scenes/Level1" answers to
      // "Level1", but "Scenes/BigLevel1" does not.
      if (stem == ToLowerAscii(sceneName) || pathStem == sceneName ||
          (pathStem.size() > sceneName.size() &&
           pathStem.ends_with("/" + std::string(sceneName)))) {
        // The first match decides, in order of bundle name: if its entry cannot be read, the
        // search ends instead of trying other bundles.
        if (!b->ReadEntry(e.entry, bytes)) return false;
        if (path) *path = e.path.empty() ? e.name : e.path;
        return true;
      }
    }
  }
  return false;
}

// --- manifest ---

AssetBundleManifest::AssetBundleManifest(
    std::vector<std::pair<std::string, std::vector<std::string>>> bundles)
    : Object("AssetBundleManifest") {
  // names_ keeps the order given, which ToJson writes out again. For a name given twice, the later
  // dependency list replaces the earlier one.
  for (auto& [name, deps] : bundles) {
    names_.push_back(name);
    direct_[name] = std::move(deps);
  }
}

const std::vector<std::string>& AssetBundleManifest::GetDirectDependencies(
    std::string_view name) const {
  // The function returns a reference, so the answer for an unknown name has to be an object that
  // outlives the call.
  static const std::vector<std::string> kNone;
  auto it = direct_.find(name);
  return it == direct_.end() ? kNone : it->second;
}

// Walks the dependencies breadth first and caches the list per name. If A needs B and C, and both
// need D, the queue runs B, C, D, D and the result is B, C, D.
const std::vector<std::string>& AssetBundleManifest::GetAllDependencies(
    std::string_view name) const {
  if (auto it = all_.find(name); it != all_.end()) return it->second;
  std::vector<std::string> out;
  // Starting with the bundle's own name keeps it out of its own list, and marking each name once
  // makes dependency cycles end.
  std::unordered_set<std::string> seen{std::string(name)};
  std::deque<std::string> queue;
  for (const auto& d : GetDirectDependencies(name)) queue.push_back(d);
  while (!queue.empty()) {
    std::string d = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(d).second) continue;
    out.push_back(d);
    for (const auto& dd : GetDirectDependencies(d)) queue.push_back(dd);
  }
  return all_.emplace(std::string(name), std::move(out)).first->second;
}

// Gives the same list as GetAllDependencies, but as pointers into pool_, so a name shared by
// several bundles has one address. Removing a string from the pool would leave the cached lists
// dangling.
const std::vector<const std::string*>& AssetBundleManifest::GetAllDependencyNames(
    std::string_view name) const {
  if (auto it = allNames_.find(name); it != allNames_.end()) return it->second;
  std::vector<const std::string*> out;
  for (const auto& d : GetAllDependencies(name)) {
    auto found = pool_.find(std::string_view(d));
    if (found == pool_.end()) found = pool_.insert(d).first;
    out.push_back(&*found);
  }
  return allNames_.emplace(std::string(name), std::move(out)).first->second;
}

// One malformed bundle object refuses the whole manifest. A missing "dependencies" means none, and
// items in it that are not strings are skipped.
std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::span<const uint8_t> bytes,
                                                                std::string* error) {
  json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_array()) {
    if (error) *error = "a manifest needs a \"bundles\" array";
    return nullptr;
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
  for (const auto& b : doc["bundles"]) {
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
      if (error) *error = "manifest bundles are {\"name\", \"dependencies\"} objects";
      return nullptr;
    }
    std::vector<std::string> deps;
    if (b.contains("dependencies")) {
      if (!b["dependencies"].is_array()) {
        if (error) *error = "manifest dependencies must be an array";
        return nullptr;
      }
      for (const auto& d : b["dependencies"]) {
        if (d.is_string()) deps.push_back(d.get<std::string>());
      }
    }
    bundles.emplace_back(b["name"].get<std::string>(), std::move(deps));
  }
  return std::make_shared<AssetBundleManifest>(std::move(bundles));
}

std::string AssetBundleManifest::ToJson() const {
  json bundles = json::array();
  // Only direct dependencies are written; the full lists are worked out again on demand after
  // Parse.
  for (const auto& n : names_)
    bundles.push_back({{"name", n}, {"dependencies", GetDirectDependencies(n)}});
  return json{{"bundles", bundles}}.dump(1);
}

// --- async operations ---

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path, std::vector<uint8_t> bytes,
                                                   bool fromFile)
    : path_(std::move(path)),
      bytes_(std::move(bytes)),
      fromFile_(fromFile),
      startFrame_(CurrentFrame()) {}

void AssetBundleCreateRequest::Finish() const {
  if (done_) return;
  // Set before loading so the load runs once, even if it fails. A second load would be refused
  // while the first bundle is still held.
  done_ = true;
  bundle_ = fromFile_ ? AssetBundle::LoadFromFile(path_)
                      : AssetBundle::LoadFromMemory(std::move(bytes_), path_);
}

// Polling is what drives the work: the first call in a later frame does the whole load before it
// returns. True means finished, not successful.
bool AssetBundleCreateRequest::isDone() const {
  if (!done_ && DueNow(startFrame_)) Finish();
  return done_;
}

// Does not wait for a later frame: asking for the result finishes the load on the spot. Null means
// it failed.
std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() {
  Finish();
  return bundle_;
}

AssetBundleRequest::AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name,
                                       std::string type, bool all)
    : bundle_(std::move(bundle)),
      name_(std::move(name)),
      type_(std::move(type)),
      all_(all),
      startFrame_(CurrentFrame()) {}

void AssetBundleRequest::Finish() const {
  if (done_) return;
  done_ = true;
  // A request without a bundle counts as done, with no assets.
  if (!bundle_) return;
  if (all_) {
    assets_ = bundle_->LoadAllAssets(type_);
  } else if (AssetPtr a = bundle_->LoadAsset(name_, type_)) {
    assets_.push_back(a);
  }
}

bool AssetBundleRequest::isDone() const {
  if (!done_ && DueNow(startFrame_)) Finish();
  return done_;
}

// For a request for all assets this is the first of them; with no match it is null.
AssetPtr AssetBundleRequest::asset() {
  Finish();
  return assets_.empty() ? nullptr : assets_.front();
}

std::vector<AssetPtr> AssetBundleRequest::allAssets() {
  Finish();
  return assets_;
}

// --- writer ---

void AssetBundleWriter::AddAsset(BundleAssetEntry entry, std::vector<uint8_t> bytes) {
  // The entry name is copied here before the next line moves the whole record away. An asset
  // without an entry appears in the index only, and its bytes are not stored.
  if (!entry.entry.empty()) files_.emplace_back(entry.entry, std::move(bytes));
  entries_.push_back(std::move(entry));
}

// The file gets no index record, so it cannot be loaded by name, but ReadEntry and a decoder's
// readFile can reach it.
void AssetBundleWriter::AddFile(std::string entry, std::vector<uint8_t> bytes) {
  files_.emplace_back(std::move(entry), std::move(bytes));
}

// Builds the archive in memory and returns its bytes, or an empty vector with the reason in error.
// It leaves the writer's entries and files as they are.
std::vector<uint8_t> AssetBundleWriter::Finish(std::string* error) const {
  json assets = json::array();
  for (const auto& e : entries_) {
    json a = {{"name", e.name}, {"type", e.type}, {"path", e.path}, {"entry", e.entry}};
    if (!e.atlas.empty()) a["atlas"] = e.atlas;
    assets.push_back(a);
  }
  const std::string index =
      json{{"name", name_}, {"streamedScenes", streamed_}, {"assets", assets}}.dump(1);

  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
  auto fail = [&](const std::string& why) {
    if (error) *error = "bundle '" + name_ + "': " + why;
    zip_error_fini(&ze);
    return std::vector<uint8_t>();
  };
  if (!out) return fail("out of memory");
  // The archive gives up its reference to out when it closes; this extra one keeps the buffer
  // alive so it can be read back.
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
  if (!za) {
    zip_source_free(out);
    return fail(zip_error_strerror(&ze));
  }
  // Packed DOS date: 20 years after 1980 from bit 9 up, month 1 from bit 5, day 1, so 10240 + 32 +
  // 1 = 10273. Being fixed, it keeps the time of packing out of the archive.
  constexpr zip_uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
  auto add = [&](const std::string& name, const void* data, size_t size) -> bool {
    // The data is not copied, and libzip reads it only in zip_close, so index and files_ must stay
    // unchanged until then.
    zip_source_t* s = zip_source_buffer(za, data, size, 0);
    if (!s) return false;
    // On success the archive owns s; on failure it is still ours to free. With ZIP_FL_OVERWRITE a
    // repeated name replaces the earlier entry instead of failing.
    const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) {
      zip_source_free(s);
      return false;
    }
    const std::string lower = ToLowerAscii(name);
    // These image formats are compressed already, so deflating them again costs time for little
    // gain. The test uses the lower-cased name, so ".PNG" counts too.
    const bool stored =
        lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg");
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i),
                             stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    zip_file_set_dostime(za, static_cast<zip_uint64_t>(i), 0, kDosDate, 0);
    return true;
  };
  bool ok = add(kIndexEntry, index.data(), index.size());
  // After the first failure the && skips the remaining files, so the archive's error still belongs
  // to the step that failed.
  for (const auto& [name, bytes] : files_) ok = ok && add(name, bytes.data(), bytes.size());
  if (!ok) {
    // Copied first, because the message belongs to the archive that the next line discards.
    std::string why = zip_strerror(za);
    zip_discard(za);
    zip_source_free(out);
    return fail(why);
  }
  // The compressing and writing happen here. A failed close leaves the archive open, so it still
  // has to be discarded.
  if (zip_close(za) != 0) {
    std::string why = zip_strerror(za);
    zip_discard(za);
    zip_source_free(out);
    return fail(why);
  }
  std::vector<uint8_t> result;
  zip_stat_t st;
  if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
    result.resize(static_cast<size_t>(st.size));
    const zip_int64_t n = zip_source_read(out, result.data(), result.size());
    zip_source_close(out);
    // A short read would return a truncated archive, so it is emptied and reported as an error
    // below.
    if (n != static_cast<zip_int64_t>(result.size())) result.clear();
  }
  zip_source_free(out);
  zip_error_fini(&ze);
  if (result.empty() && error) *error = "bundle '" + name_ + "': cannot read the archive back";
  return result;
}

}  // namespace engine
