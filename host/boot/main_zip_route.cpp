// The zip route of the installer: the resource archive (its parts fetched first on Android)
// extracted below the data directory.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/boot/install_lists.h"
#include "host/boot/main_private.h"
#include "host/ground/app_const.h"
#include "host/ground/app_install_repair.h"
#include "host/services/util.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/base/archive.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/routine.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/web/web_request.h"
#include "platform/engine/web/web_url.h"

namespace fs = std::filesystem;

namespace AppFramework {

using namespace installer;

// Installs the archive whose pieces unzips names, as a coroutine: a worker thread extracts while
// this side publishes progress once per frame. The order of unzips matters, because the parts are
// joined into one stream. Nothing is returned; the outcome is left in installFailed_, which this
// method sets on failure but does not clear.
engine::Routine Main::OnExtractUnzips(std::vector<std::string> unzips) {
  APPHOST_PROFILE_SPAN("Installer: extract archive", engine::ProfileCategory::Asset);
  route_ = InstallProgress::Route::Zip;
  const std::string data = Util::DataPath();
  std::error_code ec;
  fs::create_directories(data, ec);

  // The parts are read from disk as one stream. On Android they arrive by web request: each is
  // streamed to a file in the data folder first, one part at a time.
  std::vector<std::string> parts;
  // Stays empty off Android, so dropSpool then has nothing to delete and the installed parts are
  // left alone.
  std::vector<std::string> spooled;
  if (IsAndroid()) {
    for (size_t i = 0; i < unzips.size() && !installFailed_; ++i) {
      // Only the part name is percent-encoded; the content path goes in as it stands.
      const std::string url(
          engine::TrimAscii(Util::AppContentPath() + engine::PercentEncodePath(unzips[i])));
      engine::Log::Info("unzip->" + url);
      // Recorded before the request starts, so a part that fails halfway is removed too. The first
      // part gets the suffix 1.
      spooled.push_back(data + kSpoolPrefix + std::to_string(i + 1));
      auto request = engine::WebRequest::Get(url);
      request->SetDownloadHandler(engine::DownloadHandlerKind::File, spooled.back());
      request->SendWebRequest();
      while (!request->isDone()) co_await engine::NextFrame{};
      if (request->result() != engine::WebRequestResult::Success) {
        engine::Log::Error("unzip: cannot read part " + request->url() + ": " + request->error());
        installFailed_ = true;
      }
      request->Dispose();
    }
    parts = spooled;
  } else {
    for (const std::string& part : unzips) {
      parts.emplace_back(engine::TrimAscii(Util::AppContentPath() + part));
      engine::Log::Info("unzip->" + parts.back());
    }
  }
  // Captures spooled by reference and deletes files the archive reads from, so call it only once
  // no worker is using them.
  auto dropSpool = [&spooled] {
    for (const std::string& path : spooled) ::unlink(path.c_str());
  };

  std::string error;
  // After a failed download nothing is opened: za stays null, count is 0 and the branch below
  // cleans up without a second error message.
  zip* za = installFailed_ ? nullptr : engine::OpenArchiveParts(parts, false, &error);
  const zip_int64_t count = za ? zip_get_num_entries(za, 0) : 0;
  engine::Log::Info("unzip total files: " + std::to_string(count));
  if (!za) {
    if (!installFailed_) engine::Log::Error("unzip: the archive cannot be opened: " + error);
    installFailed_ = true;
    dropSpool();
    co_return;
  }

  // Reset before the thread starts. A finishunzip left true by an earlier run would end the loop
  // below at once, leaving the coroutine blocked in join.
  total_ = count;
  progress[0].store(0);
  progress2[0].store(0);
  finishunzip.store(false);
  cancel_.store(false);
  // Written by the worker before it publishes finishunzip, read after.
  auto extracted = std::make_shared<bool>(false);
  // The worker takes over za and closes it. Strings and parts are captured by value, while this
  // must outlive the thread.
  worker_ = std::thread([this, za, data, parts, extracted] {
    engine::Profiler::SetThreadName("Installer");
    APPHOST_PROFILE_SCOPE_CAT("Extract archive", engine::ProfileCategory::Asset);
    std::string why;
    // A second handle, separate from za; its result is only logged and does not decide whether
    // extraction runs.
    zip* checked = engine::OpenArchiveParts(parts, true, &why);
    engine::Log::Info(std::string("unzip Validate: ") + (checked ? "True" : "False"));
    engine::CloseArchive(checked);
    *extracted = engine::ExtractArchive(za, data, progress[0], progress2[0], cancel_);
    engine::CloseArchive(za);
    finishunzip.store(true, std::memory_order_release);
  });

  for (;;) {
    // With 50 of 200 entries done the fill is 0.25; an empty archive shows 1 instead of dividing
    // by zero.
    SetFill(count > 0 ? static_cast<float>(progress[0].load(std::memory_order_relaxed)) /
                            static_cast<float>(count)
                      : 1.0f);
    Publish();
    if (finishunzip.load(std::memory_order_acquire)) break;
    co_await engine::EndOfFrame{};
  }
  // Joining comes first, so the worker has closed the archive before its spooled parts are
  // unlinked.
  worker_.join();
  dropSpool();
  if (!*extracted) installFailed_ = true;

  // Also runs after a failed extraction; installFailed_ then stays true even if the list unpacks.
  if (!Exists(data + kPackedList)) {
    engine::Log::Error(std::string("unzip: the archive holds no ") + kPackedList);
    installFailed_ = true;
  } else if (!DecompressList(data + kPackedList, data + kFileList)) {
    installFailed_ = true;
  }
  // A complete archive supersedes a copy-route list left by an older version.
  if (!installFailed_) ::unlink((data + kPendingList).c_str());
}

}  // namespace AppFramework
