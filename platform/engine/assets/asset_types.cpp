/*
 * Turns raw bytes into engine objects and finds the bytes behind a project path. DecodeAsset is
 * the common decoder: the caller names the stored type and passes an AssetContext that supplies
 * the origin for messages and access to neighbouring files. AssetDatabase::Load asks loaded
 * bundles first, then the source folder through LoadSource, then Resources, and PickAsset chooses
 * the decoded object that fits the requested type. Source results share one unlocked cache that is
 * tied to the current folder and dropped when the folder changes.
 */
#include "platform/engine/assets/asset_types.h"

#include "platform/engine/assets/asset_files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/material.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/text/font.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The rect is taken from the texture's present size and the name is copied, so the pixels must be
// loaded and the texture named before this is called. A 64x32 texture gives the rect (0, 0, 64,
// 32).
std::shared_ptr<Sprite> SpriteOver(const std::shared_ptr<Texture2D>& texture) {
  auto sprite = Sprite::Create(
      texture,
      Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
      {0.5f, 0.5f});
  sprite->set_name(texture->name());
  return sprite;
}

// Everything here was derived from one folder, so the fields are replaced together; keeping any of
// them across a folder change would serve assets of the old project.
struct SourceState {
  std::string folder;                                     // what the cache below was built from
  std::map<std::string, LoadedAsset, std::less<>> cache;  // by lower-cased asset path
  bool atlasesScanned = false;
  std::map<std::string, std::string, std::less<>> lateBound;  // lower-cased sprite path -> tag
};

std::string& ExplicitFolder() {
  static auto* f = new std::string();
  return *f;
}

// The set folder, else the editor profile's Assets folder; the cache follows it.
SourceState& Sources() {
  static auto* s = new SourceState();
  std::string folder = ExplicitFolder();
  if (folder.empty() && Application::isEditor()) folder = Application::dataPath();
  // The state is reset in place, so a reference returned earlier stays valid but sees the new
  // contents. The check runs on each call, which is how a changed folder takes effect without a
  // notice.
  if (s->folder != folder) {
    *s = SourceState();
    s->folder = std::move(folder);
  }
  return *s;
}

// Shader.Find of a name not loaded yet decodes the shader files under Resources/Shaders
// (decoding registers each); they stay loaded, so a name found once is found again the same.
[[maybe_unused]] const bool kShaderLoader = [] {
  Shader::SetLoader([] {
    static auto* kept = new std::set<std::shared_ptr<Object>>();
    for (auto& asset : Resources::LoadAll("Shaders", "Shader")) kept->insert(asset);
  });
  return true;
}();

}  // namespace

// The names handled first are matched by C++ class, so "GameObject" accepts a Prefab and
// "DataAsset" accepts any class derived from it. Any other name must equal TypeName() exactly,
// including case.
bool AssetIsA(const Object& object, std::string_view type) {
  if (type.empty() || type == "Object") return true;
  if (type == "GameObject") return dynamic_cast<const Prefab*>(&object) != nullptr;
  if (type == "Texture") return dynamic_cast<const Texture2D*>(&object) != nullptr;
  if (type == "DataAsset") return dynamic_cast<const DataAsset*>(&object) != nullptr;
  return object.TypeName() == type;
}

// The first match wins, so the order of `all` is part of the contract. An image decodes to
// {texture, sprite}: an empty type gives the texture and "Sprite" gives the second element. Null
// when nothing fits.
AssetPtr PickAsset(const LoadedAsset& asset, std::string_view type) {
  for (const auto& a : asset.all) {
    if (a && AssetIsA(*a, type)) return a;
  }
  return nullptr;
}

// Case does not matter, and an unknown or absent extension falls to "TextAsset", so this never
// reports failure: "Panel.PREFAB" gives "GameObject" and "notes.xyz" gives "TextAsset".
std::string AssetTypeOfFile(std::string_view fileName) {
  const std::string f = ToLowerAscii(fileName);
  if (f.ends_with(".png") || f.ends_with(".jpg") || f.ends_with(".jpeg")) return "Texture2D";
  if (f.ends_with(".spriteatlas")) return "SpriteAtlas";
  if (f.ends_with(".prefab")) return "GameObject";
  if (f.ends_with(".scene")) return "Scene";
  if (f.ends_with(".shader")) return "Shader";
  if (f.ends_with(".mat")) return "Material";
  if (f.ends_with(".asset")) return "DataAsset";
  return "TextAsset";
}

