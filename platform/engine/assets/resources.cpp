/*
 * Loads built-in assets by extensionless name from the resources root, which is a folder on disk
 * or a folder inside a zip package. Read checks the name, ranks the files sharing it and reads the
 * best one; the loaders then decode the bytes. Results go into weak caches, Loaded for single
 * objects and LoadedSets for all objects of one file, so the holders of an asset decide how long
 * it lives. KeepUntilUnused adds strong references, which UnloadUnusedAssets drops once nobody
 * else holds the asset. A ResourceRequest does its loading when polled in a later frame or when
 * its asset is asked for.
 */
#include "platform/engine/assets/resources.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/asset_files.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/base/archive.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/text/font.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

enum class Kind { Any, Text, Texture };

constexpr std::array<std::string_view, 9> kTextExtensions = {
    ".txt", ".bytes", ".json", ".xml", ".html", ".htm", ".csv", ".yaml", ".fnt"};
constexpr std::array<std::string_view, 3> kTextureExtensions = {".png", ".jpg", ".jpeg"};

// The asset name of a file: its name without the last extension. Dot files and the editor's
// side files name no asset.
bool AssetStem(std::string_view fileName, std::string_view& stem, std::string_view& extension) {
  // The results are views into fileName, which has to outlive them. "a.tar.gz" gives stem "a.tar"
  // and extension ".gz"; a name without a dot gives an empty extension. On false neither output is
  // touched.
  if (fileName.empty() || fileName.front() == '.' || fileName.ends_with(".meta")) return false;
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) {
    stem = fileName;
    extension = {};
  } else {
    stem = fileName.substr(0, dot);
    extension = fileName.substr(dot);
  }
  return true;
}

// 0 is best; -1 means the file cannot serve this kind.
int Rank(Kind kind, std::string_view extension) {
  // For a Text request "a.txt" ranks 0, "a.prefab" 1 and "a.png" is ruled out. For Any, the known
  // text extensions rank 0 and everything else 1, so no file is ruled out.
  const std::string ext = ToLowerAscii(extension);
  const bool text =
      std::find(kTextExtensions.begin(), kTextExtensions.end(), ext) != kTextExtensions.end();
  const bool texture = std::find(kTextureExtensions.begin(), kTextureExtensions.end(), ext) !=
                       kTextureExtensions.end();
  switch (kind) {
    case Kind::Texture:
      return texture ? 0 : -1;
    case Kind::Text:
      return text ? 0 : (texture ? -1 : 1);
    case Kind::Any:
      return text ? 0 : 1;
  }
  return -1;
}

// Refuses names that could step outside the root: absolute ones, ".." segments, and backslashes or
// NUL characters, which the split on '/' would not see.
bool SafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The bound includes name.size() so that a trailing slash is noticed: "ui/" yields "ui", then
  // start is 3, equal to the size, and the empty last segment is refused. Callers that take folder
  // paths strip trailing slashes first.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

struct Candidate {
  int rank;
  std::string file;  // path on disk, or entry name in the archive
  std::string fileName;
};

// Equal ranks are settled by file name, so the choice does not depend on directory or archive
// order: for Any, "a.png" and "a.prefab" both rank 1 and "a.png" wins.
bool Better(const Candidate& a, const Candidate& b) {
  return a.rank != b.rank ? a.rank < b.rank : a.fileName < b.fileName;
}

// Looks at the direct files of one folder and compares stems with their case. A folder that cannot
// be opened counts as nothing found, and best is meaningful only when the result is true.
bool FindInFolder(const std::string& root, std::string_view dirPart, std::string_view stem,
                  Kind kind, Candidate& best) {
  std::error_code ec;
  fs::path dir = dirPart.empty() ? fs::path(root) : fs::path(root) / std::string(dirPart);
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  bool found = false;
  for (const fs::directory_entry& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string fileName = entry.path().filename().string();
    std::string_view s, ext;
    if (!AssetStem(fileName, s, ext) || s != stem) continue;
    const int rank = Rank(kind, ext);
    if (rank < 0) continue;
    Candidate c{rank, entry.path().string(), fileName};
    if (!found || Better(c, best)) best = std::move(c);
    found = true;
  }
  return found;
}

