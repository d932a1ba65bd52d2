// Packing in three steps: read and check the whole project (settings, file lists, stamp), build
// both packages in a staging folder inside OUT, then move them into place. Nothing in OUT is
// touched before the last step, so a project error, a Lua syntax error or a failed write leaves
// an earlier package exactly as it was. The stamp goes first when the packages are replaced and
// comes back last, so an interrupted replacement is never taken for a current package.
#include "app/pack/pack.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <luajit.h>
#include <nlohmann/json.hpp>

#include "app/pack/lua_bytecode.h"
#include "app/pack/pack_stamp.h"
#include "app/pack/project_files.h"
#include "app/pack/zip_writer.h"
#include "host/ground/app_const.h"
#include "host/presentation/scene_data_types.h"
#include "host/services/util.h"
#include "platform/engine/assets/bundle_builder.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/strings.h"

namespace apphost {

namespace fs = std::filesystem;
using AppFramework::Util;

namespace {

// Part of every stamp: a packer that writes different bytes must bump it.
constexpr const char* kFormatVersion = "apphost-pack 3";

constexpr const char* kLuaDir = "Assets/GameRes/Lua";
constexpr const char* kPbDir = "Assets/GameRes/pb";
constexpr const char* kStreamingDir = "Assets/StreamingAssets";
constexpr const char* kResourcesDir = "Assets/Resources";
constexpr const char* kResDir = "Assets/Res";
constexpr const char* kScenesDir = "Assets/Scenes";
constexpr const char* kListFile = "files.txt.zip.bytes";
constexpr const char* kConfigFile = "config/config.json";

// Names the installer keeps beside the installed tree; a shipped file must not replace them.
constexpr const char* kReservedNames[] = {"files.txt", "files.txt.zip.bytes", "needunzipfile.txt"};

struct Project {
  fs::path root;
  std::optional<ProjectFile> gameJson;  // relative "game.json"
  PackSettings settings;
  std::vector<ProjectFile> lua, pb, streaming, resources, res, scenes;
};

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

bool ReadBytes(const fs::path& path, std::string& bytes, std::string* error) {
  bytes.clear();
  std::string why;
  if (!engine::ReadWholeFile(path.string(), &bytes, &why))
    return Fail(error, "cannot read " + path.string() + ": " + why);
  return true;
}

// Staged files are not synced one by one: the whole staging tree is synced once before it is
// renamed into place.
bool WriteBytes(const fs::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Fail(error, "cannot create " + path.parent_path().string() + ": " + ec.message());
  std::string why;
  if (!engine::WriteFileBytes(path.string(), bytes, &why)) return Fail(error, why);
  return true;
}

bool CopyFile(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec)
    return Fail(error, "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
  return true;
}

bool LoadProject(const fs::path& game, Project& p, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(game, ec)) return Fail(error, "game folder not found: " + game.string());
  p.root = game;
  p.gameJson.reset();
  if (struct stat st{}; ::stat((game / "game.json").c_str(), &st) == 0)
    p.gameJson = ProjectFile{"game.json", (game / "game.json").string(),
                             static_cast<std::uintmax_t>(st.st_size),
                             std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  auto settings = ReadPackSettings(game, error);
  if (!settings) return false;
  p.settings = *settings;

  std::vector<ProjectFolder> folders = {{kLuaDir, {}},       {kPbDir, {}},  {kStreamingDir, {}},
                                        {kResourcesDir, {}}, {kResDir, {}}, {kScenesDir, {}}};
  if (!ListProjectFolders(game, folders, error)) return false;
  p.lua.clear();
  for (auto& f : folders[0].files)
    if (f.relative.ends_with(".lua")) p.lua.push_back(std::move(f));
  p.pb = std::move(folders[1].files);
  p.streaming = std::move(folders[2].files);
  p.resources = std::move(folders[3].files);
  p.res = std::move(folders[4].files);
  p.scenes = std::move(folders[5].files);
  return true;
}

// File times this close to the clock (or ahead of it) are not trusted: a file written again
// within the file system's timestamp granularity keeps its time, so its content is hashed until
// its time is safely in the past. Two seconds covers the coarsest common granularity.
constexpr std::int64_t kRacyWindowNs = std::int64_t{2} * 1000000000;

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// What Survey saw of the inputs, in its visiting order.
struct Seen {
  std::vector<StampFile> files;
  std::size_t hashed = 0;  // files whose content was read
};

// Calls `visit(key, file)` for every input in ascending key order (the stamp's order); `key`
// is the project-relative path, in a buffer reused between calls.
template <typename Visit>
void ForEachInput(const Project& p, Visit&& visit) {
  const std::pair<const char*, const std::vector<ProjectFile>*> groups[] = {
      {kLuaDir, &p.lua},       {kPbDir, &p.pb},
      {kResDir, &p.res},       {kResourcesDir, &p.resources},
      {kScenesDir, &p.scenes}, {kStreamingDir, &p.streaming}};
  std::string key;
  for (const auto& [folder, files] : groups)
    for (const ProjectFile& f : *files) {
      key.assign(folder);
      key += '/';
      key += f.relative;
      visit(std::as_const(key), f);
    }
  if (p.gameJson) visit(std::string("game.json"), *p.gameJson);  // after every "Assets/..."
}

// What decides the package besides the project's files: this packer's format, the byte-code
// runtime and the host's pb key.
std::string Inputs() {
  return std::string(kFormatVersion) + "\n" + LUAJIT_VERSION + "\npb_key " +
         Util::md5(AppFramework::AppConst::PbxorKey) + "\n";
}

// A stamp's records read to the end, in their (key) order; `whole` when every one of them
// parsed and the checksum matched.
struct StampRecords {
  std::vector<std::pair<std::string_view, StampFile>> list;
  bool whole = false;
};

void ReadRecords(StampReader& reader, StampRecords& out) {
  std::string_view path;
  StampFile file;
  while (reader.Next(path, file)) out.list.emplace_back(path, file);
  out.whole = reader.AtEnd();
}

// The content md5 of every input. With `previous`, a file whose size and time match its record
// there keeps the recorded md5 unread; the records are met in one merge, both sides being in
// key order.
bool Survey(const Project& p, const StampRecords* previous, Seen& seen, std::string* error) {
  try {
    seen = Seen{};
    const std::int64_t racyFrom = NowNs() - kRacyWindowNs;
    std::size_t count = p.gameJson ? 1 : 0;
    for (const auto* files : {&p.lua, &p.pb, &p.res, &p.resources, &p.scenes, &p.streaming})
      count += files->size();
    seen.files.reserve(count);
    const auto* record = previous ? previous->list.data() : nullptr;
    const auto* const end = previous ? record + previous->list.size() : nullptr;
    ForEachInput(p, [&](const std::string& key, const ProjectFile& f) {
      const bool trusted = f.mtimeNs < racyFrom;
      StampFile& now = seen.files.emplace_back();
      now.size = f.size;
      now.mtimeNs = trusted ? f.mtimeNs : StampFile::kUnknownTime;
      while (record != end && record->first < key) ++record;
      if (trusted && record != end && record->first == key && record->second.size == f.size &&
          record->second.mtimeNs == f.mtimeNs) {
        now.md5 = record->second.md5;
        return;
      }
      const std::string md5 = Util::md5file(f.path);
      if (md5.size() != now.md5.size()) throw std::runtime_error("md5file: bad digest");
      std::copy(md5.begin(), md5.end(), now.md5.begin());
      ++seen.hashed;
    });
    return true;
  } catch (const std::exception& e) {
    return Fail(error, e.what());
  }
}

// md5 over a manifest of every input (length-prefixed path, size, content md5) after Inputs().
std::string Digest(const Project& p, const Seen& seen) {
  std::string manifest = Inputs();
  manifest.reserve(manifest.size() + seen.files.size() * 120);
  std::size_t i = 0;
  ForEachInput(p, [&](const std::string& key, const ProjectFile& f) {
    manifest += std::to_string(key.size());
    manifest += ':';
    manifest += key;
    manifest += ' ';
    manifest += std::to_string(f.size);
    manifest += ' ';
    manifest.append(seen.files[i].md5.data(), seen.files[i].md5.size());
    manifest += '\n';
    ++i;
  });
  return Util::md5(manifest);
}

Stamp MakeStamp(const Project& p, const Seen& seen) {
  Stamp stamp;
  stamp.digest = Digest(p, seen);
  stamp.inputs = Util::md5(Inputs());
  stamp.files.reserve(seen.files.size());
  std::size_t i = 0;
  ForEachInput(p, [&](const std::string& key, const ProjectFile&) {
    stamp.files.emplace_back(key, seen.files[i++]);
  });
  return stamp;
}

// The packaged configuration: the authored config/config.json (any other keys kept for the
// scripts) with the settings' main version and, for the zip route, the parts to join.
bool MakeConfig(const Project& p, const std::vector<std::string>& unzips, std::string& text,
                std::string* error) {
  nlohmann::json config = nlohmann::json::object();
  for (const ProjectFile& f : p.streaming) {
    if (f.relative != kConfigFile) continue;
    std::string authored;
    if (!ReadBytes(f.path, authored, error)) return false;
    config = nlohmann::json::parse(authored, nullptr, false);
    if (!config.is_object())
      return Fail(error,
                  std::string(kStreamingDir) + "/" + kConfigFile + ": must hold a JSON object");
  }
  config["main_version"] = p.settings.mainVersion;
  if (p.settings.route == PackRoute::Zip)
    config["unzips"] = unzips;
  else
    config.erase("unzips");
  text = config.dump(2) + "\n";
  return true;
}

// Splits `archive` into `parts` byte ranges as even as possible, the first ones one byte
// longer; returns the part names relative to the packaged content.
bool SplitArchive(const fs::path& archive, int parts, const fs::path& content,
                  std::vector<std::string>& names, std::string* error) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(archive, ec);
  if (ec) return Fail(error, "cannot read " + archive.string() + ": " + ec.message());
  std::ifstream in(archive, std::ios::binary);
  if (!in.is_open()) return Fail(error, "cannot read " + archive.string());
  fs::create_directories(content / "data", ec);
  if (ec) return Fail(error, "cannot create " + (content / "data").string() + ": " + ec.message());

