/*
 * Plans asset bundles from a source tree and writes them. Scan walks Res, groups the files into
 * one plan per folder, checks atlases and references, and records which images are late-bound.
 * Build rereads one plan's files from disk and hands them to an AssetBundleWriter, while
 * BuildManifest writes just the dependency graph. Both work from the folder, plans and late-bound
 * map that Scan leaves in the object, so a successful Scan has to come first. FromSources runs the
 * whole chain on a fresh builder for each request.
 */
#include "platform/engine/assets/bundle_builder.h"

#include "platform/engine/assets/asset_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/strings.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Returns false so that a check can report and leave in one statement; a null error drops the
// message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Applied to folders as well as files, so a folder whose name starts with a dot is left out with
// its contents.
bool Skipped(const std::string& fileName) {
  return fileName.empty() || fileName[0] == '.' ||
         (fileName.size() > 5 && fileName.substr(fileName.size() - 5) == ".meta");
}

// Lower-casing can give two folders one name: "UI/Panel" and "ui/panel" both become
// "res/ui/panel.unity3d.bytes". Scan refuses such a pair.
std::string BundleNameOf(const std::string& folder) {
  return "res/" + ToLowerAscii(folder) + ".unity3d.bytes";
}

// An atlas source's sprite list as asset paths.
bool AtlasSprites(const json& doc, const std::string& atlasDir, std::vector<std::string>& paths) {
  // Entries starting with "Assets/" are kept and others are joined to the atlas's folder:
  // "coin.png" listed by an atlas in Assets/Res/UI becomes "Assets/Res/UI/coin.png". On false,
  // paths may already hold the entries before the bad one.
  if (!doc.contains("sprites") || !doc["sprites"].is_array()) return false;
  for (const auto& s : doc["sprites"]) {
    if (!s.is_string()) return false;
    std::string p = s.get<std::string>();
    if (p.rfind("Assets/", 0) != 0) p = atlasDir + "/" + p;
    paths.push_back(p);
  }
  return true;
}

}  // namespace