// Accepts a file by its first bytes before it is read whole (a font by its signature).
using HeaderCheck = bool (*)(std::span<const uint8_t> head);
constexpr size_t kHeadBytes = 16;

// Files shorter than sixteen bytes are judged by what was read. An empty or unreadable file fails
// without reaching the check.
bool FileHeadPasses(const std::string& path, HeaderCheck check) {
  InputFile in(path);
  uint8_t head[kHeadBytes];
  const std::ptrdiff_t n = in.Error() == 0 ? in.Read(head, sizeof head) : -1;
  return n > 0 && check(std::span<const uint8_t>(head, static_cast<size_t>(n)));
}

// Opens the package just for the entry's first bytes, so a refused entry is not unpacked whole.
bool EntryHeadPasses(const std::string& zipPath, const std::string& entry, HeaderCheck check) {
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  bool ok = false;
  if (zip_file_t* file = zip_fopen(archive, entry.c_str(), 0)) {
    uint8_t head[kHeadBytes];
    const zip_int64_t n = zip_fread(file, head, sizeof head);
    ok = n > 0 && check(std::span<const uint8_t>(head, static_cast<size_t>(n)));
    zip_fclose(file);
  }
  // Closes the archive without writing anything back.
  zip_discard(archive);
  return ok;
}

// Entry names of one zip package grouped by asset name, rebuilt when the file changes.
struct ArchiveIndex {
  fs::file_time_type mtime;
  uintmax_t size = 0;
  std::string folder;
  std::multimap<std::string, std::string> entries;  // asset name -> entry name
};

// An index is reused while the package's time, size and folder all match. The cache is keyed by
// package path alone, so asking for another folder of the same package rebuilds it. The returned
// pointer leads into the cache, and a rebuild for that path overwrites the object behind it, so
// don't hold it across another lookup.
const ArchiveIndex* IndexFor(const std::string& zipPath, const std::string& folder) {
  static std::map<std::string, ArchiveIndex>* cache = new std::map<std::string, ArchiveIndex>();
  std::error_code ec;
  const auto mtime = fs::last_write_time(zipPath, ec);
  if (ec) return nullptr;
  const auto size = fs::file_size(zipPath, ec);
  if (ec) return nullptr;
  auto it = cache->find(zipPath);
  if (it != cache->end() && it->second.mtime == mtime && it->second.size == size &&
      it->second.folder == folder)
    return &it->second;

  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  if (!archive) return nullptr;
  ArchiveIndex index{mtime, size, folder, {}};
  const std::string prefix = folder.empty() ? std::string() : folder + "/";
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    std::string_view name(raw);
    // Entries ending in a slash are directories.
    if (name.substr(0, prefix.size()) != prefix || name.ends_with("/")) continue;
    std::string_view relative = name.substr(prefix.size());
    const size_t slash = relative.rfind('/');
    std::string_view fileName =
        slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    std::string_view stem, ext;
    if (!AssetStem(fileName, stem, ext)) continue;
    // With folder "res", the entry "res/ui/coin.png" has the relative path "ui/coin.png" and is
    // indexed as "ui/coin". Several files may share a name, hence the multimap.
    std::string assetName(relative.substr(0, relative.size() - fileName.size()));
    assetName += stem;
    index.entries.emplace(std::move(assetName), std::string(name));
  }
  zip_discard(archive);
  return &((*cache)[zipPath] = std::move(index));
}

// Takes the whole name with its folder, as the index keys hold it, where FindInFolder takes the
// two parts separately.
bool FindInArchive(const std::string& zipPath, const std::string& folder, std::string_view name,
                   Kind kind, Candidate& best) {
  const ArchiveIndex* index = IndexFor(zipPath, folder);
  if (!index) return false;
  bool found = false;
  auto [first, last] = index->entries.equal_range(std::string(name));
  for (auto it = first; it != last; ++it) {
    const std::string& entry = it->second;
    const size_t slash = entry.rfind('/');
    std::string fileName = slash == std::string::npos ? entry : entry.substr(slash + 1);
    std::string_view stem, ext;
    // The result needs no test: IndexFor indexed this entry only after the same split had
    // succeeded.
    AssetStem(fileName, stem, ext);
    const int rank = Rank(kind, ext);
    if (rank < 0) continue;
    Candidate c{rank, entry, fileName};
    if (!found || Better(c, best)) best = std::move(c);
    found = true;
  }
  return found;
}