  std::vector<char> buffer(1 << 20);
  const std::uintmax_t n = static_cast<std::uintmax_t>(parts);
  for (std::uintmax_t i = 0; i < n; ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%03ju", i + 1);
    const std::string name = std::string("data/res.zip.") + suffix;
    std::uintmax_t left = size / n + (i < size % n ? 1 : 0);
    std::ofstream out(content / name, std::ios::binary | std::ios::trunc);
    while (left > 0 && out) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uintmax_t>(left, buffer.size()));
      if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk)))
        return Fail(error, "cannot read " + archive.string());
      out.write(buffer.data(), static_cast<std::streamsize>(chunk));
      left -= chunk;
    }
    out.close();
    if (!out) return Fail(error, "cannot write " + (content / name).string());
    names.push_back(name);
  }
  return true;
}

// Every regular file below `dir`, as archive entries named prefix + relative path.
void CollectEntries(const fs::path& dir, const std::string& prefix, std::vector<ZipEntry>& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file())
      out.push_back({prefix + it->path().lexically_relative(dir).generic_string(), it->path()});
}

class Staging {
 public:
  Staging(const Project& p, const fs::path& dir, const std::string& name)
      : p_(p), dir_(dir), linux_(dir / (name + ".linux")), apk_(dir / (name + ".apk")) {}