// Judges by the file name alone, without decoding. It has to agree with what DecodeAsset puts in
// `all`; an image, for example, serves "Sprite" because a sprite is made along with its texture.
bool AssetFileServes(std::string_view fileName, std::string_view type) {
  if (type.empty() || type == "Object") return true;
  const std::string own = AssetTypeOfFile(fileName);
  if (own == "Texture2D") return type == "Texture2D" || type == "Texture" || type == "Sprite";
  if (own == "DataAsset") return type == "DataAsset" || DataAssetTypes::Find(type) != nullptr;
  if (own == "TextAsset" && type == "Font") return true;  // font files travel as raw bytes
  return own == type;
}

// Only the last extension goes: "panel.v2.prefab" gives "panel.v2". A leading dot is part of the
// name, so ".hidden" stays whole. Pass a file name and not a path, because a dot in a folder name
// would be taken for the extension.
std::string AssetStemOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? fileName
                                                               : fileName.substr(0, dot));
}

// `type` is the stored type as AssetTypeOfFile names it, not the type a caller asked for. `out` is
// written only once decoding has succeeded, so after a false return it holds what it held before.
bool DecodeAsset(std::string_view type, const std::string& name, std::vector<uint8_t> bytes,
                 const AssetContext& context, LoadedAsset& out, std::string* error) {
  // Puts the origin before the reason. The prefab and data asset branches copy their reader's
  // message instead, as those readers are given the origin themselves.
  auto fail = [&](const std::string& why) {
    if (error) *error = context.origin + ": " + why;
    return false;
  };
  const std::string stem = AssetStemOf(name);
  if (type == "TextAsset") {
    out.main = std::make_shared<TextAsset>(stem, std::move(bytes));
    out.all = {out.main};
    return true;
  }
  if (type == "Texture2D") {
    // The bytes are not looked at in this case, and there is no texture in `all`, only the sprite
    // that waits for its atlas.
    if (!context.lateBoundAtlas.empty()) {
      // The pixels travel with the atlas; until it is delivered the sprite is blank.
      auto sprite = Sprite::LateBound(stem, context.lateBoundAtlas);
      out.main = sprite;
      out.all = {sprite};
      return true;
    }
    auto texture = std::make_shared<Texture2D>(1, 1);
    if (std::string why; !texture->LoadImage(bytes, &why)) return fail(why);
    texture->set_name(stem);
    out.main = texture;
    out.all = {texture, SpriteOver(texture)};
    return true;
  }
  if (type == "SpriteAtlas") {
    // {"tag": "ui", "packed": true, "sprites": [{"name": "coin", "file": "..."}, ...]}
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("tag") || !doc["tag"].is_string() ||
        !doc.contains("sprites") || !doc["sprites"].is_array())
      return fail("a sprite atlas needs a \"tag\" and a \"sprites\" array");
    std::vector<std::shared_ptr<Sprite>> sprites;
    // One bad sprite fails the whole atlas; the textures made so far are released when the vector
    // goes out of scope.
    for (const auto& s : doc["sprites"]) {
      if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") ||
          !s["file"].is_string())
        return fail("atlas sprites are {\"name\", \"file\"} objects");
      std::vector<uint8_t> pixels;
      const std::string file = s["file"].get<std::string>();
      // The callback may be unset, which counts as a missing file.
      if (!context.readFile || !context.readFile(file, pixels))
        return fail("atlas sprite file '" + file + "' is missing");
      auto texture = std::make_shared<Texture2D>(1, 1);
      if (std::string why; !texture->LoadImage(pixels, &why))
        return fail("atlas sprite '" + file + "': " + why);
      texture->set_name(s["name"].get<std::string>());
      auto sprite = SpriteOver(texture);
      if (context.madeFrom) {
        // A bundle built from the sources names the file the entry was copied from.
        const std::string source =
            s.contains("source") && s["source"].is_string() ? s["source"].get<std::string>() : file;
        // Both objects are reported because AssetFiles::Reload treats them separately: the texture
        // takes the pixels, then the sprite over it takes the new size.
        context.madeFrom(source, texture);
        context.madeFrom(source, sprite);
      }
      sprites.push_back(sprite);
    }
    auto atlas = std::make_shared<SpriteAtlas>(doc["tag"].get<std::string>(), std::move(sprites));
    atlas->set_name(stem);
    out.main = atlas;
    out.all = {atlas};
    return true;
  }
  if (type == "GameObject") {
    // Reading a prefab resolves the assets it names; one that names itself, or a ring of
    // prefabs, would be read forever. The inner request fails and its field stays empty.
    thread_local std::set<std::string> reading;
    // The set holds the origins being read on this thread. If A names B and B names A, it holds
    // {A, B} when A is asked for again, so that insert fails and the ring ends.
    if (!reading.insert(context.origin).second) return fail("the prefab refers to itself");
    // The guard removes the origin on every way out, including failures; if one stayed behind, the
    // next load of that prefab on this thread would be refused as self-referring.
    struct Reading {
      const std::string& origin;
      ~Reading() { reading.erase(origin); }
    } guard{context.origin};
    std::string why;
    auto data = ReadSceneData(bytes, context.origin, &why);
    if (!data) {
      if (error) *error = why;
      return false;
    }
    if (data->roots.size() != 1) return fail("a prefab holds exactly one root object");
    out.main = std::make_shared<Prefab>(stem, std::move(data));
    out.all = {out.main};
    return true;
  }
  if (type == "Shader") {
    // {"name": "Sprites/Sprite-StaticColor", "kind": "StaticColor"}
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    ShaderKind kind = ShaderKind::Sprite;
    // The order of the tests matters: each value is read only after its presence and type are
    // known, and `kind` is filled in by the last one.
    if (!doc.is_object() || !doc.contains("name") || !doc["name"].is_string() ||
        !doc.contains("kind") || !doc["kind"].is_string() ||
        !Shader::KindFromName(doc["kind"].get<std::string>(), &kind))
      return fail("a shader needs a \"name\" and a \"kind\" (\"Sprite\" or \"StaticColor\")");
    auto shader = std::make_shared<Shader>(doc["name"].get<std::string>(), kind);
    // Registration is what makes the shader visible to Shader::Find, under the name in the JSON
    // and not the file's stem.
    Shader::Register(shader);
    out.main = shader;
    out.all = {shader};
    return true;
  }
  if (type == "Material") {
    // {"shader": "Sprites/Sprite-StaticColor", "color": "#ffffff"}, both optional.
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!doc.is_object()) return fail("a material is a JSON object with \"shader\" and \"color\"");
    // Unknown keys are refused, so a misspelt "colour" is reported instead of silently leaving the
    // material white.
    for (const auto& [key, value] : doc.items())
      if (key != "shader" && key != "color")
        return fail("a material has \"shader\" and \"color\", not \"" + key + "\"");
    std::shared_ptr<Shader> shader = Shader::DefaultSprite();
    if (doc.contains("shader")) {
      if (!doc["shader"].is_string()) return fail("\"shader\" is a shader's name");
      // This may run the shader loader installed above, so decoding a material can decode shader
      // files on the way.
      shader = Shader::Find(doc["shader"].get<std::string>());
      if (!shader) return fail("no shader is named \"" + doc["shader"].get<std::string>() + "\"");
    }
    Color color = Color::white();
    if (doc.contains("color")) {
      const json& c = doc["color"];
      bool ok = c.is_string() && ParseHtmlString(c.get<std::string>(), color);
      if (c.is_array() && (c.size() == 3 || c.size() == 4)) {
        // Alpha starts at 1, so [1, 0.5, 0] becomes (1, 0.5, 0, 1). After the first element that
        // is not a number `ok` stays false, and the partly filled color is never used.
        float v[4] = {1, 1, 1, 1};
        ok = true;
        for (size_t i = 0; i < c.size(); ++i) {
          ok = ok && c[i].is_number();
          if (ok) v[i] = c[i].get<float>();
        }
        color = Color(v[0], v[1], v[2], v[3]);
      }
      if (!ok) return fail("\"color\" is [r, g, b], [r, g, b, a] or \"#rrggbb\"");
    }
    auto material = std::make_shared<Material>(shader);
    material->set_color(color);
    material->set_name(stem);
    out.main = material;
    out.all = {material};
    return true;
  }
  if (type == "DataAsset") {
    std::string why;
    auto asset = ReadDataAsset(bytes, stem, context.origin, &why);
    if (!asset) {
      if (error) *error = why;
      return false;
    }
    out.main = asset;
    out.all = {asset};
    return true;
  }
  if (type == "AssetBundleManifest") {
    std::string why;
    auto manifest = AssetBundleManifest::Parse(bytes, &why);
    if (!manifest) return fail(why);
    // The name is fixed, whatever the entry's file is called.
    manifest->set_name("AssetBundleManifest");
    out.main = manifest;
    out.all = {manifest};
    return true;
  }
  // "Scene" ends here as well, since no branch above decodes it.
  return fail("assets of type '" + std::string(type) + "' cannot be loaded");
}