// Unpacks into a local buffer, so the caller's bytes stay as they were when the entry cannot be
// read or exceeds the limit.
bool ReadResourceEntry(const std::string& zipPath, const std::string& entry,
                       std::vector<uint8_t>& bytes) {
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  std::vector<uint8_t> data;
  std::string reason;
  const bool ok = ReadArchiveEntry(archive, entry, kDefaultResponseLimit, &data, &reason) ==
                  EntryReadStatus::Ok;
  if (ok) bytes = std::move(data);
  zip_discard(archive);
  return ok;
}

// With `check`, a file whose first bytes fail it is not read (and *refused is set).
// *diskPath: the file read, when it is a file of its own (not an archive entry).
bool Read(std::string_view name, Kind kind, std::vector<uint8_t>& bytes, std::string* fileName,
          HeaderCheck check = nullptr, bool* refused = nullptr, std::string* diskPath = nullptr) {
  // Only a failed header check sets *refused, which lets a caller tell a file of the wrong sort
  // from a missing one.
  auto refuse = [refused] {
    if (refused) *refused = true;
    return false;
  };
  if (!SafeName(name)) return false;
  const std::string root = Application::resourcesPath();
  if (root.empty()) return false;
  const size_t slash = name.rfind('/');
  const std::string_view dirPart =
      slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  const std::string_view stem = slash == std::string_view::npos ? name : name.substr(slash + 1);

  Candidate best;
  // The root "pkg.zip!/res" means folder "res" inside pkg.zip, and "pkg.zip!" means the top of the
  // package. A root without either form is a folder on disk.
  const size_t bang = root.find("!/");
  if (bang != std::string::npos || root.ends_with("!")) {
    const std::string zipPath = root.substr(0, root.find('!'));
    const std::string folder = bang == std::string::npos ? std::string() : root.substr(bang + 2);
    if (!FindInArchive(zipPath, folder, name, kind, best)) return false;
    // The check applies to the best-ranked candidate; when it fails, no other file of that name is
    // tried.
    if (check && !EntryHeadPasses(zipPath, best.file, check)) return refuse();
    if (!ReadResourceEntry(zipPath, best.file, bytes)) return false;
  } else {
    if (!FindInFolder(root, dirPart, stem, kind, best)) return false;
    if (check && !FileHeadPasses(best.file, check)) return refuse();
    // Regular files only, no larger than a response may be.
    if (!ReadFileBytes(best.file, &bytes, kDefaultResponseLimit)) return false;
    // Left alone for archive entries, so the loaders pass AssetFiles::Remember an empty path for
    // those.
    if (diskPath) *diskPath = best.file;
  }
  if (fileName) *fileName = best.fileName;
  return true;
}

// Loaded assets by (type, folder, name), held weakly: the holders decide their lifetime.
std::map<std::string, std::weak_ptr<Object>>& Loaded() {
  // Allocated once and not freed, so it can still be used while static objects are being
  // destroyed.
  static auto* loaded = new std::map<std::string, std::weak_ptr<Object>>();
  return *loaded;
}

// The resources path is part of the key, so after the root changes an asset loaded from the old
// one is not returned for the same name. Newlines keep the three parts apart.
std::string CacheKey(std::string_view type, std::string_view name) {
  std::string key(type);
  key += '\n';
  key += Application::resourcesPath();
  key += '\n';
  key += name;
  return key;
}

// All objects decoded from one file, under a key that also tells image requests from the rest.
// Weak like Loaded.
std::map<std::string, std::vector<std::weak_ptr<Object>>>& LoadedSets() {
  static auto* sets = new std::map<std::string, std::vector<std::weak_ptr<Object>>>();
  return *sets;
}

// An expired or destroyed object counts as absent, so the caller loads the file again and
// overwrites the entry. An object of another class gives null as well.
template <class T>
std::shared_ptr<T> Cached(const std::string& key) {
  auto it = Loaded().find(key);
  if (it == Loaded().end()) return nullptr;
  std::shared_ptr<Object> object = it->second.lock();
  if (!object || object->IsDestroyed()) return nullptr;
  return std::dynamic_pointer_cast<T>(object);
}