// Works in passes because the later ones need the earlier ones finished: references and atlas
// sprites are checked against the complete list of sources. bundles_ is filled at the very end, so
// a refused scan leaves no plans behind.
bool BundleBuilder::Scan(const fs::path& assetsFolder, std::string* error) {
  assets_ = assetsFolder;
  bundles_.clear();
  lateBound_.clear();
  const fs::path res = assetsFolder / "Res";
  std::error_code ec;
  // A project without a Res folder is valid and simply has no bundles.
  if (!fs::is_directory(res, ec)) return true;

  // Keyed by bundle name, so bundles_ comes out sorted by name.
  std::map<std::string, BundlePlan> byName;
  std::set<std::string> existing;  // lower-cased asset paths of every source
  std::vector<fs::path> files;
  // The error_code overloads report a listing failure through ec instead of throwing; it ends the
  // loop and is turned into a message below.
  for (fs::recursive_directory_iterator it(res, fs::directory_options::none, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string fileName = it->path().filename().string();
    if (Skipped(fileName)) {
      // Without this the iterator would still descend into the skipped folder.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) return Fail(error, "cannot list " + res.string() + ": " + ec.message());
  // Directory order is unspecified; sorting fixes the order of files in each plan and so in the
  // built bundle.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string rel = f.lexically_relative(res).generic_string();
    const size_t slash = rel.rfind('/');
    // A bundle is a folder; files at the top belong to none.
    if (slash == std::string::npos) continue;
    const std::string folder = rel.substr(0, slash);
    const std::string fileName = rel.substr(slash + 1);
    BundlePlan& plan = byName[BundleNameOf(folder)];
    // The folder is empty just after operator[] has created the plan, so a different non-empty one
    // means a second folder with the same lower-cased name.
    if (!plan.folder.empty() && plan.folder != folder)
      return Fail(error, "Assets/Res/" + folder + " and Assets/Res/" + plan.folder +
                             " would both be packed as " + BundleNameOf(folder));
    plan.name = BundleNameOf(folder);
    plan.folder = folder;
    for (const auto& other : plan.files) {
      if (ToLowerAscii(other) == ToLowerAscii(fileName))
        return Fail(error, "Assets/Res/" + folder + ": " + other + " and " + fileName +
                               " have the same asset name once lower-cased");
    }
    plan.files.push_back(fileName);
    // Added after the check for top-level files, so those are absent here and a reference to one
    // is refused below.
    existing.insert(ToLowerAscii("Assets/Res/" + rel));
  }
  // Scene folders, and the atlases' late-bound sprites.
  for (auto& [name, plan] : byName) {
    size_t scenes = 0;
    for (const auto& f : plan.files) scenes += AssetTypeOfFile(f) == "Scene";
    // Either none or all of the files may be scenes: two scenes among three files is refused.
    if (scenes && scenes != plan.files.size())
      return Fail(error,
                  "Assets/Res/" + plan.folder + ": a folder of scenes holds scene files only");
    plan.streamedScenes = scenes > 0;
    for (const auto& f : plan.files) {
      if (AssetTypeOfFile(f) != "SpriteAtlas") continue;
      const std::string where = "Assets/Res/" + plan.folder + "/" + f;
      std::vector<uint8_t> bytes;
      if (!ReadFileBytes((res / plan.folder / f).string(), &bytes))
        return Fail(error, "cannot read " + where);
      // Parsing runs without exceptions; malformed text gives a discarded value, which fails the
      // is_object test below.
      json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
      std::vector<std::string> sprites;
      // Build reads the tag and the sprite list without repeating these checks.
      if (!doc.is_object() || !doc.contains("tag") || !doc["tag"].is_string() ||
          !AtlasSprites(doc, "Assets/Res/" + plan.folder, sprites) ||
          (doc.contains("packed") && !doc["packed"].is_boolean()))
        return Fail(
            error,
            where +
                ": a sprite atlas is {\"tag\": string, \"sprites\": [files], \"packed\": bool}");
      for (const auto& s : sprites) {
        if (!existing.count(ToLowerAscii(s)) || AssetTypeOfFile(s) != "Texture2D")
          return Fail(error, where + ": sprite '" + s + "' is not an image of the project");
        // Recorded for unpacked atlases only, as "packed" defaults to true. If several of them
        // list one image, the atlas visited last sets its tag.
        if (!doc.value("packed", true)) lateBound_[ToLowerAscii(s)] = doc["tag"].get<std::string>();
      }
    }
  }
  // Dependencies from the references of prefabs, scenes and data assets.
  for (auto& [name, plan] : byName) {
    std::set<std::string> deps;
    for (const auto& f : plan.files) {
      const std::string type = AssetTypeOfFile(f);
      if (type != "GameObject" && type != "Scene" && type != "DataAsset") continue;
      const std::string where = "Assets/Res/" + plan.folder + "/" + f;
      std::vector<uint8_t> bytes;
      if (!ReadFileBytes((res / plan.folder / f).string(), &bytes))
        return Fail(error, "cannot read " + where);
      std::vector<std::string> refs;
      std::string why;
      const bool read = type == "DataAsset" ? CollectDataAssetPaths(bytes, where, refs, &why)
                                            : CollectSceneAssetPaths(bytes, where, refs, &why);
      if (!read) return Fail(error, why);
      for (const auto& r : refs) {
        // Built-in resources are not bundled, so they add no dependency and are not looked up.
        if (r.rfind("Assets/Resources/", 0) == 0) continue;
        if (r.rfind("Assets/Res/", 0) != 0 || !existing.count(ToLowerAscii(r)))
          return Fail(error,
                      where + ": refers to '" + r + "', which is not an asset of the project");
        // For "Assets/Res/UI/Panel/a.png" this leaves "UI/Panel/a.png", whose folder part gives
        // "res/ui/panel.unity3d.bytes". A slash is certain to be found, since existing holds no
        // top-level files.
        const std::string rel = r.substr(std::string("Assets/Res/").size());
        const std::string dep = BundleNameOf(rel.substr(0, rel.rfind('/')));
        if (dep != plan.name) deps.insert(dep);
      }
    }
    plan.dependencies.assign(deps.begin(), deps.end());
  }
  for (auto& [name, plan] : byName) bundles_.push_back(std::move(plan));
  return true;
}

// Goes by the text of the path alone and does not ask whether the asset exists. The prefix is
// matched with its case, and a file directly in Res gives "".
std::string BundleOfAssetPath(std::string_view assetPath) {
  constexpr std::string_view kRes = "Assets/Res/";
  if (assetPath.substr(0, kRes.size()) != kRes) return {};
  const std::string_view rest = assetPath.substr(kRes.size());
  const size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return {};
  return BundleNameOf(std::string(rest.substr(0, slash)));
}

// The pointer leads into bundles_, so the next Scan on this builder invalidates it.
const BundlePlan* BundleBuilder::Find(std::string_view bundleName) const {
  for (const auto& b : bundles_) {
    if (b.name == bundleName) return &b;
  }
  return nullptr;
}

// Reads the files anew, so the plan supplies names and order but not contents. An unreadable file
// abandons the whole bundle with an empty result.
std::vector<uint8_t> BundleBuilder::Build(const BundlePlan& plan, std::string* error) const {
  AssetBundleWriter w(plan.name, plan.streamedScenes);
  const fs::path dir = assets_ / "Res" / plan.folder;
  for (const auto& f : plan.files) {
    const std::string path = "Assets/Res/" + plan.folder + "/" + f;
    const std::string name = ToLowerAscii(f);
    const std::string type = AssetTypeOfFile(f);
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes((dir / f).string(), &bytes)) {
      Fail(error, "cannot read " + path);
      return {};
    }
    if (type == "Texture2D") {
      // Looked up by the same lower-cased path that Scan stored. The stub gets an empty entry
      // name, no bytes and the atlas tag.
      if (auto it = lateBound_.find(ToLowerAscii(path)); it != lateBound_.end()) {
        // The pixels travel with the atlas.
        w.AddAsset({name, type, path, "", it->second}, {});
        continue;
      }
    }
    if (type == "SpriteAtlas") {
      // The source's list of file names is rewritten as objects naming entries inside this bundle,
      // and that text replaces the atlas's bytes.
      json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
      std::vector<std::string> sprites;
      AtlasSprites(doc, "Assets/Res/" + plan.folder, sprites);
      json list = json::array();
      const std::string tag = doc["tag"].get<std::string>();
      for (const auto& s : sprites) {
        const std::string spriteFile = s.substr(s.rfind('/') + 1);
        // Sprite "Assets/Res/UI/Coin.png" of Icons.spriteatlas becomes entry
        // "atlas/icons/coin.png", while the name listed for it below keeps its case, "Coin".
        const std::string entry =
            "atlas/" + ToLowerAscii(AssetStemOf(name)) + "/" + ToLowerAscii(spriteFile);
        std::vector<uint8_t> pixels;
        // Dropping seven characters removes "Assets/", which AtlasSprites guarantees at the front,
        // because assets_ already is that folder.
        if (!ReadFileBytes((assets_ / s.substr(7)).string(), &pixels)) {
          Fail(error, "cannot read " + s);
          return {};
        }
        w.AddFile(entry, std::move(pixels));
        list.push_back({{"name", AssetStemOf(spriteFile)}, {"file", entry}});
        if (namesSources_) list.back()["source"] = s;
      }
      const std::string text =
          json{{"tag", tag}, {"packed", doc.value("packed", true)}, {"sprites", list}}.dump(1);
      bytes.assign(text.begin(), text.end());
    }
    w.AddAsset({name, type, path, "assets/" + name, ""}, std::move(bytes));
  }
  return w.Finish(error);
}

// Bundles without dependencies are listed too, so the graph names every planned bundle.
std::vector<uint8_t> BundleBuilder::BuildManifest(std::string* error) const {
  std::vector<std::pair<std::string, std::vector<std::string>>> graph;
  for (const auto& b : bundles_) graph.emplace_back(b.name, b.dependencies);
  const std::string text = AssetBundleManifest(std::move(graph)).ToJson();
  AssetBundleWriter w("StreamingAssets.bytes");
  w.AddAsset({"assetbundlemanifest", "AssetBundleManifest", "", "assets/assetbundlemanifest", ""},
             std::vector<uint8_t>(text.begin(), text.end()));
  return w.Finish(error);
}

std::vector<uint8_t> BundleBuilder::FromSources(std::string_view bundleName, std::string* error) {
  const std::string& folder = AssetDatabase::sourceFolder();
  if (folder.empty()) return {};
  // Sources change while a developer works: scan for each bundle asked for.
  BundleBuilder b;
  b.namesSources_ = AssetFiles::tracking();
  // A refused scan and a project without bundles both give an empty result, the manifest included;
  // only the first sets the error.
  if (!b.Scan(folder, error) || b.bundles().empty()) return {};
  if (bundleName == "StreamingAssets.bytes") return b.BuildManifest(error);
  const BundlePlan* plan = b.Find(bundleName);
  return plan ? b.Build(*plan, error) : std::vector<uint8_t>();
}

}  // namespace engine
