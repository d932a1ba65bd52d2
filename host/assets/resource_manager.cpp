#include "host/assets/resource_manager.h"

#include <algorithm>
#include <filesystem>

#include "host/ground/app_const.h"
#include "host/services/util.h"
#include "platform/engine/assets/bundle_builder.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/profile.h"
#include "platform/engine/assets/resources.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What GetRealAssetPath would return unchanged: lower case, with a folder and the extension.
bool IsBundlePath(const std::string& name) {
  if (name.find('/') == std::string::npos || !EndsWith(name, AppConst::ExtName)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void AddUnique(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The built-in text asset that may hold a bundle: its name without ".bytes".
std::string BuiltInName(const std::string& name) {
  return name.size() > 6 ? name.substr(0, name.size() - 6) : std::string();
}

void LogMissing(const std::string& name) {
  engine::Log::Error(name + "->资源不存在");
}

// Development mode (editor profile, --debug) builds bundles from the project's sources, so a
// developer never packs to see a change.
std::shared_ptr<engine::AssetBundle> FromSources(const std::string& name) {
  if (engine::AssetDatabase::sourceFolder().empty()) return nullptr;
  std::string error;
  std::vector<uint8_t> bytes = engine::BundleBuilder::FromSources(name, &error);
  if (!error.empty()) engine::Log::Error(name + ": " + error);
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
  if (instanse_ == this) instanse_ = nullptr;
}

void ResourceManager::OnDestroy() {
  StopAllCoroutines();
  UnloadAllLoadedAssetBundles(true);
  if (instanse_ == this) instanse_ = nullptr;
}

const std::vector<std::string>& ResourceManager::DependenciesOf(const std::string& name) const {
  static const std::vector<std::string> kNone;
  return m_AssetBundleManifest ? m_AssetBundleManifest->GetAllDependencies(name) : kNone;
}

std::optional<std::string> ResourceManager::GetRealAssetPath(const std::string& path) const {
  if (path == std::string("Res/") + AppConst::Dependence_file)
    return std::string(AppConst::Dependence_file);
  std::string name = Lower(path);
  if (!EndsWith(name, AppConst::ExtName)) name += AppConst::ExtName;
  if (name.find('/') != std::string::npos) return name;
  if (m_AssetBundleManifest) {
    for (const auto& b : m_AssetBundleManifest->GetAllAssetBundles()) {
      const size_t slash = b.rfind('/');
      if ((slash == std::string::npos ? b : b.substr(slash + 1)) == name) return b;
    }
  }
  engine::Log::Error("GetRealAssetPath Error:>>" + name);
  return std::nullopt;
}

// ---- synchronous loads -----------------------------------------------------------------------

ResourceManager::Entry& ResourceManager::EntryOf(const std::string& name) {
  auto [it, fresh] = m_entries.try_emplace(name);
  if (fresh) {
    it->second.name = name;
    it->second.isBundlePath = IsBundlePath(name);
  }
  return it->second;
}

ResourceManager::Entry* ResourceManager::FindEntry(const std::string& name) {
  auto it = m_entries.find(name);
  return it == m_entries.end() ? nullptr : &it->second;
}

const ResourceManager::Entry* ResourceManager::FindEntry(const std::string& name) const {
  auto it = m_entries.find(name);
  return it == m_entries.end() ? nullptr : &it->second;
}

const std::vector<ResourceManager::Entry*>& ResourceManager::DependencyEntries(Entry& entry) {
  if (entry.depsGeneration != manifestGeneration_) {
    entry.deps.clear();
    for (const auto& d : DependenciesOf(entry.name)) entry.deps.push_back(&EntryOf(d));
    entry.depsGeneration = manifestGeneration_;
  }
  return entry.deps;
}

void ResourceManager::AddDontDestroy(Entry& entry, Entry& dependency) {
  entry.hasDontDestroy = true;
  if (&dependency == &entry) return;
  if (std::find(entry.dontDestroy.begin(), entry.dontDestroy.end(), &dependency) ==
      entry.dontDestroy.end())
    entry.dontDestroy.push_back(&dependency);
}

ResourceManager::Reference_AssetBundle* ResourceManager::LoadAssetBundle(Entry& entry,
                                                                         uint64_t mark) {
  if (entry.mark == mark) return nullptr;
  entry.mark = mark;
  if (!entry.record) entry.record = std::make_shared<Reference_AssetBundle>();
  Reference_AssetBundle* rec = entry.record.get();
  ++rec->reference;
  if (m_AssetBundleManifest) {
    // Entries stay in place, and a walk only reads the other entries' lists.
    const std::vector<Entry*>& deps = DependencyEntries(entry);
    if (entry.recordedGeneration != manifestGeneration_) {
      for (Entry* d : deps) AddDontDestroy(entry, *d);
      entry.recordedGeneration = manifestGeneration_;
    }
    for (Entry* d : deps) LoadAssetBundle(*d, mark);
  }
  if (!rec->assetbundle && rec->haveAsset) {
    const std::string& name = entry.name;
    const std::string file = Util::DataPath() + name;
    if (auto fromSources = FromSources(name)) {
      rec->assetbundle = std::move(fromSources);
    } else if (IsFile(file)) {
      rec->assetbundle = engine::AssetBundle::LoadFromFile(file);
    } else if (auto text = engine::Resources::Load<engine::TextAsset>(BuiltInName(name))) {
      rec->assetbundle = engine::AssetBundle::LoadFromMemory(text->bytes(), BuiltInName(name));
    } else {
      rec->haveAsset = false;
      LogMissing(name);
    }
  }
  return rec;
}

std::optional<ResourceManager::Assets> ResourceManager::LoadSync(
    const std::string& path, const std::vector<std::string>& names) {
  const auto name = GetRealAssetPath("Res/" + path);
  if (!name) return std::nullopt;
  Entry& entry = EntryOf(*name);
  Reference_AssetBundle* rec = LoadAssetBundle(entry, ++walkMark_);
  if (!rec || !rec->assetbundle) return std::nullopt;
  Assets out;
  if (names.empty()) {
    if (!rec->assetbundle->isStreamedSceneAssetBundle()) out = rec->assetbundle->LoadAllAssets();
    return out;
  }
  for (const auto& n : names) out.push_back(rec->assetbundle->LoadAsset(Lower(n)));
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
  if (assetName && !assetName->empty()) {
    // A name without a "." is taken whole.
    name = assetName->substr(0, assetName->find('.'));
  } else {
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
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
  const auto name = GetRealAssetPath("Res/" + path);
  if (!name) return;
  StartLoad(*name, LoadAssetRequest{std::move(assetNames), {}, std::move(func)});
}

void ResourceManager::LoadAsset(const std::string& path, std::vector<std::string> assetNames,
                                lua::Function func) {
  const auto name = GetRealAssetPath("Res/" + path);
  if (!name) return;
  StartLoad(*name, LoadAssetRequest{std::move(assetNames), std::move(func), {}});
}

void ResourceManager::StartLoad(const std::string& bundleName, LoadAssetRequest request) {
  if (!m_AssetBundleManifest)
    engine::Log::Warning("ResourceManager: no assetBundleManifest set; " + bundleName +
                         " loads without its dependencies");
  m_LoadRequests[bundleName].push_back(std::move(request));
  StartCoroutine(OnLoadAsset(bundleName, std::make_shared<std::unordered_set<std::string>>()));
}

engine::Routine ResourceManager::OnLoadAsset(std::string name, Visited visited) {
  if (!visited->insert(name).second) co_return;
  const std::vector<std::string> deps = DependenciesOf(name);
  if (!m_child_dependencies.count(name)) {
    auto& children = m_child_dependencies[name];
    AddUnique(children, name);
    AddUnique(m_father_dependencies[name], name);
    Entry& entry = EntryOf(name);
    for (const auto& d : deps) {
      AddDontDestroy(entry, EntryOf(d));
      AddUnique(m_child_dependencies[name], d);
      AddUnique(m_father_dependencies[d], name);
    }
  } else if (const Entry* e = FindEntry(name); e && e->record) {
    AddUnique(m_child_dependencies[name], name);
    AddUnique(m_father_dependencies[name], name);
  }
  for (const auto& d : deps) StartCoroutine(OnLoadAsset(d, visited));
  co_await OnLoadAssetBundle(name);
}

engine::Routine ResourceManager::OnLoadAssetBundle(std::string name) {
  if (Entry* e = FindEntry(name); e && e->record) {
    RecordPtr rec = e->record;
    ++rec->reference;
    // A record still loading is left to the routine that is loading it.
    if (rec->assetbundle || !rec->haveAsset) DidLoadAsset(name);
    co_return;
  }
  auto rec = std::make_shared<Reference_AssetBundle>();
  rec->reference = 1;
  EntryOf(name).record = rec;

  std::shared_ptr<engine::AssetBundle> obtained;
  const std::string dataFile = Util::DataPath() + name;
  const std::string contentFile = Util::AppContentPath() + name;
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
      rec->haveAsset = false;
      LogMissing(name);
    }
  }
  const Entry* now = FindEntry(name);
  if (!now || now->record != rec) {
    // Released while it was loading: nobody holds it any more.
    if (obtained) obtained->Unload(true);
    co_return;
  }
  if (!rec->assetbundle)
    rec->assetbundle = obtained;
  else if (obtained && obtained != rec->assetbundle)
    obtained->Unload(true);
  if (rec->assetbundle || !rec->haveAsset) DidLoadAsset(name);
}

void ResourceManager::DidLoadAsset(const std::string& name) {
  auto it = m_father_dependencies.find(name);
  if (it == m_father_dependencies.end()) return;
  const std::vector<std::string> fathers = it->second;
  for (const auto& f : fathers) {
    auto child = m_child_dependencies.find(f);
    if (child == m_child_dependencies.end()) continue;
    std::erase(child->second, name);
    StartCoroutine(OnLoadAssetCompleted(f));
  }
  if (auto again = m_father_dependencies.find(name); again != m_father_dependencies.end())
    again->second.clear();
}

engine::Routine ResourceManager::OnLoadAssetCompleted(std::string name) {
  auto reqs = m_LoadRequests.find(name);
  if (reqs == m_LoadRequests.end()) co_return;
  auto child = m_child_dependencies.find(name);
  if (child == m_child_dependencies.end() || !child->second.empty()) co_return;
  std::vector<LoadAssetRequest> requests = std::move(reqs->second);
  m_LoadRequests.erase(reqs);
  const Entry* entry = FindEntry(name);
  if (!entry || !entry->record) co_return;
  RecordPtr rec = entry->record;
  if (!rec->assetbundle && rec->haveAsset) co_return;

  for (auto& request : requests) {
    Assets result;
    if (rec->haveAsset && rec->assetbundle) {
      std::shared_ptr<engine::AssetBundle> bundle = rec->assetbundle;
      if (!request.assetNames.empty()) {
        for (const auto& n : request.assetNames) {
          auto op = bundle->LoadAssetAsync(n);
          co_await op;
          result.push_back(op->asset());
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
    if (request.luaFunc.IsSet() && request.luaFunc.IsAlive()) {
      std::vector<lua::OwnedObject> arg;
      arg.reserve(result.size());
      for (const auto& a : result) arg.push_back({a});
      lua::Function f = std::move(request.luaFunc);
      f.Call(arg);
      f.Dispose();
    }
  }
}

// ---- release ---------------------------------------------------------------------------------

void ResourceManager::Release(const std::string& key, const std::string& real, bool thorough,
                              uint64_t mark, std::vector<std::string>& released) {
  if (Entry* e = FindEntry(key)) {
    ReleaseEntry(*e, real, thorough, mark, released);
  } else if (!m_LoadRequests.empty()) {
    m_LoadRequests.erase(key);
  }
}

void ResourceManager::ReleaseEntry(Entry& entry, const std::string& real, bool thorough,
                                   uint64_t mark, std::vector<std::string>& released) {
  if (entry.mark == mark) return;
  entry.mark = mark;
  if (Reference_AssetBundle* rec = entry.record.get()) {
    if (--rec->reference <= 0) {
      std::string shown = real;
      if (EndsWith(shown, AppConst::ExtName))
        shown.resize(shown.size() - std::string_view(AppConst::ExtName).size());
      released.push_back(std::move(shown));
      if (rec->assetbundle) rec->assetbundle->Unload(thorough);
      rec->assetbundle.reset();
      rec->reference = 0;
      entry.record.reset();  // rec is gone from here on
      m_child_dependencies.erase(entry.name);
    }
  }
  if (!m_LoadRequests.empty()) m_LoadRequests.erase(entry.name);
  // The release walk adds to no recorded list, so this one stays in place.
  for (Entry* d : entry.dontDestroy) {
    if (d->isBundlePath) {
      ReleaseEntry(*d, d->name, thorough, mark, released);
    } else {
      const auto r = GetRealAssetPath(d->name);
      ReleaseEntry(*d, r ? *r : d->name, thorough, mark, released);
    }
  }
}

std::vector<std::string> ResourceManager::UnloadAssetBundleByName(const std::string& path,
                                                                  bool thorough) {
  std::vector<std::string> released;
  const auto real = GetRealAssetPath(path);
  if (!real) return released;
  const uint64_t mark = ++walkMark_;
  if (path.find('/') == std::string::npos && real->find('/') != std::string::npos) {
    // A bare name found through the manifest is the full bundle name already; prefixing it
    // again would name a bundle that no load can have made.
    Release(*real,
            Lower(path) + (EndsWith(Lower(path), AppConst::ExtName) ? "" : AppConst::ExtName),
            thorough, mark, released);
    return released;
  }
  Release("res/" + *real, *real, thorough, mark, released);
  return released;
}

void ResourceManager::UnloadAllLoadedAssetBundles(bool thorough) {
  for (auto& [name, entry] : m_entries) {
    if (entry.record && entry.record->assetbundle) entry.record->assetbundle->Unload(thorough);
    if (entry.record) entry.record->assetbundle.reset();
    entry.record.reset();
    entry.hasDontDestroy = false;
    entry.dontDestroy.clear();
    entry.recordedGeneration = 0;
  }
  m_child_dependencies.clear();
  m_father_dependencies.clear();
}

void ResourceManager::UnloadUnusedAssets() {
  engine::Resources::UnloadUnusedAssets();
}

// ---- bookkeeping views -----------------------------------------------------------------------

const ResourceManager::Reference_AssetBundle* ResourceManager::Record(
    const std::string& name) const {
  const Entry* e = FindEntry(name);
  return e ? e->record.get() : nullptr;
}

size_t ResourceManager::loadedBundleCount() const {
  size_t n = 0;
  for (const auto& [name, e] : m_entries) n += e.record != nullptr;
  return n;
}

const std::vector<std::string>* ResourceManager::ChildDependencies(const std::string& name) const {
  auto it = m_child_dependencies.find(name);
  return it == m_child_dependencies.end() ? nullptr : &it->second;
}

std::optional<std::vector<std::string>> ResourceManager::DontDestroyDependencies(
    const std::string& name) const {
  const Entry* e = FindEntry(name);
  if (!e || !e->hasDontDestroy) return std::nullopt;
  std::vector<std::string> out;
  for (const Entry* d : e->dontDestroy) out.push_back(d->name);
  return out;
}

size_t ResourceManager::pendingRequestCount(const std::string& name) const {
  auto it = m_LoadRequests.find(name);
  return it == m_LoadRequests.end() ? 0 : it->second.size();
}

}  // namespace AppFramework