int gUnloadCalls = 0;

}  // namespace

TextAsset::TextAsset(std::string name, std::vector<uint8_t> bytes)
    : Object(std::move(name)), bytes_(std::move(bytes)) {}

// A leading UTF-8 byte order mark is dropped from the text but stays in the stored bytes: ef bb bf
// 61 reads as "a".
std::string TextAsset::text() const {
  size_t skip = 0;
  if (bytes_.size() >= 3 && bytes_[0] == 0xef && bytes_[1] == 0xbb && bytes_[2] == 0xbf) skip = 3;
  return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(skip), bytes_.end());
}

bool Resources::ReadAsset(std::string_view name, std::vector<uint8_t>& bytes,
                          std::string* fileName) {
  return Read(name, Kind::Any, bytes, fileName);
}

// A Text request also accepts unknown extensions at rank 1, so a lone "panel.prefab" is found by
// Read. That is why the type of the file actually chosen is tested before an asset is made.
template <>
std::shared_ptr<TextAsset> Resources::Load<TextAsset>(std::string_view name) {
  const std::string key = CacheKey("TextAsset", name);
  if (auto cached = Cached<TextAsset>(key)) return cached;
  std::vector<uint8_t> bytes;
  std::string fileName, disk;
  if (!Read(name, Kind::Text, bytes, &fileName, nullptr, nullptr, &disk)) return nullptr;
  // Prefabs, atlases and scenes are assets of their own kinds, not text.
  if (AssetTypeOfFile(fileName) != "TextAsset") return nullptr;
  const size_t slash = name.rfind('/');
  std::string stem(slash == std::string_view::npos ? name : name.substr(slash + 1));
  auto asset = std::make_shared<TextAsset>(std::move(stem), std::move(bytes));
  Loaded()[key] = asset;
  AssetFiles::Remember(disk, asset);
  return asset;
}

// Caches in Loaded, which LoadAsset does not consult for images. The same image asked for both
// ways therefore gives two separate textures.
template <>
std::shared_ptr<Texture2D> Resources::Load<Texture2D>(std::string_view name) {
  const std::string key = CacheKey("Texture2D", name);
  if (auto cached = Cached<Texture2D>(key)) return cached;
  std::vector<uint8_t> bytes;
  std::string disk;
  if (!Read(name, Kind::Texture, bytes, nullptr, nullptr, nullptr, &disk)) return nullptr;
  // The size is a placeholder until LoadImage fills the texture from the file's bytes. On failure
  // nothing is cached, so the next call reads the file again.
  auto texture = std::make_shared<Texture2D>(1, 1);
  if (!texture->LoadImage(bytes)) return nullptr;
  const size_t slash = name.rfind('/');
  texture->set_name(std::string(slash == std::string_view::npos ? name : name.substr(slash + 1)));
  Loaded()[key] = texture;
  AssetFiles::Remember(disk, texture);
  return texture;
}

namespace {

// The strong references behind KeepUntilUnused; UnloadUnusedAssets is what removes them.
std::vector<std::shared_ptr<Object>>& Kept() {
  static auto* kept = new std::vector<std::shared_ptr<Object>>();
  return *kept;
}

// Done from the frame after the one that started it.
class NextFrameOperation final : public AsyncOperation {
 public:
  // The count does not exceed start_ in the frame of creation, so a waiting caller sees at least
  // one frame pass. Without an engine no frames advance, and the operation counts as done at once.
  NextFrameOperation() : start_(Engine::Current() ? Engine::Current()->frameCount() : 0) {}
  bool isDone() const override {
    Engine* e = Engine::Current();
    return !e || e->frameCount() > start_;
  }

