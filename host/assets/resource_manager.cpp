/*
 * Loads asset bundles with the dependencies their manifest lists, counts references to them and
 * releases them. Names become dense ids through Intern; m_bundles holds the state of each id, and
 * dependency lists are runs of ids in the shared m_pool. Synchronous loads recurse through
 * LoadAssetBundle. Asynchronous ones queue a request, run a routine for each bundle, and serve the
 * request in OnLoadAssetCompleted once the bundle waits for nothing more. Releases follow the
 * recorded dontDestroy lists, not the manifest, which should be set before the first load, as
 * bundles otherwise load without dependencies.
 */
#include "host/assets/resource_manager.h"

#include <algorithm>
#include <filesystem>

#include "host/ground/app_const.h"
#include "host/luahost/lua_manager.h"
#include "host/services/util.h"
#include "platform/engine/assets/bundle_builder.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/closest_name.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/device/profile.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
namespace {

namespace fs = std::filesystem;

// What GetRealAssetPath would return unchanged: lower case, with a folder and the extension.
bool IsBundlePath(std::string_view name) {
  if (name.find('/') == std::string_view::npos || !name.ends_with(AppConst::ExtName)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void AddUnique(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // With an error_code a failed lookup counts as no file; the other overload would throw.
  return fs::is_regular_file(path, ec);
}

// The built-in text asset that may hold a bundle: its name without ".bytes".
std::string BuiltInName(const std::string& name) {
  // Six characters are the length of ".bytes": "res/ui.bytes" gives "res/ui". A name of six
  // characters or fewer gives an empty string.
  return name.size() > 6 ? name.substr(0, name.size() - 6) : std::string();
}

void LogMissing(const std::string& name) {
  engine::Log::Error(name + "->资源不存在");
}

// ---- development-mode warnings: beside the specified log lines, never instead of them ----

// The Lua source:line that called into the manager, when Lua did.
std::string LuaCaller() {
  LuaManager* lua = LuaManager::Instanse();
  // Without a manager or a state the location is empty, and AskedAt then adds nothing to the
  // warning.
  return lua && lua->state() ? lua->state()->CallerLocation() : std::string();
}

std::string AskedAt(const std::string& caller) {
  return caller.empty() ? std::string() : " (asked at " + caller + ")";
}

std::string Joined(const std::vector<std::string>& names, size_t limit = 8) {
  std::string out;
  // With ten names and the default limit, eight are joined and ", ... (10 in all)" follows.
  for (size_t i = 0; i < names.size() && i < limit; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > limit) out += ", ... (" + std::to_string(names.size()) + " in all)";
  return out;
}

void WarnNoBundle(const std::string& name, const std::string& caller,
                  const engine::AssetBundleManifest* manifest) {
  std::string text = "ResourceManager: no bundle " + name + AskedAt(caller);
  if (!manifest) {
    text += "; no assetBundleManifest is set, so the bundles that exist are not known";
  } else {
    const std::vector<std::string> near =
        engine::ClosestNames(name, manifest->GetAllAssetBundles());
    text += near.empty() ? "; the manifest lists no bundle of a name close to it"
                         : "; closest in the manifest: " + Joined(near);
  }
  engine::Log::Warning(text);
}

void WarnNoAsset(const engine::AssetBundle& bundle, const std::string& asset,
                 const std::string& caller) {
  const std::vector<std::string> all = bundle.GetAllAssetNames();
  const std::vector<std::string> near = engine::ClosestNames(asset, all);
  engine::Log::Warning(
      "ResourceManager: bundle " + bundle.name() + " has no asset '" + asset + "'" +
      AskedAt(caller) +
      (near.empty() ? "; it holds: " + Joined(all) : "; closest: " + Joined(near)));
}

// Development mode (editor profile, --debug) builds bundles from the project's sources, so a
// developer never packs to see a change.
std::shared_ptr<engine::AssetBundle> FromSources(const std::string& name) {
  if (engine::AssetDatabase::sourceFolder().empty()) return nullptr;
  std::string error;
  std::vector<uint8_t> bytes = engine::BundleBuilder::FromSources(name, &error);
  if (!error.empty()) engine::Log::Error(name + ": " + error);
  // Null tells the caller to go on to the bundle files; the builder's error, if there was one, has
  // been logged by then.
  if (bytes.empty()) return nullptr;
  return engine::AssetBundle::LoadFromMemory(std::move(bytes), name);
}

}  // namespace

ResourceManager::ResourceManager() {
  instanse_ = this;
}

void ResourceManager::Awake() {
  // The managers' object outlives scene changes.
  if (gameObject()) engine::SceneManager::DontDestroyOnLoad(gameObject());
}

ResourceManager::~ResourceManager() {
  // Only the current holder clears the pointer, so the end of an older manager does not unset a
  // newer one.
  if (instanse_ == this) instanse_ = nullptr;
}

void ResourceManager::OnDestroy() {
  // Routines stop before the unload, so that none of them resumes later and fills the records
  // again.
  StopAllCoroutines();
  UnloadAllLoadedAssetBundles(true);
  if (instanse_ == this) instanse_ = nullptr;
}

const std::vector<std::string>& ResourceManager::DependenciesOf(std::string_view name) const {
  // The function returns a reference, so the empty list for a missing manifest has to outlive the
  // call.
  static const std::vector<std::string> kNone;
  return m_AssetBundleManifest ? m_AssetBundleManifest->GetAllDependencies(name) : kNone;
}

std::optional<std::string> ResourceManager::GetRealAssetPath(const std::string& path) const {
  // The dependence file loses its folder but keeps its case and gets no extension, unlike the
  // names below.
  if (path == std::string("Res/") + AppConst::Dependence_file)
    return std::string(AppConst::Dependence_file);
  std::string name = engine::ToLowerAscii(path);
  if (!name.ends_with(AppConst::ExtName)) name += AppConst::ExtName;
  // A name with a folder is returned without a look in the manifest, so the bundle need not exist.
  // Only a bare name is searched for, and the first bundle with that file name wins.
  if (name.find('/') != std::string::npos) return name;
  if (m_AssetBundleManifest) {
    for (const auto& b : m_AssetBundleManifest->GetAllAssetBundles()) {
      const size_t slash = b.rfind('/');
      if ((slash == std::string::npos ? b : b.substr(slash + 1)) == name) return b;
    }
  }
  engine::Log::Error("GetRealAssetPath Error:>>" + name);
  if (engine::Log::DevelopmentWarnings()) {
    // For a bundle without a folder rfind gives npos, and npos + 1 wraps to 0, so the whole name
    // is kept.
    std::vector<std::string> files;
    if (m_AssetBundleManifest)
      for (const auto& b : m_AssetBundleManifest->GetAllAssetBundles())
        files.push_back(b.substr(b.rfind('/') + 1));
    std::vector<std::string> near = engine::ClosestNames(name, files);
    engine::Log::Warning("ResourceManager: no bundle file is named " + name + AskedAt(LuaCaller()) +
                         (!m_AssetBundleManifest ? "; no assetBundleManifest is set"
                          : near.empty()         ? "; the manifest lists none of a name close to it"
                                                 : "; closest in the manifest: " + Joined(near)));
  }
  return std::nullopt;
}

void ResourceManager::set_assetBundleManifest(
    std::shared_ptr<engine::AssetBundleManifest> manifest) {
  m_AssetBundleManifest = std::move(manifest);
  // Makes the cached dependency runs stale; DependencyRun builds each again from the new manifest
  // when it is next needed. The dontDestroy lists stay, so a later release still reaches
  // dependencies counted under the old manifest.
  NextGeneration();
  // Bundles get their ids in the manifest's order, so the walks over them read neighbouring
  // lines.
  if (m_AssetBundleManifest) {
    const auto& all = m_AssetBundleManifest->GetAllAssetBundles();
    m_names.Reserve(m_names.size() + all.size());
    m_bundles.reserve(m_bundles.size() + all.size());
    for (const auto& b : all) Intern(b);
  }
}

// ---- bundle ids ------------------------------------------------------------------------------

BundleId ResourceManager::Intern(std::string_view name) {
  bool fresh = false;
  const BundleId id = m_names.Intern(name, &fresh);
  // Ids are dense, so one new Bundle for each fresh name keeps m_bundles[id] valid. Adding it may
  // move the array: a Bundle reference taken before a call to Intern must not be used after it.
  if (fresh) {
    m_bundles.emplace_back();
    m_bundles.back().isBundlePath = IsBundlePath(m_names.Name(id));
  }
  return id;
}

namespace {

// GetRealAssetPath("Res/" + path) for a path with a folder, built into a reused buffer: "res/",
// the path lower-cased, and the bundle extension when it is missing.
void BundleKeyInto(std::string& out, const std::string& path) {
  out.assign("res/");
  out.append(path);
  for (size_t i = 4; i < out.size(); ++i) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Tested after the lower-casing, as in GetRealAssetPath, so that an extension typed in capitals
  // is not added twice.
  if (!out.ends_with(AppConst::ExtName)) out.append(AppConst::ExtName);
}

}  // namespace

BundleId ResourceManager::InternLoadName(const std::string& path) {
  // The same exception as in GetRealAssetPath, but the path has no "Res/" in front here, so the
  // bare file name is compared.
  if (path == AppConst::Dependence_file) return Intern(AppConst::Dependence_file);
  // GetRealAssetPath("Res/" + path) without its strings: any such path has a folder.
  BundleKeyInto(m_scratch, path);
  // The table copies a new name into its own blocks, so m_scratch is free for the next key.
  return Intern(m_scratch);
}

ResourceManager::Bundle* ResourceManager::Find(const std::string& name) {
  // Looks up without interning, so a query adds no bundle. A result that is not null only means
  // the name is known; callers still have to test loaded.
  const BundleId id = m_names.Find(name);
  return id == BundleNames::kNone ? nullptr : &m_bundles[id];
}

const ResourceManager::Bundle* ResourceManager::Find(const std::string& name) const {
  const BundleId id = m_names.Find(name);
  return id == BundleNames::kNone ? nullptr : &m_bundles[id];
}

ResourceManager::Run ResourceManager::DependencyRun(BundleId id) {
  if (m_bundles[id].depsGeneration == manifestGeneration_) return m_bundles[id].deps;
  const std::vector<std::string>& names = DependenciesOf(NameOf(id));
  Run run{static_cast<uint32_t>(m_pool.size()), 0};
  // The pool gets its full length first. Intern does not touch the pool, so the run stays in one
  // piece while it is filled.
  m_pool.resize(m_pool.size() + names.size());
  for (const auto& d : names) m_pool[run.begin + run.count++] = Intern(d);
  // Taken only now, because the Intern calls above may have moved m_bundles.
  Bundle& b = m_bundles[id];
  b.deps = run;
  b.depsGeneration = manifestGeneration_;
  // The new list is not yet part of dontDestroy; the next synchronous load merges it.
  b.recorded = false;
  return run;
}

void ResourceManager::MergeDontDestroy(BundleId id, Run run) {
  Bundle& b = m_bundles[id];
  // Set even when the run is empty, so that DontDestroyDependencies can tell a bundle without
  // dependencies from one never recorded.
  b.hasDontDestroy = true;
  if (run.count == 0) return;
  if (b.dontDestroy.count == 0) {
    // A manifest's full dependency list names each bundle once and never the bundle itself, so
    // the recorded list can borrow it until it has to grow.
    bool self = false;
    for (uint32_t i = 0; i < run.count && !self; ++i) self = m_pool[run.begin + i] == id;
    if (!self) {
      // A capacity of 0 marks the run as borrowed. The first addition finds count >= cap and
      // copies the list away, so the shared run itself is never written to.
      b.dontDestroy = {{run.begin, run.count}, 0};
      return;
    }
  }
  // Each merge takes a new tag, and a bundle that carries it is already in the list, which saves a
  // search for each addition. When the counter wraps to 0 the old tags are wiped, as one of them
  // could match again.
  if (++tagMark_ == 0) {
    for (Bundle& each : m_bundles) each.tag = 0;
    tagMark_ = 1;
  }
  const uint32_t tag = tagMark_;
  m_bundles[id].tag = tag;  // never the bundle itself
  for (uint32_t i = 0; i < b.dontDestroy.count; ++i)
    m_bundles[m_pool[b.dontDestroy.begin + i]].tag = tag;
  for (uint32_t i = 0; i < run.count; ++i) {
    const BundleId d = m_pool[run.begin + i];
    if (m_bundles[d].tag == tag) continue;
    m_bundles[d].tag = tag;
    List& list = m_bundles[id].dontDestroy;
    if (list.count >= list.cap) {
      // Moves to the end of the pool with room to grow; the old run stays for whoever shares it.
      const uint32_t cap = std::max<uint32_t>(4, list.count * 2);
      // A borrowed run of 3 gets room for 6, and an empty list gets room for 4.
      const auto begin = static_cast<uint32_t>(m_pool.size());
      m_pool.resize(m_pool.size() + cap);
      // The iterators are taken after the resize, which may have moved the pool. The new run lies
      // behind the old one, so the two do not overlap.
      std::copy_n(m_pool.begin() + list.begin, list.count, m_pool.begin() + begin);
      list.begin = begin;
      list.cap = cap;
    }
    m_pool[list.begin + list.count++] = d;
  }
}

void ResourceManager::NextGeneration() {
  // Generation 0 is kept for a bundle whose dependencies were not fetched. After a wrap the stamps
  // are reset, or an old run could pass for a current one.
  if (++manifestGeneration_ == 0) {
    for (Bundle& b : m_bundles) b.depsGeneration = 0;
    manifestGeneration_ = 1;
  }
}

uint32_t ResourceManager::NextMark() {
  // One mark stands for one walk over the bundles, and a bundle that carries it has been visited.
  // As with the tags, a wrap wipes the old marks and starts at 1.
  if (++walkMark_ == 0) {
    for (Bundle& b : m_bundles) b.mark = 0;
    walkMark_ = 1;
  }
  return walkMark_;
}

void ResourceManager::CreateRecord(Bundle& b) {
  b.loaded = true;
  // The serial tells one record of a bundle from the next. A routine that wakes after a wait
  // compares it to see whether its record was released and made again meanwhile.
  b.serial = ++recordSerial_;
  b.record = Reference_AssetBundle{};
}

void ResourceManager::DropRecord(Bundle& b) {
  // Only the record goes; the id and the dependency lists stay with the bundle. A caller that
  // wants to unload the bundle has to move it out first, as the reset lets go of it.
  b.loaded = false;
  b.record = Reference_AssetBundle{};
}

// ---- synchronous loads -----------------------------------------------------------------------

ResourceManager::Reference_AssetBundle* ResourceManager::LoadAssetBundle(BundleId id,
                                                                         uint32_t mark) {
  {
    // This reference must not leave the block: the walk below interns names and may move
    // m_bundles.
    Bundle& b = m_bundles[id];
    // A bundle gains one reference per walk, however many paths lead to it, and a cycle ends here.
    // If A needs B and C, and B needs C, then C is counted once.
    if (b.mark == mark) return nullptr;
    b.mark = mark;
    if (!b.loaded) CreateRecord(b);
    ++b.record.reference;
  }
  if (m_AssetBundleManifest) {
    const Run deps = DependencyRun(id);
    // The merged list outlives a release, so the merge runs again only after the manifest changes
    // or everything is unloaded.
    if (!m_bundles[id].recorded) {
      MergeDontDestroy(id, deps);
      m_bundles[id].recorded = true;
    }
    // By index: a dependency's own list may grow the pool.
    for (uint32_t i = 0; i < deps.count; ++i) LoadAssetBundle(m_pool[deps.begin + i], mark);
  }
  // The dependencies have been walked by now, so the address can be taken. A cleared haveAsset
  // means an earlier try found no source, so a missing bundle is searched for and logged once per
  // record.
  Reference_AssetBundle* rec = &m_bundles[id].record;
  if (!rec->assetbundle && rec->haveAsset) {
    const std::string name(NameOf(id));
    const std::string file = Util::DataPath() + name;
    // The first source that exists is used: the project's sources, then the data folder, then a
    // built-in text asset.
    if (auto fromSources = FromSources(name)) {
      rec->assetbundle = std::move(fromSources);
    } else if (IsFile(file)) {
      rec->assetbundle = engine::AssetBundle::LoadFromFile(file);
    } else if (auto text = engine::Resources::Load<engine::TextAsset>(BuiltInName(name))) {
      rec->assetbundle = engine::AssetBundle::LoadFromMemory(text->bytes(), BuiltInName(name));
    } else {
      rec->haveAsset = false;
      LogMissing(name);
      if (engine::Log::DevelopmentWarnings())
        WarnNoBundle(name, LuaCaller(), m_AssetBundleManifest.get());
    }
  }
  return rec;
}

std::optional<ResourceManager::Assets> ResourceManager::LoadSync(
    const std::string& path, const std::vector<std::string>& names) {
  const BundleId id = InternLoadName(path);
  Reference_AssetBundle* rec = LoadAssetBundle(id, NextMark());
  // No bundle gives nullopt, while an empty list means that the bundle is there but no assets were
  // taken from it, as with a scene bundle.
  if (!rec || !rec->assetbundle) return std::nullopt;
  Assets out;
  if (names.empty()) {
    if (!rec->assetbundle->isStreamedSceneAssetBundle()) out = rec->assetbundle->LoadAllAssets();
    return out;
  }
  for (const auto& n : names) {
    // A missing asset is added as null, so the results stay in step with the names.
    out.push_back(rec->assetbundle->LoadAsset(engine::ToLowerAscii(n)));
    if (!out.back() && engine::Log::DevelopmentWarnings())
      WarnNoAsset(*rec->assetbundle, n, LuaCaller());
  }
  return out;
}

std::optional<ResourceManager::Assets> ResourceManager::LoadAsset(
    const std::string& path, const std::vector<std::string>& names) {
  return LoadSync(path, names);
}

std::optional<ResourceManager::Assets> ResourceManager::LoadAllAssets(const std::string& path) {
  return LoadSync(path, {});
}

std::optional<ResourceManager::Assets> ResourceManager::StaticLoadAllAssets(
    const std::string& path) {
  if (!instanse_) return std::nullopt;
  return instanse_->LoadAllAssets(path);
}

engine::AssetPtr ResourceManager::StaticLoadAsset(const std::string& path,
                                                  const std::optional<std::string>& assetName) {
  if (!instanse_) return nullptr;
  std::string name;
  if (assetName) {
    // A name without a "." is taken whole; an empty one is a name too (of no asset).
    name = assetName->substr(0, assetName->find('.'));
  } else {
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path is cut at its last dot but a given name at its first: the path "ui/a.b.png" asks for
    // "a.b", the name "a.b.png" for "a".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  }
  auto assets = instanse_->LoadAsset(path, std::vector<std::string>{name});
  if (!assets || assets->empty()) return nullptr;
  return assets->front();
}

// ---- asynchronous loads ----------------------------------------------------------------------

void ResourceManager::LoadAsset(const std::string& path, const std::string& assetName,
                                SharpFunc func) {
  LoadAsset(path, std::vector<std::string>{assetName}, std::move(func));
}

void ResourceManager::LoadAsset(const std::string& path, std::vector<std::string> assetNames,
                                SharpFunc func) {
  // The prefix gives every path a folder, so the manifest is not searched and the bundle need not
  // be listed in it.
  const auto name = GetRealAssetPath("Res/" + path);
  if (!name) return;
  StartLoad(*name,
            LoadAssetRequest{std::move(assetNames),
                             {},
                             std::move(func),
                             engine::Log::DevelopmentWarnings() ? LuaCaller() : std::string()});
}

void ResourceManager::LoadAsset(const std::string& path, std::vector<std::string> assetNames,
                                lua::Function func) {
  const auto name = GetRealAssetPath("Res/" + path);
  if (!name) return;
  StartLoad(*name,
            LoadAssetRequest{std::move(assetNames),
                             std::move(func),
                             {},
                             engine::Log::DevelopmentWarnings() ? LuaCaller() : std::string()});
}

void ResourceManager::StartLoad(const std::string& bundleName, LoadAssetRequest request) {
  if (!m_AssetBundleManifest)
    engine::Log::Warning("ResourceManager: no assetBundleManifest set; " + bundleName +
                         " loads without its dependencies");
  // Queued before the routine starts. If the bundle is loaded already, the routine can get to
  // OnLoadAssetCompleted without a wait and must find the request there. Requests for one bundle
  // share a list and are served together.
  m_LoadRequests[bundleName].push_back(std::move(request));
  // The routines of this load share one visited set, which lives until the last of them ends and
  // lets each bundle through once.
  StartCoroutine(OnLoadAsset(bundleName, std::make_shared<std::unordered_set<std::string>>()));
}

// The name is taken by value, because the routine can outlive the caller's string.
engine::Routine ResourceManager::OnLoadAsset(std::string name, Visited visited) {
  if (!visited->insert(name).second) co_return;
  // A copy, so the list holds even if something started below sets another manifest.
  const std::vector<std::string> deps = DependenciesOf(name);
  // True for a first load and after a release, which erases the entry. The child list names what a
  // bundle still waits for, the father list who waits for it, and a bundle is on its own lists
  // because its own file must arrive too. If A needs B and C, its children are A, B and C.
  if (!m_child_dependencies.count(name)) {
    auto& children = m_child_dependencies[name];
    AddUnique(children, name);
    AddUnique(m_father_dependencies[name], name);
    const BundleId id = Intern(name);
    MergeDontDestroy(id, DependencyRun(id));
    for (const auto& d : deps) {
      AddUnique(m_child_dependencies[name], d);
      AddUnique(m_father_dependencies[d], name);
    }
  } else if (const Bundle* b = Find(name); b && b->loaded) {
    // On a repeated load the bundle waits only for itself. DidLoadAsset takes it off the list
    // again, and that serves the new request.
    AddUnique(m_child_dependencies[name], name);
    AddUnique(m_father_dependencies[name], name);
  }
  for (const auto& d : deps) StartCoroutine(OnLoadAsset(d, visited));
  co_await OnLoadAssetBundle(name);
}

engine::Routine ResourceManager::OnLoadAssetBundle(std::string name) {
  const BundleId id = Intern(name);
  if (Bundle& b = m_bundles[id]; b.loaded) {
    ++b.record.reference;
    // A record still loading is left to the routine that is loading it.
    if (b.record.assetbundle || !b.record.haveAsset) DidLoadAsset(name);
    co_return;
  }
  // The record is made before the first wait, so another routine for this bundle finds it, adds a
  // reference and starts no second load.
  CreateRecord(m_bundles[id]);
  m_bundles[id].record.reference = 1;
  const uint32_t serial = m_bundles[id].serial;
  bool missing = false;

  std::shared_ptr<engine::AssetBundle> obtained;
  const std::string dataFile = Util::DataPath() + name;
  const std::string contentFile = Util::AppContentPath() + name;
  // The order is that of the synchronous load, with the content folder added after the data folder
  // on platforms other than Android.
  if (auto fromSources = FromSources(name)) {
    obtained = std::move(fromSources);
  } else if (IsFile(dataFile)) {
    auto op = engine::AssetBundle::LoadFromFileAsync(dataFile);
    co_await op;
    obtained = op->assetBundle();
  } else if (engine::Application::platform() != engine::RuntimePlatform::Android &&
             IsFile(contentFile)) {
    auto op = engine::AssetBundle::LoadFromFileAsync(contentFile);
    co_await op;
    obtained = op->assetBundle();
  } else {
    auto text = engine::Resources::LoadAsync(BuiltInName(name), "TextAsset");
    co_await text;
    if (auto asset = std::dynamic_pointer_cast<engine::TextAsset>(text->asset())) {
      auto op = engine::AssetBundle::LoadFromMemoryAsync(asset->bytes());
      co_await op;
      obtained = op->assetBundle();
    } else {
      missing = true;
      LogMissing(name);
      if (engine::Log::DevelopmentWarnings())
        WarnNoBundle(name, RequestCaller(name), m_AssetBundleManifest.get());
    }
  }
  Bundle& now = m_bundles[id];
  // The serial is needed beside loaded: if the bundle was released and requested again during the
  // wait, loaded is true once more but the serial has moved on, say from 7 to 8.
  if (!now.loaded || now.serial != serial) {
    // Released while it was loading: nobody holds it any more.
    if (obtained) obtained->Unload(true);
    co_return;
  }
  Reference_AssetBundle& rec = now.record;
  // Set before DidLoadAsset, so that loads waiting for this bundle go on without it.
  if (missing) rec.haveAsset = false;
  // A synchronous load may have filled the record during the wait. Its bundle is kept, since its
  // assets may be in use, and the second one is unloaded.
  if (!rec.assetbundle)
    rec.assetbundle = obtained;
  else if (obtained && obtained != rec.assetbundle)
    obtained->Unload(true);
  if (rec.assetbundle || !rec.haveAsset) DidLoadAsset(name);
}

std::string ResourceManager::RequestCaller(const std::string& name) const {
  // Callers are noted only while development warnings are on, so this may find none; the first
  // request that has one is used.
  auto callerOf = [&](const std::string& bundle) -> std::string {
    auto it = m_LoadRequests.find(bundle);
    if (it == m_LoadRequests.end()) return {};
    for (const auto& r : it->second)
      if (!r.caller.empty()) return r.caller;
    return {};
  };
  if (std::string c = callerOf(name); !c.empty()) return c;
  // A dependency: the caller of a load that waits for it.
  if (auto it = m_father_dependencies.find(name); it != m_father_dependencies.end())
    for (const auto& f : it->second)
      if (std::string c = callerOf(f); !c.empty()) return c + ", needing it for " + f;
  return {};
}

void ResourceManager::DidLoadAsset(const std::string& name) {
  auto it = m_father_dependencies.find(name);
  if (it == m_father_dependencies.end()) return;
  // A copy, because the routines started below can run callbacks that load or release bundles and
  // so change the maps.
  const std::vector<std::string> fathers = it->second;
  for (const auto& f : fathers) {
    auto child = m_child_dependencies.find(f);
    if (child == m_child_dependencies.end()) continue;
    std::erase(child->second, name);
    // Started for each father, but it returns at once while that father still has children. If A
    // waits for A and B, the arrival of B leaves A, and only A's own arrival serves its requests.
    StartCoroutine(OnLoadAssetCompleted(f));
  }
  // Looked up again because those routines may have changed the map since it was found.
  if (auto again = m_father_dependencies.find(name); again != m_father_dependencies.end())
    again->second.clear();
}

engine::Routine ResourceManager::OnLoadAssetCompleted(std::string name) {
  auto reqs = m_LoadRequests.find(name);
  if (reqs == m_LoadRequests.end()) co_return;
  auto child = m_child_dependencies.find(name);
  if (child == m_child_dependencies.end() || !child->second.empty()) co_return;
  // Taken out of the map before the first wait, so no other routine serves these requests again;
  // requests that arrive meanwhile form a new list.
  std::vector<LoadAssetRequest> requests = std::move(reqs->second);
  m_LoadRequests.erase(reqs);
  const Bundle* entry = Find(name);
  if (!entry || !entry->loaded) co_return;
  if (!entry->record.assetbundle && entry->record.haveAsset) co_return;
  const BundleId id = m_names.Find(name);
  const uint32_t serial = entry->serial;

  for (auto& request : requests) {
    Assets result;
    // A record released while earlier requests were served has no bundle any more.
    const Bundle& now = m_bundles[id];
    // A record made anew has another serial and counts as released. The request then gets an empty
    // result, but its callback still runs.
    const bool same = now.loaded && now.serial == serial;
    if (same && now.record.haveAsset && now.record.assetbundle) {
      // Held across the waits below, so the bundle object stays alive even if its record is
      // dropped in the meantime.
      std::shared_ptr<engine::AssetBundle> bundle = now.record.assetbundle;
      if (!request.assetNames.empty()) {
        for (const auto& n : request.assetNames) {
          auto op = bundle->LoadAssetAsync(n);
          co_await op;
          result.push_back(op->asset());
          if (!result.back() && engine::Log::DevelopmentWarnings())
            WarnNoAsset(*bundle, n, request.caller);
        }
      } else if (!bundle->isStreamedSceneAssetBundle()) {
        auto op = bundle->LoadAllAssetsAsync();
        co_await op;
        result = op->allAssets();
      }
    }
    if (request.sharpFunc) {
      SharpFunc f = std::move(request.sharpFunc);
      f(result);
    }
    // The Lua state may have closed during the waits, and its functions can no longer be called
    // then.
    if (request.luaFunc.IsSet() && request.luaFunc.IsAlive()) {
      std::vector<lua::OwnedObject> arg;
      arg.reserve(result.size());
      for (const auto& a : result) arg.push_back({a});
      lua::Function f = std::move(request.luaFunc);
      f.Call(arg);
      // A request is served once, so its function is given back right after the call.
      f.Dispose();
    }
  }
}

// ---- release ---------------------------------------------------------------------------------

void ResourceManager::ReleaseKey(const std::string& key, std::string_view real, bool thorough,
                                 uint32_t mark, std::vector<std::string>& released) {
  // Looks the key up without interning it: releasing an unknown name must not add a bundle.
  if (const BundleId id = m_names.Find(key); id != BundleNames::kNone) {
    ReleaseEntry(id, real, thorough, mark, released);
  } else if (!m_LoadRequests.empty()) {
    m_LoadRequests.erase(key);
  }
}

void ResourceManager::ReleaseEntry(BundleId id, std::string_view real, bool thorough, uint32_t mark,
                                   std::vector<std::string>& released) {
  {
    Bundle& b = m_bundles[id];
    // The counterpart of the load walk: each bundle gives up at most one reference per release,
    // even when several lists name it.
    if (b.mark == mark) return;
    b.mark = mark;
    // With two references the first release only lowers the count to 1, and the second drops the
    // record. A bundle without a record is not counted down.
    if (b.loaded && --b.record.reference <= 0) {
      std::string_view shown = real.empty() ? std::string_view(NameOf(id)) : real;
      if (shown.ends_with(AppConst::ExtName))
        shown.remove_suffix(std::string_view(AppConst::ExtName).size());
      released.emplace_back(shown);
      // Moved out so that the bundle survives DropRecord and is unloaded once the bookkeeping is
      // done.
      std::shared_ptr<engine::AssetBundle> bundle = std::move(b.record.assetbundle);
      if (bundle && thorough && engine::Log::DevelopmentWarnings()) {
        const std::vector<std::string> users = engine::AssetBundle::UsersOf(bundle->LoadedAssets());
        if (!users.empty())
          engine::Log::Warning("ResourceManager: releasing " + std::string(shown) +
                               AskedAt(LuaCaller()) + " destroys its assets still in use by " +
                               Joined(users));
      }
      DropRecord(b);
      // Without this entry the next asynchronous load enters the bundle's dependencies again.
      m_child_dependencies.erase(std::string(NameOf(id)));
      if (bundle) bundle->Unload(thorough);
    }
  }
  if (!m_LoadRequests.empty()) m_LoadRequests.erase(std::string(NameOf(id)));
  // The release walk interns nothing and adds to no list, so the run stays in place.
  const Run deps = m_bundles[id].dontDestroy;
  // The dependencies are walked even when this bundle keeps its record, because each load added a
  // reference to them as well.
  for (uint32_t i = 0; i < deps.count; ++i) {
    const BundleId d = m_pool[deps.begin + i];
    if (m_bundles[d].isBundlePath) {
      // Maps to itself: the name is read only when the bundle is released.
      ReleaseEntry(d, {}, thorough, mark, released);
    } else {
      const std::string name(NameOf(d));
      const auto r = GetRealAssetPath(name);
      // The resolved name is only for the report; the bundle released is d in either case.
      ReleaseEntry(d, r ? *r : name, thorough, mark, released);
    }
  }
}

std::vector<std::string> ResourceManager::UnloadAssetBundleByName(const std::string& path,
                                                                  bool thorough) {
  std::vector<std::string> released;
  if (path.find('/') != std::string::npos &&
      path != std::string("Res/") + AppConst::Dependence_file) {
    // A path with a folder maps to itself lower-cased: the key "res/" + that is built in place
    // and hashed once.
    BundleKeyInto(m_scratch, path);
    // The walk looks up no other key, so the scratch name stays as it is until it returns.
    const std::string& key = m_scratch;
    // Offset 4 skips "res/" for the report: "UI/Main" is looked up as "res/ui/main" plus the
    // extension and reported as "ui/main".
    ReleaseKey(key, std::string_view(key).substr(4), thorough, NextMark(), released);
    return released;
  }
  const auto real = GetRealAssetPath(path);
  if (!real) return released;
  const uint32_t mark = NextMark();
  if (path.find('/') == std::string::npos && real->find('/') != std::string::npos) {
    // A bare name found through the manifest is the full bundle name already; prefixing it
    // again would name a bundle that no load can have made.
    std::string key = engine::ToLowerAscii(path);
    // This key is only the name to report, while the lookup uses the full name from the manifest.
    // "Main" is reported as "main", whatever folder its bundle is in.
    if (!key.ends_with(AppConst::ExtName)) key += AppConst::ExtName;
    ReleaseKey(*real, key, thorough, mark, released);
    return released;
  }
  ReleaseKey("res/" + *real, *real, thorough, mark, released);
  return released;
}

void ResourceManager::UnloadAllLoadedAssetBundles(bool thorough) {
  for (Bundle& b : m_bundles) {
    // Reference counts are ignored here: each bundle is taken out and unloaded, however many loads
    // still hold it.
    std::shared_ptr<engine::AssetBundle> bundle = std::move(b.record.assetbundle);
    if (b.loaded) DropRecord(b);
    if (bundle) bundle->Unload(thorough);
  }
  // Every recorded list is gone, and the dependency lists are taken from the manifest again, so
  // the pool starts over.
  for (Bundle& b : m_bundles) {
    b.hasDontDestroy = false;
    b.dontDestroy = {};
    b.recorded = false;
    b.deps = {};
    // Generation 0 is never current, so DependencyRun fetches the list again at its next use. Ids
    // and names stay as they are.
    b.depsGeneration = 0;
  }
  // Allowed only after the loop above, since until then runs still point into the pool.
  m_pool.clear();
  m_child_dependencies.clear();
  m_father_dependencies.clear();
}

void ResourceManager::UnloadUnusedAssets() {
  engine::Resources::UnloadUnusedAssets();
}

// ---- bookkeeping views -----------------------------------------------------------------------

const ResourceManager::Reference_AssetBundle* ResourceManager::Record(
    const std::string& name) const {
  const Bundle* b = Find(name);
  // The pointer leads into m_bundles, so it holds only until a new name is interned.
  return b && b->loaded ? &b->record : nullptr;
}

size_t ResourceManager::loadedBundleCount() const {
  size_t n = 0;
  for (const Bundle& b : m_bundles) n += b.loaded;
  return n;
}

const std::vector<std::string>* ResourceManager::ChildDependencies(const std::string& name) const {
  auto it = m_child_dependencies.find(name);
  // Null means no asynchronous load has an entry for the bundle, while an empty list means that it
  // waits for nothing.
  return it == m_child_dependencies.end() ? nullptr : &it->second;
}

std::optional<std::vector<std::string>> ResourceManager::DontDestroyDependencies(
    const std::string& name) const {
  const Bundle* b = Find(name);
  // Without a recorded list the answer is nullopt; a bundle recorded without dependencies gives an
  // empty list.
  if (!b || !b->hasDontDestroy) return std::nullopt;
  std::vector<std::string> out;
  for (uint32_t i = 0; i < b->dontDestroy.count; ++i)
    out.emplace_back(NameOf(m_pool[b->dontDestroy.begin + i]));
  return out;
}

size_t ResourceManager::pendingRequestCount(const std::string& name) const {
  auto it = m_LoadRequests.find(name);
  // Requests being served have left the map already and are not counted.
  return it == m_LoadRequests.end() ? 0 : it->second.size();
}

}  // namespace AppFramework