  const fs::path& linuxDir() const { return linux_; }
  const fs::path& apk() const { return apk_; }
  std::size_t listed() const { return tree_.size(); }
  const std::vector<std::string>& bundles() const { return bundles_; }

  bool Build(std::string* error) {
    const fs::path content = linux_ / AppFramework::AppConst::AssetDir;
    const bool zip = p_.settings.route == PackRoute::Zip;
    treeDir_ = zip ? dir_ / "tree" : content;
    // Prefabs and scenes may name every component type the host and engine declare.
    AppFramework::DeclareSceneDataTypes();

    if (!StageLua(error) || !StagePb(error) || !StageStreaming(content, error) ||
        !StageBundles(error))
      return false;

    // The resource list, LZMA-compressed, inside the installable tree and as the built-in
    // fallback resource.
    std::string list;
    try {
      for (const auto& [relative, file] : tree_)
        list += relative + "|" + Util::md5file(file.string()) + "\n";
    } catch (const std::exception& e) {
      return Fail(error, e.what());
    }
    const fs::path plainList = dir_ / "files.txt";
    if (!WriteBytes(plainList, list, error)) return false;
    try {
      // A project with no Lua, pb or streaming files has no tree folder yet.
      fs::create_directories(treeDir_);
      Util::CompressFileLZMA(plainList.string(), (treeDir_ / kListFile).string());
    } catch (const std::exception& e) {
      return Fail(error, e.what());
    }

    std::vector<std::string> unzips;
    if (zip) {
      std::vector<ZipEntry> entries;
      for (const auto& [relative, file] : tree_) entries.push_back({relative, file});
      entries.push_back({kListFile, treeDir_ / kListFile});
      std::sort(entries.begin(), entries.end(),
                [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
      const fs::path archive = dir_ / "res.zip";
      if (!WriteZip(archive, entries, error) ||
          !SplitArchive(archive, p_.settings.zipParts, content, unzips, error))
        return false;
    }

    std::string config;
    if (!MakeConfig(p_, unzips, config, error) || !WriteBytes(content / kConfigFile, config, error))
      return false;

    if (!StageResources(error)) return false;

    std::vector<ZipEntry> apkEntries;
    CollectEntries(content, "assets/", apkEntries);
    CollectEntries(linux_ / "Resources", "Resources/", apkEntries);
    std::sort(apkEntries.begin(), apkEntries.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
    return WriteZip(apk_, apkEntries, error);
  }

 private:
  // Records an installable file; two sources that land on one name are an error.
  bool Claim(const std::string& relative, const std::string& source, std::string* error) {
    auto [it, fresh] = origin_.emplace(relative, source);
    if (!fresh)
      return Fail(error, source + " and " + it->second + " would both be packed as " + relative);
    tree_.emplace(relative, treeDir_ / relative);
    return true;
  }

  bool StageLua(std::string* error) {
    if (p_.lua.empty()) return true;
    LuaCompiler compiler;
    for (const ProjectFile& f : p_.lua) {
      const std::string relative = "lua/" + f.relative + ".bytes";
      const std::string source = std::string(kLuaDir) + "/" + f.relative;
      if (!Claim(relative, source, error)) return false;
      std::string text;
      if (!ReadBytes(f.path, text, error)) return false;
      std::string why;
      std::optional<std::string> out;
      // Chunks are named by their path from the project root, the file a developer edits.
      if (p_.settings.bytecode) {
        out = compiler.Compile(text, source, p_.settings.stripDebug, &why);
      } else if (compiler.Check(text, source, &why)) {
        out = std::move(text);
      }
      if (!out) return Fail(error, why);
      if (!WriteBytes(treeDir_ / relative, *out, error)) return false;
    }
    return true;
  }

  bool StagePb(std::string* error) {
    for (const ProjectFile& f : p_.pb) {
      const std::string relative = "pb/" + engine::ToLowerAscii(f.relative) + ".bytes";
      if (!Claim(relative, std::string(kPbDir) + "/" + f.relative, error)) return false;
      std::string bytes;
      if (!ReadBytes(f.path, bytes, error) ||
          !WriteBytes(treeDir_ / relative, Util::Xor(bytes, AppFramework::AppConst::PbxorKey),
                      error))
        return false;
    }
    return true;
  }

  bool StageStreaming(const fs::path& content, std::string* error) {
    for (const ProjectFile& f : p_.streaming) {
      const std::string source = std::string(kStreamingDir) + "/" + f.relative;
      if (f.relative.rfind("config/", 0) == 0) {
        // Read by the installer from the packaged content, never installed from the list.
        if (f.relative != kConfigFile && !CopyFile(f.path, content / f.relative, error))
          return false;
        continue;
      }
      for (const char* reserved : kReservedNames)
        if (f.relative == reserved)
          return Fail(error, source + ": the installer keeps its own " + reserved +
                                 " there; rename the file");
      if (!Claim(f.relative, source, error) || !CopyFile(f.path, treeDir_ / f.relative, error))
        return false;
    }
    return true;
  }

  // One bundle per folder of Assets/Res and the manifest bundle, installed like other files.
  bool StageBundles(std::string* error) {
    if (p_.res.empty()) return true;
    engine::BundleBuilder builder;
    if (!builder.Scan(p_.root / "Assets", error)) return false;
    if (builder.bundles().empty()) return true;
    for (const engine::BundlePlan& plan : builder.bundles()) {
      if (!Claim(plan.name, std::string(kResDir) + "/" + plan.folder, error)) return false;
      const std::vector<uint8_t> bytes = builder.Build(plan, error);
      if (bytes.empty() ||
          !WriteBytes(treeDir_ / plan.name,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      error))
        return false;
      bundles_.push_back(plan.name);
    }
    const std::string manifest = AppFramework::AppConst::Dependence_file;
    if (!Claim(manifest, kResDir, error)) return false;
    const std::vector<uint8_t> bytes = builder.BuildManifest(error);
    if (bytes.empty() ||
        !WriteBytes(treeDir_ / manifest,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    error))
      return false;
    bundles_.push_back(manifest);
    return true;
  }

  bool StageResources(std::string* error) {
    const fs::path resources = linux_ / "Resources";
    // Scenes ship among the built-in resources as "Scenes/<name>".
    for (const ProjectFile& f : p_.scenes) {
      const std::string source = std::string(kScenesDir) + "/" + f.relative;
      if (!f.relative.ends_with(".scene")) continue;
      std::string text;
      if (!ReadBytes(f.path, text, error)) return false;
      std::vector<std::string> refs;
      std::string why;
      if (!engine::CollectSceneAssetPaths(
              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              source, refs, &why))
        return Fail(error, why);
      // Scenes here can name the built-in resources only (bundle assets are refused while
      // reading): each must be a file of Assets/Resources, as a prefab's must be of the project.
      for (const std::string& ref : refs) {
        const std::string prefix = std::string(kResourcesDir) + "/";
        bool found = false;
        if (ref.rfind(prefix, 0) == 0)
          for (const ProjectFile& r : p_.resources)
            if (engine::ToLowerAscii(r.relative) == engine::ToLowerAscii(ref.substr(prefix.size())))
              found = true;
        if (!found)
          return Fail(error,
                      source + ": refers to '" + ref + "', which is not an asset of the project");
      }
      for (const ProjectFile& r : p_.resources)
        if (r.relative.rfind("Scenes/", 0) == 0)
          return Fail(error, std::string(kResourcesDir) + "/" + r.relative +
                                 ": the packer keeps the project's scenes in Resources/Scenes");
      if (!CopyFile(f.path, resources / "Scenes" / f.relative, error)) return false;
    }
    for (const ProjectFile& f : p_.resources) {
      // Any extension would shadow the generated fallback list, which loads by name.
      if (f.relative == "files.txt.zip" || f.relative.rfind("files.txt.zip.", 0) == 0)
        return Fail(error, std::string(kResourcesDir) + "/" + f.relative +
                               ": the packer writes the built-in resource \"files.txt.zip\"");
      if (!CopyFile(f.path, resources / f.relative, error)) return false;
    }
    return CopyFile(treeDir_ / kListFile, resources / kListFile, error);
  }

  const Project& p_;
  fs::path dir_, linux_, apk_, treeDir_;
  std::map<std::string, fs::path> tree_;       // installable path -> staged file, sorted
  std::map<std::string, std::string> origin_;  // installable path -> project path
  std::vector<std::string> bundles_;
};

// Removes staging folders that a packer process which no longer runs left behind.
void RemoveStaleStaging(const fs::path& out, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

}  // namespace

std::string PackageName(const fs::path& game) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(game, ec);
  if (ec) p = game.lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

std::string PackStamp(const fs::path& game, std::string* error) {
  Project p;
  Seen seen;
  if (!LoadProject(game, p, error) || !Survey(p, nullptr, seen, error)) return {};
  return Digest(p, seen);
}

// About a thousand records: below it a thread costs more than it saves.
constexpr std::size_t kStampReadAlongside = 96 * 1024;

bool PackageIsCurrent(const fs::path& game, const fs::path& out, std::string* digest) {
  const std::string name = PackageName(game);
  std::error_code ec;
  if (!fs::is_directory(out / (name + ".linux"), ec) ||
      !fs::is_regular_file(out / (name + ".apk"), ec))
    return false;
  const fs::path stampPath = out / (name + ".stamp");
  std::string recorded;
  struct stat before {};
  if (::stat(stampPath.c_str(), &before) != 0 || !ReadBytes(stampPath, recorded, nullptr))
    return false;
  StampReader previous(recorded);
  if (!previous.ok()) return false;
  // The records of a large project are read while it is listed: both take a while then.
  StampRecords records;
  std::jthread reading;
  if (recorded.size() < kStampReadAlongside)
    ReadRecords(previous, records);
  else
    reading = std::jthread([&] { ReadRecords(previous, records); });
  Project p;
  const bool listed = LoadProject(game, p, nullptr);
  if (reading.joinable()) reading.join();
  Seen seen;
  // A damaged stamp, or one from an older packer, is never current.
  if (!listed || !records.whole || !Survey(p, &records, seen, nullptr)) return false;
  // Every input met its own record unchanged, and nothing else decides the package: that is
  // the manifest the recorded digest was made from, so it need not be made again.
  if (seen.hashed == 0 && records.list.size() == seen.files.size()) {
    if (previous.inputs() != Util::md5(Inputs())) return false;
    if (digest) *digest = std::string(previous.digest());
    return true;
  }
  const Stamp now = MakeStamp(p, seen);
  if (now.digest != previous.digest()) return false;
  if (digest) *digest = now.digest;

  // Same content under new times: record the times, so those files are not hashed at every
  // start. Best effort, and only while the stamp is still the one that was read: a packer
  // replacing the packages meanwhile owns it.
  const std::string refreshed = FormatStamp(now);
  if (refreshed != recorded) {
    const fs::path temp = out / ("." + name + ".stamp-" + std::to_string(getpid()));
    struct stat still {};
    if (engine::WriteFileBytes(temp.string(), refreshed, nullptr) &&
        ::stat(stampPath.c_str(), &still) == 0 && still.st_ino == before.st_ino &&
        still.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        still.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
      fs::rename(temp, stampPath, ec);
    fs::remove(temp, ec);
  }
  return true;
}

PackResult PackGame(const fs::path& game, const fs::path& out, std::string* error) {
  PackResult result;
  Project project;
  if (!LoadProject(game, project, error)) return result;
  result.settings = project.settings;
  // Every input is hashed afresh: packing reads them all anyway, and `pack --force` must
  // repair a stamp whose recorded times were misleading.
  Seen seen;
  if (!Survey(project, nullptr, seen, error)) return result;
  const Stamp stamp = MakeStamp(project, seen);
  result.digest = stamp.digest;

  const std::string name = PackageName(game);
  std::error_code ec;
  const bool outExisted = fs::exists(out, ec);
  fs::create_directories(out, ec);
  if (ec) {
    Fail(error, "cannot create " + out.string() + ": " + ec.message());
    return result;
  }
  const std::string prefix = "." + name + ".pack-";
  RemoveStaleStaging(out, prefix);
  const fs::path staging = out / (prefix + std::to_string(getpid()));
  fs::remove_all(staging, ec);

  struct Cleanup {
    fs::path staging, out;
    bool removeOut;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      if (removeOut) fs::remove(out, ignored);  // only when still empty
    }
  } cleanup{staging, out, !outExisted};

  Staging stage(project, staging, name);
  std::string why;
  try {
    if (!stage.Build(&why)) {
      Fail(error, why);
      return result;
    }
  } catch (const std::exception& e) {
    Fail(error, e.what());
    return result;
  }
  const fs::path stampTemp = staging / "stamp";
  if (!WriteBytes(stampTemp, FormatStamp(stamp), error)) return result;
  if (std::string why; !engine::SyncFileSystem(staging.string(), &why)) {
    Fail(error, "cannot sync " + staging.string() + ": " + why);
    return result;
  }

  // Into place: stamp out first, packages, stamp back last.
  result.linuxDir = out / (name + ".linux");
  result.apk = out / (name + ".apk");
  result.stamp = out / (name + ".stamp");
  fs::remove(result.stamp, ec);
  if (ec) {
    Fail(error, "cannot replace " + result.stamp.string() + ": " + ec.message());
    return result;
  }
  const fs::path previous = staging / "previous.linux";
  const bool hadLinux = fs::exists(fs::symlink_status(result.linuxDir, ec));
  ec.clear();
  if (hadLinux) fs::rename(result.linuxDir, previous, ec);
  if (!ec) fs::rename(stage.linuxDir(), result.linuxDir, ec);
  if (!ec) fs::rename(stage.apk(), result.apk, ec);
  if (ec) {
    const std::string message = ec.message();
    if (hadLinux && fs::exists(previous)) {
      std::error_code ignored;
      fs::remove_all(result.linuxDir, ignored);
      fs::rename(previous, result.linuxDir, ignored);
    }
    Fail(error, "cannot move the packages into " + out.string() + ": " + message);
    return result;
  }
  fs::rename(stampTemp, result.stamp, ec);
  if (ec) {
    Fail(error, "cannot write " + result.stamp.string() + ": " + ec.message());
    return result;
  }
  cleanup.removeOut = false;
  result.listedFiles = stage.listed();
  result.bundles = stage.bundles();
  result.ok = true;
  return result;
}

}  // namespace apphost