 private:
  uint64_t start_;
};

// Removes the folder but keeps the extension: "ui/coin.png" gives "coin.png". Callers that want
// the bare name apply AssetStemOf as well.
std::string StemOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace

// Tries the caches first, then reads and decodes the file and picks the object that serves the
// type. Text goes through Load<TextAsset>, while everything else is cached as a set, so that an
// image's texture and sprite come from one decoding.
std::shared_ptr<Object> Resources::LoadAsset(std::string_view name, std::string_view type) {
  if (type == "TextAsset") return Load<TextAsset>(name);
  const bool any = type.empty() || type == "Object";
  if (any) {
    // An untyped request gives a live text asset of that name without touching the file.
    if (auto cached = Cached<TextAsset>(CacheKey("TextAsset", name))) return cached;
  }
  const Kind kind =
      (type == "Texture2D" || type == "Sprite" || type == "Texture") ? Kind::Texture : Kind::Any;
  // One set of objects per file, whichever of them is asked for (an image's texture and sprite).
  const std::string key = CacheKey(kind == Kind::Texture ? "Asset:image" : "Asset:any", name);
  // Returns the first live object of the set that serves the type, and notes a live texture on the
  // way in case a sprite has to be made again.
  auto cached = [&](const std::string& k) -> std::shared_ptr<Object> {
    auto it = LoadedSets().find(k);
    if (it == LoadedSets().end()) return nullptr;
    std::shared_ptr<Texture2D> texture;
    for (const auto& weak : it->second) {
      auto object = weak.lock();
      if (!object || object->IsDestroyed()) continue;
      if (AssetIsA(*object, type)) return object;
      if (!texture) texture = std::dynamic_pointer_cast<Texture2D>(object);
    }
    // The image's sprite was let go while its texture lives: a new sprite over the same pixels.
    if (texture && type == "Sprite") {
      // The rectangle covers the whole image, (0, 0, 64, 32) for a 64 by 32 texture, with the
      // pivot at its centre.
      auto sprite = Sprite::Create(
          texture,
          Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
          {0.5f, 0.5f});
      sprite->set_name(texture->name());
      // Joining the set lets the next sprite request find this one while it lives.
      it->second.push_back(sprite);
      return sprite;
    }
    return nullptr;
  };
  if (auto object = cached(key)) return object;
  // An image loaded without a type is the file an image request would find.
  if (kind == Kind::Texture) {
    if (auto object = cached(CacheKey("Asset:any", name))) return object;
  }
  std::vector<uint8_t> bytes;
  std::string fileName, disk;
  if (!Read(name, kind, bytes, &fileName, nullptr, nullptr, &disk)) return nullptr;
  // Decoding follows the file that was found, not the type asked for. PickAsset decides afterwards
  // whether a result serves the request, and null comes back when none does.
  std::string assetType = AssetTypeOfFile(fileName);
  if (assetType == "Scene") return nullptr;
  // One object per text asset, whichever way it was asked for.
  if (assetType == "TextAsset") return any ? Load<TextAsset>(name) : nullptr;
  const size_t slash = name.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
  AssetContext ctx;
  ctx.origin = "Resources/" + std::string(name);
  // An atlas names its sprites by file, but resources are found without extension: "coin.png"
  // listed by "ui/icons" is looked up as "ui/coin". This read goes through the same name check and
  // ranking as a request.
  ctx.readFile = [folder](std::string_view file, std::vector<uint8_t>& b) {
    const std::string stem = AssetStemOf(file);
    return Read(folder + stem, Kind::Any, b, nullptr);
  };
  if (AssetFiles::tracking())
    ctx.madeFrom = [folder](std::string_view file, const std::shared_ptr<Object>& made) {
      // The file is read again only to learn its path on disk; the bytes are dropped.
      std::vector<uint8_t> ignored;
      std::string path;
      if (Read(folder + AssetStemOf(file), Kind::Any, ignored, nullptr, nullptr, nullptr, &path))
        AssetFiles::Remember(path, made);
    };
  // A source atlas lists its sprites as plain strings, while a built bundle lists objects with
  // name and file. The list is brought into the second shape before decoding: "icons/coin.png"
  // becomes name "coin" with file "icons/coin.png". Entries that are not strings are left out.
  if (assetType == "SpriteAtlas") {
    // Malformed text gives a discarded value here, and the bytes then go to DecodeAsset unchanged.
    auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_object() && doc.contains("sprites") && doc["sprites"].is_array()) {
      auto sprites = nlohmann::json::array();
      for (const auto& sp : doc["sprites"]) {
        if (sp.is_string())
          sprites.push_back({{"name", AssetStemOf(StemOf(sp.get<std::string>()))},
                             {"file", sp.get<std::string>()}});
      }
      doc["sprites"] = sprites;
      const std::string text = doc.dump();
      bytes.assign(text.begin(), text.end());
    }
  }
  LoadedAsset asset;
  std::string error;
  if (!DecodeAsset(assetType, StemOf(name), std::move(bytes), ctx, asset, &error)) {
    Log::Error("Resources.Load: " + error);
    return nullptr;
  }
  if (asset.main) asset.main->set_name(StemOf(name));
  std::shared_ptr<Object> picked = PickAsset(asset, type);
  if (picked) {
    // Stored only when something served the request. Clearing first removes the dead pointers of
    // an earlier load of the same file.
    auto& set = LoadedSets()[key];
    set.clear();
    for (const auto& a : asset.all) set.push_back(a);
    // Each object made from the file is tied to its path, the sprite as well as the texture.
    for (const auto& a : asset.all) AssetFiles::Remember(disk, a);
  }
  return picked;
}

