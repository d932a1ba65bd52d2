#include "host/boot/main.h"

#include "host/boot/main_private.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "host/boot/game_begin.h"
#include "host/boot/game_manager.h"
#include "host/boot/install_lists.h"
#include "host/ground/app_const.h"
#include "host/ground/app_install_repair.h"
#include "host/services/util.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/base/archive.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/device/prefs.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_text.h"
#include "platform/engine/web/web_request.h"
#include "platform/engine/web/web_url.h"

namespace fs = std::filesystem;

namespace AppFramework {

namespace installer {

bool IsAndroid() {
  return engine::Application::platform() == engine::RuntimePlatform::Android;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool DecompressList(const std::string& packed, const std::string& list) {
  const std::string temp = list + ".tmp";
  try {
    Util::DecompressFileLZMA(packed, temp);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("install: the resource list cannot be unpacked: ") + e.what());
    return false;
  }
  std::string error;
  if (!engine::CommitFileDurably(temp, list, &error)) {
    engine::Log::Error("install: " + error);
    return false;
  }
  return true;
}

}  // namespace installer

using namespace installer;

namespace {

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
}

void Main::Start() {
  StartCoroutine(Init());
}

void Main::OnDestroy() {
  StopAllCoroutines();
  StopWorker();
  ReflashNeedUnZipFiles();
  Publish();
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
  p.failure = failure_;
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

void Main::Failed(const std::string& message) {
  engine::Log::Error(message);
  if (failure_.empty()) failure_ = message;
  Publish();
}

void Main::ShowDisplays() {
  if (auto* image = Find<engine::UI::Image>(logo)) image->set_enabled(false);
  if (auto* image = Find<engine::UI::Image>(loadingbar_di)) image->set_enabled(true);
  if (auto* image = Find<engine::UI::Image>(loadingbar_image)) image->set_enabled(true);
  if (auto* text = Find<engine::UI::Text>(unzip_text)) text->set_enabled(true);
}

engine::Routine Main::Init() {
  APPHOST_PROFILE_SPAN("Installer", engine::ProfileCategory::Asset);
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
      read = engine::ReadWholeFile(installedCopy, &text, &error);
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
    read = engine::ReadWholeFile(packaged, &text, &error);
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

  engine::Log::Info("install: installing main_version " + std::to_string(main_version_) +
                    (stored >= 0 ? " over " + std::to_string(stored) : std::string()) + " into " +
                    Util::DataPath());
  installed_ = true;
  stage_ = InstallProgress::Stage::Installing;
  Publish();
  {
    std::string url = Util::AppContentPath() + "config/unzip_bg.jpg";
    if (!IsAndroid()) url = "file://" + engine::PercentEncodePath(url);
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
  // A pending list resumes only the installation of the version it was written for; one left by
  // another version would install that version's files under this one's number.
  bool resume = Exists(data + kPendingList);
  if (resume && (!prefs->HasKey(kPendingVersionKey) ||
                 prefs->GetInt(kPendingVersionKey, -1) != main_version_)) {
    engine::Log::Warning("install: the unfinished installation in " + data +
                         " was for another version; installing version " +
                         std::to_string(main_version_) + " from the start");
    resume = false;
  }
  if (!resume) {
    // No interrupted installation to resume: start from nothing.
    fs::remove_all(Util::DataPath(), ec);
    if (ec) engine::Log::Error("install: cannot clear " + data + ": " + ec.message());
    fs::remove_all(Util::TempPath(), ec);
    prefs->SetInt(kPendingVersionKey, main_version_);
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
    Failed("install: incomplete; main_version " + std::to_string(main_version_) +
           " is not recorded, the next start installs again");
  } else if (!engine::SyncFileSystem(data, &error)) {
    Failed("install: cannot sync " + data + ": " + error + "; main_version is not recorded");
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
  APPHOST_PROFILE_SPAN("Installer: unpack config", engine::ProfileCategory::Asset);
  const std::string dir = Util::ConfigPath();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string target = dir + "config.json";
  const std::string source = Util::AppContentPath() + "config/config.json";
  std::string error;
  if (IsAndroid()) {
    // The package is always there on a device, so a failure is the data folder's (read-only,
    // full, a file in the folder's place): retry a few times with growing pauses, then give up.
    float pause = 0.05f;
    for (int attempt = 1;; ++attempt) {
      auto request = engine::WebRequest::Get(source);
      co_await request->SendWebRequest();
      if (request->result() == engine::WebRequestResult::Success) {
        if (engine::WriteFileDurably(target, request->bytes(), &error)) break;
      } else {
        error = request->error();
      }
      engine::Log::Error("install: cannot copy the configuration (attempt " +
                         std::to_string(attempt) + "): " + error);
      if (attempt == kConfigAttempts) {
        Failed("install: the configuration cannot be installed into " + dir + " after " +
               std::to_string(attempt) + " attempts: " + error);
        installFailed_ = true;
        co_return;
      }
      co_await engine::WaitForSecondsRealtime{pause};
      pause = std::min(pause * 2, 1.0f);
    }
    co_await engine::EndOfFrame{};
  } else {
    std::string bytes;
    if (!engine::ReadWholeFile(source, &bytes, &error) ||
        !engine::WriteFileDurably(target, bytes, &error)) {
      engine::Log::Error("install: cannot copy the configuration " + source + ": " + error);
      installFailed_ = true;
    }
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
  if (!startsGame) return;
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
  root->AddComponent<engine::UI::Canvas>();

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
