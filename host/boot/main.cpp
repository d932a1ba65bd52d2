#include "host/boot/main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "host/boot/app_const.h"
#include "host/boot/game_begin.h"
#include "host/boot/game_manager.h"
#include "host/services/util.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/profile.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/resources.h"
#include "platform/engine/screen.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/ui_image.h"
#include "platform/engine/ui_text.h"
#include "platform/engine/web_request.h"

namespace fs = std::filesystem;

namespace AppFramework {
namespace {

constexpr const char* kPendingList = "needunzipfile.txt";
constexpr const char* kFileList = "files.txt";
constexpr const char* kPackedList = "files.txt.zip.bytes";  // "files.txt.zip" + ".bytes"
constexpr const char* kBuiltinList = "files.txt.zip";
constexpr int kCopySlots = 50;
constexpr size_t kChunk = size_t{256} << 10;

bool IsAndroid() {
  return engine::Application::platform() == engine::RuntimePlatform::Android;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string ErrnoText(int err) {
  return std::strerror(err);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool FsyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool FsyncDir(const std::string& dir) {
  return FsyncPath(dir, O_RDONLY | O_DIRECTORY);
}

// Everything written below `dir` reaches the disk: one file-system sync instead of one fsync
// per installed file.
bool SyncTree(const std::string& dir, std::string* error) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  const bool ok = ::syncfs(fd) == 0;
  if (!ok) *error = ErrnoText(errno);
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Whole or not at all: a temporary file with a fixed name beside the target (so a crash leaves
// at most that one name, which the next run overwrites), synced, renamed into place, and the
// folder synced so the rename itself survives.
bool WriteWhole(const std::string& path, std::string_view data, std::string* error) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + ErrnoText(errno);
    return false;
  }
  if (!WriteAll(fd, data.data(), data.size()) || ::fsync(fd) != 0) {
    *error = "cannot write " + temp + ": " + ErrnoText(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + ErrnoText(errno);
    ::unlink(temp.c_str());
    return false;
  }
  FsyncDir(ParentOf(path));
  return true;
}

bool ReadWhole(const std::string& path, std::string* out, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out->reserve(out->size() + st.st_size);
  char buffer[64 << 10];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = ErrnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Streams `from` into `to` (created or truncated). A failure removes the partial target.
bool CopyFileBytes(const std::string& from, const std::string& to, int64_t* bytes,
                   std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read: " + ErrnoText(errno);
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    *error = "cannot create: " + ErrnoText(errno);
    ::close(in);
    return false;
  }
  bool ok = true;
  bool kernelCopy = true;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    ssize_t n;
    if (kernelCopy) {
      n = ::copy_file_range(in, nullptr, out, nullptr, kChunk * 4, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;  // nothing was copied; fall back to read and write
        continue;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(kChunk);
      n = ::read(in, buffer.get(), kChunk);
      if (n > 0 && !WriteAll(out, buffer.get(), static_cast<size_t>(n))) {
        *error = "cannot write: " + ErrnoText(errno);
        ok = false;
        break;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = (kernelCopy ? "cannot copy: " : "cannot read: ") + ErrnoText(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    *bytes += n;
  }
  ::close(in);
  if (::close(out) != 0 && ok) {
    *error = "cannot write: " + ErrnoText(errno);
    ok = false;
  }
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// The name as a relative path below the data directory, '/' separated and without "." or empty
// segments; false with the reason for names that could reach outside it.
bool SafeRelativePath(std::string_view name, std::string* out, std::string* reason) {
  if (name.empty()) {
    *reason = "empty name";
    return false;
  }
  if (name.front() == '/' || name.front() == '\\') {
    *reason = "absolute path";
    return false;
  }
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    *reason = "drive letter";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    *reason = "NUL in name";
    return false;
  }
  out->clear();
  size_t start = 0;
  while (start <= name.size()) {
    // Backslashes count as separators: archives made on some systems use them.
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (segment == "..") {
      *reason = "climbs out of the data directory";
      return false;
    }
    if (!segment.empty() && segment != ".") {
      if (!out->empty()) out->push_back('/');
      out->append(segment);
    }
    start = end + 1;
  }
  if (out->empty()) {
    *reason = "empty name";
    return false;
  }
  return true;
}

// Creates directories below a root, checking once per directory that the resolved path stays
// inside the root (a planted symbolic link would otherwise lead writes elsewhere).
class DirMaker {
 public:
  explicit DirMaker(const std::string& root) : root_(root) {
    std::error_code ec;
    realRoot_ = fs::weakly_canonical(root, ec).string();
    if (!realRoot_.empty() && realRoot_.back() == '/') realRoot_.pop_back();
  }

  // `rel` is a SafeRelativePath result or empty for the root itself.
  bool Ensure(const std::string& rel, std::string* error) {
    if (rel.empty() || made_.count(rel)) return true;
    const std::string path = root_ + rel;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
      *error = "cannot create folder " + path + ": " + ec.message();
      return false;
    }
    const std::string real = fs::canonical(path, ec).string();
    if (ec || real.size() <= realRoot_.size() ||
        real.compare(0, realRoot_.size(), realRoot_) != 0 || real[realRoot_.size()] != '/') {
      *error = "folder " + path + " resolves outside the data directory";
      return false;
    }
    made_.insert(rel);
    return true;
  }

 private:
  std::string root_;  // ends in '/'
  std::string realRoot_;
  std::unordered_set<std::string> made_;
};

std::string ParentRel(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// "key|value" lines: split at '|', the first two pieces trimmed; empty lines skipped.
std::vector<std::pair<std::string, std::string>> ParseList(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (Trim(line).empty()) continue;
    const size_t bar = line.find('|');
    std::string key = Trim(line.substr(0, bar));
    std::string value;
    if (bar != std::string_view::npos) {
      const size_t next = line.find('|', bar + 1);
      value = Trim(line.substr(bar + 1, next == std::string_view::npos ? next : next - bar - 1));
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

struct Config {
  int main_version = 0;
  std::optional<std::vector<std::string>> unzips;
};

bool ParseConfig(const std::string& text, Config* out, std::string* error) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    *error = "not valid JSON";
    return false;
  }
  if (!json.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  const auto version = json.find("main_version");
  if (version == json.end() || !version->is_number()) {
    *error = "no number \"main_version\"";
    return false;
  }
  const double v = version->get<double>();
  if (!std::isfinite(v) || std::trunc(v) < INT32_MIN || std::trunc(v) > INT32_MAX) {
    *error = "\"main_version\" is out of range";
    return false;
  }
  out->main_version = static_cast<int>(std::trunc(v));
  const auto unzips = json.find("unzips");
  if (unzips != json.end() && !unzips->is_null()) {
    if (!unzips->is_array()) {
      *error = "\"unzips\" is not an array";
      return false;
    }
    std::vector<std::string> parts;
    for (const auto& part : *unzips) {
      if (!part.is_string()) {
        *error = "\"unzips\" holds a value that is not a string";
        return false;
      }
      parts.push_back(part.get<std::string>());
    }
    if (!parts.empty()) out->unzips = std::move(parts);
  }
  return true;
}

// files.txt from its LZMA form, whole or not at all.
bool DecompressList(const std::string& packed, const std::string& list) {
  const std::string temp = list + ".tmp";
  try {
    Util::DecompressFileLZMA(packed, temp);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("install: the resource list cannot be unpacked: ") + e.what());
    return false;
  }
  if (!FsyncPath(temp, O_RDONLY) || ::rename(temp.c_str(), list.c_str()) != 0) {
    engine::Log::Error("install: cannot write " + list + ": " + ErrnoText(errno));
    ::unlink(temp.c_str());
    return false;
  }
  FsyncDir(ParentOf(list));
  return true;
}

bool IsSymlinkEntry(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Extracts every entry of the archive below `root`; refused entries are logged and skipped.
// False when an entry could not be written or its data is corrupt.
bool ExtractArchive(zip_t* za, const std::string& root, std::atomic<int>& entries,
                    std::atomic<int64_t>& bytes, const std::atomic<bool>& cancel) {
  bool ok = true;
  DirMaker dirs(root);
  std::unordered_set<std::string> seen;
  auto buffer = std::make_unique<char[]>(kChunk);
  const zip_int64_t count = zip_get_num_entries(za, 0);
  std::string rel, reason, error;
  for (zip_int64_t i = 0; i < count; ++i, entries.fetch_add(1, std::memory_order_relaxed)) {
    if (cancel.load(std::memory_order_relaxed)) return false;
    const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    const std::string name = raw ? raw : "";
    const bool isDir = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (!SafeRelativePath(name, &rel, &reason)) {
      engine::Log::Error("unzip: refused entry '" + name + "': " + reason);
      continue;
    }
    if (IsSymlinkEntry(za, static_cast<zip_uint64_t>(i))) {
      engine::Log::Error("unzip: refused entry '" + name + "': symbolic link");
      continue;
    }
    if (isDir) {
      if (!dirs.Ensure(rel, &error)) {
        engine::Log::Error("unzip: entry '" + name + "': " + error);
        ok = false;
      }
      continue;
    }
    if (!seen.insert(rel).second) {
      engine::Log::Error("unzip: refused entry '" + name + "': duplicate name");
      continue;
    }
    if (!dirs.Ensure(ParentRel(rel), &error)) {
      engine::Log::Error("unzip: entry '" + name + "': " + error);
      ok = false;
      continue;
    }
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) {
      engine::Log::Error("unzip: cannot read entry '" + name + "': " + zip_strerror(za));
      ok = false;
      continue;
    }
    const std::string target = root + rel;
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      engine::Log::Error("unzip: cannot write " + target + ": " + ErrnoText(errno));
      zip_fclose(zf);
      ok = false;
      continue;
    }
    bool entryOk = true;
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buffer.get(), kChunk);
      if (n < 0) {
        engine::Log::Error("unzip: corrupt entry '" + name + "': " + zip_file_strerror(zf));
        entryOk = false;
        break;
      }
      if (n == 0) break;
      if (!WriteAll(fd, buffer.get(), static_cast<size_t>(n))) {
        engine::Log::Error("unzip: cannot write " + target + ": " + ErrnoText(errno));
        entryOk = false;
        break;
      }
      bytes.fetch_add(n, std::memory_order_relaxed);
    }
    zip_fclose(zf);
    if (::close(fd) != 0 && entryOk) {
      engine::Log::Error("unzip: cannot write " + target + ": " + ErrnoText(errno));
      entryOk = false;
    }
    if (!entryOk) {
      ::unlink(target.c_str());
      ok = false;
    }
  }
  return ok;
}

// The libzip consistency check over the archive's bytes.
bool ValidateArchive(const std::string& buffer) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(buffer.data(), buffer.size(), 0, &error);
  bool valid = false;
  if (source) {
    if (zip_t* za = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error)) {
      valid = true;
      zip_discard(za);
    } else {
      zip_source_free(source);
    }
  }
  zip_error_fini(&error);
  return valid;
}

template <class T>
T* Find(engine::ObjectHandle handle) {
  return engine::Object::ResolveAs<T>(handle);
}

engine::GameObject* MakeUIChild(const std::string& name, engine::Transform* parent,
                                engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                                engine::Vector2 position, engine::Vector2 size) {
  engine::GameObject* go = engine::GameObject::CreateUI(name, parent);
  auto* rt = static_cast<engine::RectTransform*>(go->transform());
  rt->set_anchorMin(anchorMin);
  rt->set_anchorMax(anchorMax);
  rt->set_anchoredPosition(position);
  rt->set_sizeDelta(size);
  return go;
}

}  // namespace

class Main::DirCache : public DirMaker {
 public:
  using DirMaker::DirMaker;
};

Main::Main() = default;

Main::Main(const Displays& displays)
    : loadingbar_di(displays.loadingbar_di),
      loadingbar_image(displays.loadingbar_image),
      unzip_text(displays.unzip_text),
      unzip_bg(displays.unzip_bg),
      logo(displays.logo) {}

Main::~Main() {
  StopWorker();
}

void Main::Awake() {
  last_ = InstallProgress{};
  last_.stage = InstallProgress::Stage::Starting;
  if (game_is_first) {
    if (auto* image = Find<engine::UI::Image>(logo)) image->set_enabled(true);
    if (auto* image = Find<engine::UI::Image>(unzip_bg)) image->set_enabled(true);
  }
  // The installer's displays are the only UI of the first scene; draw them over the cleared
  // screen, background first.
  if (engine::Engine* e = engine::Engine::Current()) {
    renderHook_ = e->AddHook(engine::FramePhase::Render, [this] {
      engine::Framebuffer& fb = engine::Screen::framebuffer();
      for (engine::ObjectHandle h : {unzip_bg, logo, loadingbar_di, loadingbar_image}) {
        if (auto* image = Find<engine::UI::Image>(h)) image->Draw(fb);
      }
    });
  }
}

void Main::Start() {
  StartCoroutine(Init());
}

void Main::OnDestroy() {
  StopAllCoroutines();
  StopWorker();
  ReflashNeedUnZipFiles();
  Publish();
  if (renderHook_) {
    if (engine::Engine* e = engine::Engine::Current()) e->RemoveHook(renderHook_);
    renderHook_ = 0;
  }
}

void Main::StopWorker() {
  if (!worker_.joinable()) return;
  cancel_.store(true);
  worker_.join();
}

void Main::SetFill(float fill) {
  fill_ = std::clamp(fill, 0.0f, 1.0f);
  if (auto* image = Find<engine::UI::Image>(loadingbar_image)) image->set_fillAmount(fill_);
}

void Main::Publish() {
  InstallProgress p;
  p.stage = stage_;
  p.route = route_;
  p.fill = fill_;
  p.total = total_;
  p.installed = installed_;
  if (route_ == InstallProgress::Route::Zip) {
    p.done = progress[0].load(std::memory_order_relaxed);
    p.bytes = progress2[0].load(std::memory_order_relaxed);
  } else if (route_ == InstallProgress::Route::Copy) {
    p.done = total_ - static_cast<int64_t>(needunzipfiles_Map.size());
    p.bytes = copiedBytes_;
  }
  last_ = p;
}

InstallProgress Main::Progress() {
  return last_;
}

void Main::Fail(const std::string& message) {
  engine::Log::Error(message);
  stage_ = InstallProgress::Stage::Failed;
  Publish();
  engine::Application::Quit(1);
}

void Main::ShowDisplays() {
  if (auto* image = Find<engine::UI::Image>(logo)) image->set_enabled(false);
  if (auto* image = Find<engine::UI::Image>(loadingbar_di)) image->set_enabled(true);
  if (auto* image = Find<engine::UI::Image>(loadingbar_image)) image->set_enabled(true);
  if (auto* text = Find<engine::UI::Text>(unzip_text)) text->set_enabled(true);
}

engine::Routine Main::Init() {
  const bool last = game_is_first;
  if (game_is_first) {
    game_is_first = false;
    if (splashSeconds > 0) co_await engine::WaitForSecondsRealtime{splashSeconds};
  }

  // The configuration: which version ships and which route installs it.
  main_version_ = 0;
  const std::string packaged = Util::AppContentPath() + "config/config.json";
  const std::string installedCopy = Util::ConfigPath() + "config.json";
  std::string text, error, source = packaged;
  bool read = false;
  if (IsAndroid()) {
    if (!last && Exists(installedCopy)) {
      source = installedCopy;
      read = ReadWhole(installedCopy, &text, &error);
    } else {
      auto request = engine::WebRequest::Get(packaged);
      co_await request->SendWebRequest();
      read = request->result() == engine::WebRequestResult::Success;
      if (read)
        text = request->text();
      else
        error = request->error();
      co_await engine::NextFrame{};
    }
  } else {
    read = ReadWhole(packaged, &text, &error);
  }
  Config config;
  if (!read) {
    Fail("install: cannot read the configuration " + source + ": " + error);
    co_return;
  }
  if (!ParseConfig(text, &config, &error)) {
    Fail("install: the configuration " + source + " is unusable: " + error);
    co_return;
  }
  main_version_ = config.main_version;

  const std::shared_ptr<engine::Prefs> prefs = engine::Prefs::Default();
  const int stored = prefs->HasKey("main_version") ? prefs->GetInt("main_version", -1) : -1;
  if (stored == main_version_ || AppConst::DebugMode) {
    ActivateGameBegin();
    co_return;
  }

  installed_ = true;
  stage_ = InstallProgress::Stage::Installing;
  Publish();
  {
    std::string url = Util::AppContentPath() + "config/unzip_bg.jpg";
    if (!IsAndroid()) url = "file://" + url;
    auto request = engine::WebRequest::GetTexture(url);
    co_await request->SendWebRequest();
    if (request->result() == engine::WebRequestResult::Success && request->texture()) {
      if (auto* image = Find<engine::UI::Image>(unzip_bg)) {
        const auto texture = request->texture();
        image->set_sprite(
            engine::Sprite::Create(texture,
                                       engine::Rect(0, 0, static_cast<float>(texture->width()),
                                                    static_cast<float>(texture->height())),
                                       engine::Vector2(0, 0)));
        image->set_color(engine::Color::white());
      }
    }
    request->Dispose();
  }
  ShowDisplays();

  const std::string data = Util::DataPath();
  std::error_code ec;
  if (!Exists(data + kPendingList)) {
    // No interrupted installation to resume: start from nothing.
    fs::remove_all(Util::DataPath(), ec);
    if (ec) engine::Log::Error("install: cannot clear " + data + ": " + ec.message());
    fs::remove_all(Util::TempPath(), ec);
  } else {
    // Temporary files of an interrupted write are never the real thing.
    ::unlink((data + kPendingList + ".tmp").c_str());
    ::unlink((data + kFileList + ".tmp").c_str());
  }

  co_await OnUnPackConfig();
  if (config.unzips) {
    co_await OnExtractUnzips(*config.unzips);
  } else {
    co_await OnExtractResource();
  }

  if (installFailed_) {
    engine::Log::Error("install: incomplete; main_version " + std::to_string(main_version_) +
                       " is not recorded, the next start installs again");
  } else if (!SyncTree(data, &error)) {
    engine::Log::Error("install: cannot sync " + data + ": " + error +
                       "; main_version is not recorded");
  } else {
    // The flag goes first: a crash between the two writes then leaves the version unrecorded
    // and the next start installs (and sets both) again, instead of a recorded version whose
    // flag never gets set.
    prefs->SetInt("main_version_is_new", 1);
    prefs->SetInt("main_version", main_version_);
  }
  ActivateGameBegin();
}

engine::Routine Main::OnUnPackConfig() {
  const std::string dir = Util::ConfigPath();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string target = dir + "config.json";
  const std::string source = Util::AppContentPath() + "config/config.json";
  std::string error;
  if (IsAndroid()) {
    // The package is always there on a device, so a failed read is retried until one succeeds.
    for (int attempt = 1;; ++attempt) {
      auto request = engine::WebRequest::Get(source);
      co_await request->SendWebRequest();
      if (request->result() == engine::WebRequestResult::Success) {
        if (WriteWhole(target, request->bytes(), &error)) break;
      } else {
        error = request->error();
      }
      if (attempt == 1 || attempt % 100 == 0) {
        engine::Log::Error("install: cannot copy the configuration (attempt " +
                           std::to_string(attempt) + "): " + error);
      }
    }
    co_await engine::EndOfFrame{};
  } else {
    std::string bytes;
    if (!ReadWhole(source, &bytes, &error) || !WriteWhole(target, bytes, &error)) {
      engine::Log::Error("install: cannot copy the configuration " + source + ": " + error);
    }
  }
}

engine::Routine Main::OnExtractUnzips(std::vector<std::string> unzips) {
  route_ = InstallProgress::Route::Zip;
  const std::string data = Util::DataPath();
  std::error_code ec;
  fs::create_directories(data, ec);

  std::string buffer;
  if (!IsAndroid()) {
    uintmax_t total = 0;
    for (const std::string& part : unzips) {
      const uintmax_t size = fs::file_size(Trim(Util::AppContentPath() + part), ec);
      if (!ec) total += size;
    }
    buffer.reserve(total);
  }
  for (const std::string& part : unzips) {
    const std::string path = Trim(Util::AppContentPath() + part);
    engine::Log::Info("unzip->" + path);
    std::string error;
    if (IsAndroid()) {
      auto request = engine::WebRequest::Get(path);
      co_await request->SendWebRequest();
      if (request->result() != engine::WebRequestResult::Success) {
        engine::Log::Error("unzip: cannot read part " + path + ": " + request->error());
        installFailed_ = true;
      }
      buffer += request->bytes();
      request->Dispose();
    } else if (!ReadWhole(path, &buffer, &error)) {
      engine::Log::Error("unzip: cannot read part " + path + ": " + error);
      installFailed_ = true;
    }
  }
  fileBuffer = std::move(buffer);

  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_t* za = nullptr;
  if (zip_source_t* src =
          zip_source_buffer_create(fileBuffer.data(), fileBuffer.size(), 0, &zerror)) {
    za = zip_open_from_source(src, ZIP_RDONLY, &zerror);
    if (!za) zip_source_free(src);
  }
  const zip_int64_t count = za ? zip_get_num_entries(za, 0) : 0;
  engine::Log::Info("unzip total files: " + std::to_string(count));
  if (!za) {
    engine::Log::Error(std::string("unzip: the archive cannot be opened: ") +
                       zip_error_strerror(&zerror));
    zip_error_fini(&zerror);
    installFailed_ = true;
    fileBuffer = std::string();
    co_return;
  }
  zip_error_fini(&zerror);

  total_ = count;
  progress[0].store(0);
  progress2[0].store(0);
  finishunzip.store(false);
  cancel_.store(false);
  // Written by the worker before it publishes finishunzip, read after.
  auto extracted = std::make_shared<bool>(false);
  worker_ = std::thread([this, za, data, extracted] {
    engine::Log::Info(std::string("unzip Validate: ") +
                      (ValidateArchive(fileBuffer) ? "True" : "False"));
    *extracted = ExtractArchive(za, data, progress[0], progress2[0], cancel_);
    zip_discard(za);
    finishunzip.store(true, std::memory_order_release);
  });

  for (;;) {
    SetFill(count > 0 ? static_cast<float>(progress[0].load(std::memory_order_relaxed)) /
                            static_cast<float>(count)
                      : 1.0f);
    Publish();
    if (finishunzip.load(std::memory_order_acquire)) break;
    co_await engine::EndOfFrame{};
  }
  worker_.join();
  fileBuffer = std::string();
  if (!*extracted) installFailed_ = true;

  if (!Exists(data + kPackedList)) {
    engine::Log::Error(std::string("unzip: the archive holds no ") + kPackedList);
    installFailed_ = true;
  } else if (!DecompressList(data + kPackedList, data + kFileList)) {
    installFailed_ = true;
  }
  // A complete archive supersedes a copy-route list left by an older version.
  if (!installFailed_) ::unlink((data + kPendingList).c_str());
}

engine::Routine Main::OnExtractResource() {
  if (AppConst::DebugMode) co_return;
  route_ = InstallProgress::Route::Copy;
  const std::string data = Util::DataPath();
  std::error_code ec;
  fs::create_directories(data, ec);
  std::string error;

  if (!Exists(data + kFileList)) {
    const std::string packedTarget = data + kPackedList;
    ::unlink(packedTarget.c_str());
    const std::string source = Util::AppContentPath() + kPackedList;
    bool have = false;
    if (IsAndroid()) {
      auto request = engine::WebRequest::Get(source);
      co_await request->SendWebRequest();
      if (request->result() == engine::WebRequestResult::Success) {
        have = WriteWhole(packedTarget, request->bytes(), &error);
        if (!have) engine::Log::Error("install: " + error);
      }
      request->Dispose();
      co_await engine::NextFrame{};
    } else if (Exists(source)) {
      int64_t bytes = 0;
      have = CopyFileBytes(source, packedTarget, &bytes, &error);
      if (!have) engine::Log::Error("install: cannot copy " + source + ": " + error);
    }
    if (!have) {
      if (auto asset = engine::Resources::Load<engine::TextAsset>(kBuiltinList)) {
        const auto& bytes = asset->bytes();
        have = WriteWhole(
            packedTarget,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
        if (!have) engine::Log::Error("install: " + error);
      }
    }
    if (!have) {
      engine::Log::Error("install: no resource list: neither " + source +
                         " nor the built-in \"files.txt.zip\" can be read");
      installFailed_ = true;
      co_return;
    }
    if (!DecompressList(packedTarget, data + kFileList)) {
      installFailed_ = true;
      co_return;
    }
  }

  const std::string pending = data + kPendingList;
  std::string text;
  if (!Exists(pending)) {
    if (!ReadWhole(data + kFileList, &text, &error) || !WriteWhole(pending, text, &error)) {
      engine::Log::Error("install: cannot write the pending list: " + error);
      installFailed_ = true;
      co_return;
    }
  } else if (!ReadWhole(pending, &text, &error)) {
    engine::Log::Error("install: cannot read the pending list: " + error);
    installFailed_ = true;
    co_return;
  }
  needunzipfiles_Map.clear();
  for (auto& [key, value] : ParseList(text))
    needunzipfiles_Map.emplace(std::move(key), std::move(value));
  total_ = static_cast<int64_t>(needunzipfiles_Map.size());
  needunzipfiles_needsave = false;
  if (needunzipfiles_Map.empty()) {
    ::unlink(pending.c_str());
    co_return;
  }

  needunzipfiles_needsave = true;
  std::vector<std::string> keys;
  keys.reserve(needunzipfiles_Map.size());
  for (const auto& entry : needunzipfiles_Map) keys.push_back(entry.first);
  for (std::string& key : keys) StartCoroutine(OnUnPackOneFile(std::move(key)));

  for (;;) {
    SetFill(1.0f - static_cast<float>(needunzipfiles_Map.size()) / static_cast<float>(total_));
    Publish();
    if (needunzipfiles_Map.empty()) break;
    co_await engine::EndOfFrame{};
  }
  ReflashNeedUnZipFiles();
}

engine::Routine Main::OnUnPackOneFile(std::string file) {
  std::string rel, reason, error;
  if (!SafeRelativePath(Trim(file), &rel, &reason)) {
    engine::Log::Error("install: refused listed file '" + file + "': " + reason);
    needunzipfiles_Map.erase(file);
    co_return;
  }
  const std::string source = Util::AppContentPath() + rel;
  const std::string target = Util::DataPath() + rel;
  if (!copyDirs_) copyDirs_ = std::make_unique<DirCache>(Util::DataPath());
  if (!copyDirs_->Ensure(ParentRel(rel), &error)) {
    engine::Log::Error("install: cannot copy '" + file + "': " + error);
    needunzipfiles_Map.erase(file);
    co_return;
  }

  while (refcount <= 0) co_await engine::EndOfFrame{};

  if (IsAndroid()) {
    --refcount;
    peakInFlight_ = std::max(peakInFlight_, kCopySlots - refcount);
    auto request = engine::WebRequest::Get(source);
    co_await request->SendWebRequest();
    ++refcount;
    if (request->result() != engine::WebRequestResult::Success) {
      engine::Log::Error("install: cannot copy '" + file + "': " + request->error());
      needunzipfiles_Map.erase(file);
      co_return;
    }
    const std::string& bytes = request->bytes();
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
    const int err = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
      engine::Log::Error("install: cannot copy '" + file + "': cannot write " + target + ": " +
                         ErrnoText(err));
      ::unlink(target.c_str());
    } else {
      copiedBytes_ += static_cast<int64_t>(bytes.size());
    }
    request->Dispose();
    co_await engine::EndOfFrame{};
    needunzipfiles_Map.erase(file);
  } else {
    ::unlink(target.c_str());
    if (!Exists(source)) {
      engine::Log::Error("install: cannot copy '" + file + "': " + source + " does not exist");
      needunzipfiles_Map.erase(file);
      co_return;
    }
    --refcount;
    peakInFlight_ = std::max(peakInFlight_, kCopySlots - refcount);
    if (!CopyFileBytes(source, target, &copiedBytes_, &error)) {
      engine::Log::Error("install: cannot copy '" + file + "': " + error);
    }
    co_await engine::EndOfFrame{};
    ++refcount;
    needunzipfiles_Map.erase(file);
  }
}

void Main::ReflashNeedUnZipFiles() {
  if (!needunzipfiles_needsave) return;
  needunzipfiles_needsave = false;
  const std::string data = Util::DataPath();
  const std::string pending = data + kPendingList;
  if (needunzipfiles_Map.empty()) {
    ::unlink(pending.c_str());
    FsyncDir(data);
    return;
  }
  // The files done so far must be on disk before the list stops naming them.
  std::string error;
  if (!SyncTree(data, &error)) {
    engine::Log::Error("install: cannot sync " + data + ": " + error +
                       "; the pending list is kept as it was");
    return;
  }
  std::string text;
  for (const auto& [key, value] : needunzipfiles_Map) {
    text += key;
    text += '|';
    text += value;
    text += '\n';
  }
  if (!WriteWhole(pending, text, &error)) {
    engine::Log::Error("install: cannot write the pending list: " + error);
  }
}

void Main::ActivateGameBegin() {
  stage_ = InstallProgress::Stage::Activated;
  Publish();
  if (auto* bg = Find<engine::UI::Image>(unzip_bg)) {
    if (bg->gameObject() != gameObject()) {
      engine::Object::Destroy(bg->gameObject());
    } else {
      engine::Object::Destroy(bg);
    }
  }
  for (engine::ObjectHandle h : {loadingbar_di, loadingbar_image}) {
    if (auto* image = Find<engine::UI::Image>(h)) image->gameObject()->SetActive(false);
  }
  if (auto* text = Find<engine::UI::Text>(unzip_text)) text->set_text("");
  engine::Object::Destroy(gameObject());

  if (!GameBegin::Init()) {
    engine::Log::Error("install: start-up failed: no scene object named \"GameManager\"");
    engine::Application::Quit(1);
    return;
  }
  GameManager* gm = GameManager::Instanse();
  if (!gm || !gm->OnResourceInited()) {
    engine::Log::Error("install: start-up failed: the entry script \"Main\" failed");
    engine::Application::Quit(1);
  }
}

Main* Main::AddToFirstScene() {
  using engine::Vector2;
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  engine::GameObject* root = engine::GameObject::CreateUI("Main");
  if (!root) return nullptr;
  auto* rt = static_cast<engine::RectTransform*>(root->transform());
  // The root spans the screen with its corner at the origin, so world units are pixels.
  rt->set_pivot({0, 0});
  rt->set_sizeDelta({w, h});
  rt->set_anchoredPosition({0, 0});

  // Displays start hidden; the installer shows what each stage needs.
  auto addImage = [&](engine::GameObject* go, engine::Color color) {
    auto* image = go->AddComponent<engine::UI::Image>();
    image->set_color(color);
    image->set_enabled(false);
    return image;
  };
  engine::Transform* parent = root->transform();
  auto* bg = addImage(MakeUIChild("unzip_bg", parent, {0, 0}, {1, 1}, {0, 0}, {0, 0}),
                      engine::Color(0.08f, 0.09f, 0.12f, 1));
  auto* logoImage =
      addImage(MakeUIChild("logo", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {192, 192}),
               engine::Color(0.93f, 0.72f, 0.20f, 1));
  const float barHeight = std::max(8.0f, h * 0.02f);
  auto* di = addImage(
      MakeUIChild("loadingbar_di", parent, {0.1f, 0.12f}, {0.9f, 0.12f}, {0, 0}, {0, barHeight}),
      engine::Color(0.2f, 0.2f, 0.22f, 1));
  auto* bar = addImage(
      MakeUIChild("loadingbar_image", parent, {0.1f, 0.12f}, {0.9f, 0.12f}, {0, 0}, {0, barHeight}),
      engine::Color(0.30f, 0.78f, 0.35f, 1));
  bar->set_type(engine::UI::Image::Type::Filled);
  bar->set_fillAmount(0);
  engine::GameObject* caption =
      MakeUIChild("unzip_text", parent, {0.1f, 0.08f}, {0.9f, 0.08f}, {0, 0}, {0, 30});
  auto* text = caption->AddComponent<engine::UI::Text>();
  text->set_enabled(false);

  Main::Displays displays{di->handle(), bar->handle(), text->handle(), bg->handle(),
                          logoImage->handle()};
  return root->AddComponent<Main>(displays);
}

}  // namespace AppFramework