// Lists the direct files of a folder with their extensions, sorted and without repeats. An empty
// path means the root; a refused path gives an empty list.
std::vector<std::string> Resources::FileNamesIn(std::string_view path) {
  std::vector<std::string> out;
  std::string folder(path);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && !SafeName(folder)) return out;
  const std::string root = Application::resourcesPath();
  if (root.empty()) return out;
  const size_t bang = root.find("!/");
  if (bang != std::string::npos || root.ends_with("!")) {
    const std::string zipPath = root.substr(0, root.find('!'));
    const std::string zf = bang == std::string::npos ? std::string() : root.substr(bang + 2);
    if (const ArchiveIndex* index = IndexFor(zipPath, zf)) {
      for (const auto& [assetName, entry] : index->entries) {
        const size_t s = assetName.rfind('/');
        // The folder part has to match in full, so for "ui" the asset "ui/coin" counts and
        // "ui/icons/coin" does not.
        if ((s == std::string::npos ? std::string() : assetName.substr(0, s)) == folder)
          out.push_back(fs::path(entry).filename().string());
      }
    }
  } else {
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(folder.empty() ? fs::path(root) : fs::path(root) / folder, ec))
      if (entry.is_regular_file(ec)) out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Gathers asset names first and then loads each through LoadAsset, sharing its caches. The names
// are copies, so the index is no longer in use when those loads look it up again and may rebuild
// it.
std::vector<std::shared_ptr<Object>> Resources::LoadAll(std::string_view path,
                                                        std::string_view type) {
  std::vector<std::shared_ptr<Object>> out;
  std::string folder(path);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && !SafeName(folder)) return out;
  const std::string root = Application::resourcesPath();
  if (root.empty()) return out;
  std::vector<std::string> names;
  const size_t bang = root.find("!/");
  if (bang != std::string::npos || root.ends_with("!")) {
    const std::string zipPath = root.substr(0, root.find('!'));
    const std::string zf = bang == std::string::npos ? std::string() : root.substr(bang + 2);
    if (const ArchiveIndex* index = IndexFor(zipPath, zf)) {
      for (const auto& [assetName, entry] : index->entries) {
        const size_t s = assetName.rfind('/');
        const std::string dir = s == std::string::npos ? std::string() : assetName.substr(0, s);
        // The index is ordered by asset name, so files sharing one are neighbours and comparing
        // with the last name is enough.
        if (dir == folder && (names.empty() || names.back() != assetName))
          names.push_back(assetName);
      }
    }
  } else {
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(root) : fs::path(root) / folder;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      const std::string fileName = entry.path().filename().string();
      std::string_view stem, ext;
      if (!AssetStem(fileName, stem, ext)) continue;
      names.push_back(folder.empty() ? std::string(stem) : folder + "/" + std::string(stem));
    }
  }
  std::sort(names.begin(), names.end());
  // "coin.png" and "coin.json" give the single name "coin" and so one load, in which the type and
  // the ranking choose the file.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& n : names) {
    // Names that do not serve the type give null and are left out.
    if (auto a = LoadAsset(n, type)) out.push_back(a);
  }
  return out;
}

ResourceRequest::ResourceRequest(std::string name, std::string type)
    : name_(std::move(name)),
      type_(std::move(type)),
      startFrame_(Engine::Current() ? Engine::Current()->frameCount() : 0) {}

