// The copy route of the installer: the files listed in files.txt copied one by one from the
// package, resumable from the list of those still pending.
#include <sys/stat.h>
#include <unistd.h>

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

engine::Routine Main::OnExtractResource() {
  if (AppConst::DebugMode) co_return;
  APPHOST_PROFILE_SPAN("Installer: copy resources", engine::ProfileCategory::Asset);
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
        have = engine::WriteFileDurably(packedTarget, request->bytes(), &error);
        if (!have) engine::Log::Error("install: " + error);
      }
      request->Dispose();
      co_await engine::NextFrame{};
    } else if (Exists(source)) {
      int64_t bytes = 0;
      have = engine::CopyFileBytes(source, packedTarget, &bytes, &error);
      if (!have) engine::Log::Error("install: cannot copy " + source + ": " + error);
    }
    if (!have) {
      if (auto asset = engine::Resources::Load<engine::TextAsset>(kBuiltinList)) {
        const auto& bytes = asset->bytes();
        have = engine::WriteFileDurably(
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
    if (!engine::ReadWholeFile(data + kFileList, &text, &error) ||
        !engine::WriteFileDurably(pending, text, &error)) {
      engine::Log::Error("install: cannot write the pending list: " + error);
      installFailed_ = true;
      co_return;
    }
  } else if (!engine::ReadWholeFile(pending, &text, &error)) {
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
    // A version with nothing to install is a broken package, not an installed one.
    std::string listed;
    if (engine::ReadWholeFile(data + kFileList, &listed, &error) && ParseList(listed).empty()) {
      engine::Log::Error("install: the resource list names no files");
      installFailed_ = true;
    }
    co_return;
  }

  needunzipfiles_needsave = true;
  std::vector<std::string> keys;
  keys.reserve(needunzipfiles_Map.size());
  for (const auto& entry : needunzipfiles_Map) keys.push_back(entry.first);
  attempted_ = 0;
  size_t next = 0;
  if (IsAndroid()) {
    // Web requests run concurrently: keep at most kCopySlots of them in flight, starting new
    // ones only as slots free up.
    for (;;) {
      while (refcount > 0 && next < keys.size()) StartCoroutine(OnUnPackOneFile(keys[next++]));
      SetFill(static_cast<float>(attempted_) / static_cast<float>(total_));
      Publish();
      if (attempted_ >= keys.size()) break;
      co_await engine::EndOfFrame{};
    }
  } else {
    // Plain copies: as many per frame as fit in the frame's budget, so the bar moves every
    // frame and the frame rate holds.
    for (;;) {
      const auto started = std::chrono::steady_clock::now();
      const auto budget = std::chrono::duration<double>(copyBudgetSeconds);
      do {
        CopyOne(keys[next++]);
      } while (next < keys.size() && std::chrono::steady_clock::now() - started < budget);
      SetFill(static_cast<float>(attempted_) / static_cast<float>(total_));
      Publish();
      if (next >= keys.size()) break;
      co_await engine::EndOfFrame{};
    }
  }
  ReflashNeedUnZipFiles();
}

// The listed name as a path below the data directory; false (logged) for names that could reach
// outside it or that name the installer's own files.
bool Main::ListedTarget(const std::string& file, std::string* rel) {
  std::string reason;
  if (!engine::SafeRelativePath(engine::TrimAscii(file), rel, &reason)) {
    engine::Log::Error("install: refused listed file '" + file + "': " + reason);
    return false;
  }
  for (const char* own : {kFileList, kPendingList, kPackedList}) {
    if (*rel == own || *rel == std::string(own) + ".tmp") {
      engine::Log::Error("install: refused listed file '" + file + "': the installer's own file");
      return false;
    }
  }
  return true;
}

void Main::FileDone(const std::string& file, bool ok) {
  ++attempted_;
  if (ok) {
    needunzipfiles_Map.erase(file);
  } else {
    // It stays pending: the version is not recorded and the next start tries it again.
    installFailed_ = true;
  }
}

void Main::CopyOne(const std::string& file) {
  APPHOST_PROFILE_SCOPE_ID(
      engine::Profiler::Intern("Install " + file, engine::ProfileCategory::Asset));
  std::string rel, error;
  if (!ListedTarget(file, &rel)) {
    ++attempted_;
    needunzipfiles_Map.erase(file);
    return;
  }
  const std::string source = Util::AppContentPath() + rel;
  const std::string target = Util::DataPath() + rel;
  if (!copyDirs_) copyDirs_ = std::make_unique<DirCache>(Util::DataPath());
  if (!copyDirs_->EnsureParent(rel, &error)) {
    engine::Log::Error("install: cannot copy '" + file + "': " + error);
    FileDone(file, false);
    return;
  }
  ::unlink(target.c_str());
  if (!Exists(source)) {
    engine::Log::Error("install: cannot copy '" + file + "': " + source + " does not exist");
    FileDone(file, false);
    return;
  }
  const bool ok = engine::CopyFileBytes(source, target, &copiedBytes_, &error);
  if (!ok) engine::Log::Error("install: cannot copy '" + file + "': " + error);
  peakInFlight_ = std::max(peakInFlight_, 1);
  FileDone(file, ok);
}

engine::Routine Main::OnUnPackOneFile(std::string file) {
  APPHOST_PROFILE_SPAN("Installer: unpack file", engine::ProfileCategory::Asset);
  std::string rel, error;
  if (!ListedTarget(file, &rel)) {
    ++attempted_;
    needunzipfiles_Map.erase(file);
    co_return;
  }
  const std::string source = Util::AppContentPath() + engine::PercentEncodePath(rel);
  const std::string target = Util::DataPath() + rel;
  if (!copyDirs_) copyDirs_ = std::make_unique<DirCache>(Util::DataPath());
  if (!copyDirs_->EnsureParent(rel, &error)) {
    engine::Log::Error("install: cannot copy '" + file + "': " + error);
    FileDone(file, false);
    co_return;
  }
  --refcount;
  peakInFlight_ = std::max(peakInFlight_, kCopySlots - refcount);
  auto request = engine::WebRequest::Get(source);
  co_await request->SendWebRequest();
  ++refcount;
  if (request->result() != engine::WebRequestResult::Success) {
    engine::Log::Error("install: cannot copy '" + file + "': " + request->error());
    request->Dispose();
    FileDone(file, false);
    co_return;
  }
  const bool ok = engine::WriteFileBytes(target, request->bytes(), &error);
  if (ok) {
    copiedBytes_ += static_cast<int64_t>(request->bytes().size());
  } else {
    engine::Log::Error("install: cannot copy '" + file + "': " + error);
  }
  request->Dispose();
  co_await engine::EndOfFrame{};
  FileDone(file, ok);
}

void Main::ReflashNeedUnZipFiles() {
  if (!needunzipfiles_needsave) return;
  needunzipfiles_needsave = false;
  const std::string data = Util::DataPath();
  const std::string pending = data + kPendingList;
  if (needunzipfiles_Map.empty()) {
    ::unlink(pending.c_str());
    engine::SyncDirectory(data);
    return;
  }
  // The files done so far must be on disk before the list stops naming them.
  std::string error;
  if (!engine::SyncFileSystem(data, &error)) {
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
  if (!engine::WriteFileDurably(pending, text, &error)) {
    engine::Log::Error("install: cannot write the pending list: " + error);
  }
}

}  // namespace AppFramework