// Only the setting changes here; the cached assets go at the next call that reaches Sources(). An
// empty string hands the choice back to the editor profile's folder.
void AssetDatabase::SetSourceFolder(std::string assetsFolder) {
  ExplicitFolder() = std::move(assetsFolder);
}

const std::string& AssetDatabase::sourceFolder() {
  return Sources().folder;
}

// Objects already handed out live on with their holders, but the next load of the same path makes
// new ones. The atlas scan is forgotten too, so edited atlas lists are read again.
void AssetDatabase::ClearSourceCache() {
  std::string folder = Sources().folder;
  Sources() = SourceState();
  Sources().folder = std::move(folder);
}

// Gives the tag of the unpacked atlas that lists this sprite, or an empty string. The first call
// walks all of Res and later calls only look in the map, so an atlas added afterwards is not seen
// until the cache is cleared or the folder changes.
std::string AssetDatabase::LateBoundAtlasOf(std::string_view assetPath) {
  SourceState& s = Sources();
  if (s.folder.empty()) return {};
  if (!s.atlasesScanned) {
    s.atlasesScanned = true;
    std::error_code ec;
    const fs::path root = fs::path(s.folder) / "Res";
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file() || ToLowerAscii(it->path().extension().string()) != ".spriteatlas")
        continue;
      std::vector<uint8_t> bytes;
      if (!ReadFileBytes(it->path().string(), &bytes)) continue;
      json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
      // An atlas counts as packed unless it says "packed": false, and packed ones add nothing to
      // the map.
      if (!doc.is_object() || doc.value("packed", true) || !doc.contains("sprites")) continue;
      const std::string tag = doc.value("tag", std::string());
      const std::string dir =
          "Assets/" + fs::relative(it->path().parent_path(), s.folder).generic_string();
      for (const auto& sp : doc["sprites"]) {
        if (!sp.is_string()) continue;
        std::string p = sp.get<std::string>();
        // Names without the "Assets/" prefix are relative to the atlas's own folder: "coin.png"
        // listed in Res/UI becomes "Assets/Res/UI/coin.png", stored in lower case to match the
        // lookup below.
        if (p.rfind("Assets/", 0) != 0) p = dir + "/" + p;
        s.lateBound[ToLowerAscii(p)] = tag;
      }
    }
  }
  auto it = s.lateBound.find(ToLowerAscii(assetPath));
  return it == s.lateBound.end() ? std::string() : it->second;
}