// Polling is what drives the load: the first call in a later frame does all of it before
// returning. done_ is set beforehand, so a failed load is not repeated and leaves the asset null.
bool ResourceRequest::isDone() const {
  Engine* e = Engine::Current();
  if (!done_ && (!e || e->frameCount() > startFrame_)) {
    done_ = true;
    asset_ = Resources::LoadAsset(name_, type_);
  }
  return done_;
}

// Does not wait for the next frame: if no poll has loaded the asset yet, it is loaded here, and
// isDone is true from then on.
std::shared_ptr<Object> ResourceRequest::asset() {
  if (!done_) {
    done_ = true;
    asset_ = Resources::LoadAsset(name_, type_);
  }
  return asset_;
}

// Nothing is read yet; the request only notes the names and the current frame.
std::shared_ptr<ResourceRequest> Resources::LoadAsync(std::string name, std::string type) {
  return std::make_shared<ResourceRequest>(std::move(name), std::move(type));
}

void Resources::KeepUntilUnused(std::shared_ptr<Object> asset) {
  // The list shares ownership, so the asset outlives its other holders until UnloadUnusedAssets
  // runs.
  if (asset && !asset->IsDestroyed()) Kept().push_back(std::move(asset));
}

size_t Resources::keptCount() {
  return Kept().size();
}

// Prunes the cache maps before releasing kept assets, so entries of assets freed further down stay
// until the next call. They do no harm meanwhile, because lookups treat expired pointers as
// absent.
AsyncOperationPtr Resources::UnloadUnusedAssets() {
  ++gUnloadCalls;
  auto& loaded = Loaded();
  for (auto it = loaded.begin(); it != loaded.end();) {
    it = it->second.expired() ? loaded.erase(it) : std::next(it);
  }
  auto& sets = LoadedSets();
  for (auto it = sets.begin(); it != sets.end();) {
    // A set stays while any of its objects lives: LoadAsset can still make a sprite from a texture
    // that remains.
    bool any = false;
    for (const auto& w : it->second) any = any || !w.expired();
    it = any ? std::next(it) : sets.erase(it);
  }
  // Freeing one asset can leave another unused (a sprite holds its texture): repeat until none.
  auto& kept = Kept();
  // With a texture listed before its sprite and no other holders, the first pass keeps the texture
  // (count 2) and frees the sprite, the second frees the texture (count 1), and the third changes
  // nothing and ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto it = kept.begin(); it != kept.end();) {
      // A count of one means this list is the last holder. Destroyed objects go whoever still
      // holds them.
      if (it->use_count() == 1 || (*it)->IsDestroyed()) {
        it = kept.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
  }
  // The release is finished by now; the operation merely reports done from the next frame on.
  return std::make_shared<NextFrameOperation>();
}

int Resources::unloadUnusedAssetsCalls() {
  return gUnloadCalls;
}

// Fonts have a weak cache of their own, and a failed load leaves no entry, so a later call tries
// again.
template <>
std::shared_ptr<Font> Resources::Load<Font>(std::string_view name) {
  static std::map<std::string, std::weak_ptr<Font>, std::less<>> loaded;
  if (auto it = loaded.find(name); it != loaded.end())
    if (auto font = it->second.lock()) return font;
  std::vector<uint8_t> bytes;
  std::string file, disk;
  bool refused = false;
  // Any accepts every extension, so the signature check is what keeps other files out, before they
  // are read whole. A missing file returns null without a message, while a refused one is logged.
  if (!Read(name, Kind::Any, bytes, &file, &Font::HasFontSignature, &refused, &disk)) {
    if (refused) Log::Error("Resources.Load: " + std::string(name) + ": not a font file");
    return nullptr;
  }
  std::string error;
  const size_t slash = name.rfind('/');
  auto font = Font::FromMemory(
      std::move(bytes),
      std::string(slash == std::string_view::npos ? name : name.substr(slash + 1)), &error);
  if (!font) {
    Log::Error("Resources.Load: " + std::string(name) + ": " + error);
    return nullptr;
  }
  loaded[std::string(name)] = font;
  AssetFiles::Remember(disk, font);
  return font;
}

}  // namespace engine
