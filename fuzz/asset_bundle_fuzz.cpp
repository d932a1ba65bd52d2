// The bundle reader over hostile containers and indexes: a bundle loads or is refused with a
// log line, never both; a loaded one refuses a second copy of itself, gives every asset it lists
// or null, and is gone once unloaded. The manifest's dependency walks end and never name the
// bundle itself.
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/engine.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleManifest;

// A stored zip of (name, bytes) entries, written as given: the index and entries the input holds.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_error_fini(&ze);
  if (!out) return {};
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  std::vector<uint8_t> result;
  if (za) {
    for (const auto& [name, bytes] : files) {
      zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
      if (!s) continue;
      const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
      if (i < 0) {
        zip_source_free(s);
        continue;
      }
      zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) zip_discard(za);
    zip_stat_t st;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
      result.resize(static_cast<size_t>(st.size));
      if (zip_source_read(out, result.data(), result.size()) !=
          static_cast<zip_int64_t>(result.size()))
        result.clear();
      zip_source_close(out);
    }
  }
  zip_source_free(out);
  return result;
}

// "index\0name\0bytes\0name\0bytes..." as the files of a zip, index.json first.
std::vector<uint8_t> Structured(std::string_view rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\0', start);
    if (end == std::string_view::npos) end = rest.size();
    parts.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> files{{"index.json", parts[0]}};
  for (size_t i = 1; i + 1 < parts.size(); i += 2) files.emplace_back(parts[i], parts[i + 1]);
  return Zip(files);
}

void CheckManifest(const AssetBundleManifest& m) {
  for (const std::string& name : m.GetAllAssetBundles()) {
    const auto& all = m.GetAllDependencies(name);
    if (std::find(all.begin(), all.end(), name) != all.end())
      fuzz::Fail("a bundle depends on itself");
    if (std::set<std::string>(all.begin(), all.end()).size() != all.size())
      fuzz::Fail("a dependency is listed twice");
    if (m.GetAllDependencyNames(name).size() != all.size())
      fuzz::Fail("dependency names differ from the dependencies");
  }
  (void)m.ToJson();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  new engine::Engine();
  return 0;
}

// Byte 0 picks the form of the rest: 0 a bundle file, 1 its files (see Structured), 2 the
// manifest's JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int form = data[0] % 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (form == 2) {
    std::string error;
    auto manifest =
        AssetBundleManifest::Parse(std::span<const uint8_t>(data + 1, size - 1), &error);
    if (!manifest == error.empty()) fuzz::Fail("a manifest result and its error disagree");
    if (manifest) CheckManifest(*manifest);
    return 0;
  }
  const std::vector<uint8_t> bytes =
      form == 0 ? std::vector<uint8_t>(rest.begin(), rest.end()) : Structured(rest);

  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(bytes, "fuzz");
  if (!bundle) return 0;
  if (AssetBundle::FindLoaded(bundle->name()) != bundle) fuzz::Fail("a loaded bundle is not found");
  if (AssetBundle::LoadFromMemory(bytes, "again")) fuzz::Fail("a bundle loaded twice");

  for (const std::string& name : bundle->GetAllAssetNames()) {
    if (auto asset = bundle->LoadAsset(name)) {
      if (bundle->LoadAsset(name) != asset) fuzz::Fail("a second load gives another object");
      if (auto* m = dynamic_cast<AssetBundleManifest*>(asset.get())) CheckManifest(*m);
    }
  }
  (void)bundle->LoadAllAssets();
  std::vector<uint8_t> scene;
  for (const auto& e : bundle->entries())
    if (e.type == "Scene") (void)bundle->ReadEntry(e.entry, scene);
  const std::string name = bundle->name();
  bundle->Unload(true);
  if (AssetBundle::FindLoaded(name)) fuzz::Fail("an unloaded bundle is still found");
  return 0;
}