// Reads and decodes a file of the source folder once; later calls copy the cached pointers, so
// callers share the same objects. Failures are not cached, and a file that was missing or broken
// is tried again at the next call.
bool AssetDatabase::LoadSource(std::string_view assetPath, LoadedAsset& out, std::string* error) {
  SourceState& s = Sources();
  const std::string key = ToLowerAscii(assetPath);
  if (auto it = s.cache.find(key); it != s.cache.end()) {
    out = it->second;
    return true;
  }
  if (s.folder.empty() || assetPath.substr(0, 7) != "Assets/" || !IsSafeRelativeName(assetPath)) {
    if (error) *error = std::string(assetPath) + ": not a project asset path";
    return false;
  }
  // Cutting 7 characters removes "Assets/", because the source folder already is the Assets
  // folder: "Assets/Res/a.png" is read from Res/a.png below it.
  const fs::path file = fs::path(s.folder) / std::string(assetPath.substr(7));
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file.string(), &bytes)) {
    if (error) *error = std::string(assetPath) + ": no such file";
    return false;
  }
  const std::string fileName = file.filename().string();
  std::string type = AssetTypeOfFile(fileName);
  AssetContext ctx;
  ctx.origin = std::string(assetPath);
  ctx.path = std::string(assetPath);
  const fs::path dir = file.parent_path();
  std::string folder = s.folder;
  // A name starting with "Assets/" is taken from the source folder and any other from the asset's
  // own folder. Both paths are captured by value, so the callback does not depend on this
  // function's locals.
  ctx.readFile = [dir, folder](std::string_view f, std::vector<uint8_t>& b) {
    if (f.substr(0, 7) == "Assets/")
      return ReadFileBytes((fs::path(folder) / f.substr(7)).string(), &b);
    return IsSafeRelativeName(f) && ReadFileBytes((dir / f).string(), &b);
  };
  // Resolves names by the same rule as readFile, so that an object is remembered under the file
  // its pixels came from. Without tracking the callback stays unset, and the decoder skips the
  // reporting.
  if (AssetFiles::tracking())
    ctx.madeFrom = [dir, folder](std::string_view f, const std::shared_ptr<Object>& made) {
      AssetFiles::Remember(
          (f.substr(0, 7) == "Assets/" ? fs::path(folder) / std::string(f.substr(7))
                                       : dir / std::string(f))
              .string(),
          made);
    };
  if (type == "SpriteAtlas") {
    // Sources list sprite files; the decoder wants {name, file} pairs.
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_object() && doc.contains("sprites") && doc["sprites"].is_array()) {
      json sprites = json::array();
      for (const auto& sp : doc["sprites"]) {
        if (!sp.is_string()) continue;
        const std::string f = sp.get<std::string>();
        // The name is the file's stem, so "icons/coin.png" becomes {"name": "coin", "file":
        // "icons/coin.png"}. A document of the wrong shape is passed on as it is for the decoder
        // to reject.
        sprites.push_back({{"name", AssetStemOf(fs::path(f).filename().string())}, {"file", f}});
      }
      doc["sprites"] = sprites;
      const std::string text = doc.dump();
      bytes.assign(text.begin(), text.end());
    }
  }
  if (type == "Texture2D") ctx.lateBoundAtlas = LateBoundAtlasOf(assetPath);
  if (type == "Scene") {
    if (error) *error = std::string(assetPath) + ": scenes are loaded through the scene manager";
    return false;
  }
  // The file name is lower-cased, so the object from "Panel.prefab" is named "panel", in line with
  // the lower-cased names of bundle entries.
  if (!DecodeAsset(type, ToLowerAscii(fileName), std::move(bytes), ctx, out, error)) return false;
  for (const auto& made : out.all) AssetFiles::Remember(file.string(), made);
  s.cache[key] = out;
  return true;
}

AssetPtr AssetDatabase::Load(std::string_view assetPath, std::string_view type) {
  constexpr std::string_view kResources = "Assets/Resources/";
  if (type == "Font") {
    // Font files travel as raw bytes (text assets); the font is made once per path and shared.
    if (assetPath.substr(0, kResources.size()) == kResources) {
      std::string name(assetPath.substr(kResources.size()));
      if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
      // Resources names carry no folder prefix or extension: "Assets/Resources/Fonts/Main.ttf" is
      // asked for as "Fonts/Main".
      if (auto font = Resources::Load<Font>(name)) return font;
    }
    // Weak entries let a font go when its last user does; the next request then builds it again
    // and overwrites the entry.
    static std::map<std::string, std::weak_ptr<Font>, std::less<>> fonts;
    if (auto it = fonts.find(assetPath); it != fonts.end())
      if (auto font = it->second.lock()) return font;
    // Calling itself for the raw bytes sends the font file through the same order of bundles,
    // source folder and Resources as any other asset.
    auto bytes = std::dynamic_pointer_cast<TextAsset>(Load(assetPath, "TextAsset"));
    if (!bytes) return nullptr;
    std::string error;
    auto font = Font::FromMemory(bytes->bytes(),
                                 AssetStemOf(fs::path(assetPath).filename().string()), &error);
    if (!font) {
      Log::Warning(std::string(assetPath) + ": not a font: " + error);
      return nullptr;
    }
    fonts[std::string(assetPath)] = font;
    // LoadSource remembers only the text asset holding the bytes; the font is added under the same
    // file so that a reload changes its face too.
    if (!Sources().folder.empty() && assetPath.substr(0, 7) == "Assets/")
      AssetFiles::Remember((fs::path(Sources().folder) / std::string(assetPath.substr(7))).string(),
                           font);
    return font;
  }
  if (AssetPtr a = AssetBundle::LoadByAssetPath(assetPath, type)) return a;
  if (!Sources().folder.empty()) {
    LoadedAsset asset;
    std::string error;
    // Once the source file decodes, the answer is final: if it holds nothing of the requested type
    // the result is null and Resources is not asked. Only a failed load goes on, and its message
    // is dropped.
    if (LoadSource(assetPath, asset, &error)) return PickAsset(asset, type);
  }
  if (assetPath.substr(0, kResources.size()) == kResources) {
    std::string name(assetPath.substr(kResources.size()));
    const size_t dot = name.rfind('.');
    // The dot counts as an extension only when no slash follows it: "UI/Panel.prefab" becomes
    // "UI/Panel", while "UI.v2/Panel" is left alone.
    if (dot != std::string::npos && name.find('/', dot) == std::string::npos) name.resize(dot);
    return Resources::LoadAsset(name, type);
  }
  return nullptr;
}

}  // namespace engine
