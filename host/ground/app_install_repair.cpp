/*
 * Queues one file for reinstallation by appending it to the pending list and moving the recorded
 * version to the pending key.
 */
#include "host/ground/app_install_repair.h"

#include "host/ground/app_paths.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/device/prefs.h"

namespace AppFramework {

bool ScheduleReinstall(const std::string& rel, const std::string& md5, std::string* error) {
  const std::string list = AppPaths::DataPath() + kPendingList;
  std::string text, ignored;
  engine::ReadWholeFile(list, &text, &ignored, 64u << 20);  // none yet: a new list
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += rel + "|" + md5 + "\n";
  // The list is written first: if that fails, the installed version stays recorded and nothing
  // else has changed.
  if (!engine::WriteFileDurably(list, text, error)) return false;
  const std::shared_ptr<engine::Prefs> prefs = engine::Prefs::Default();
  // A second call finds main_version already gone and keeps the version saved by the first.
  if (prefs->HasKey("main_version")) {
    prefs->SetInt(kPendingVersionKey, prefs->GetInt("main_version", -1));
    prefs->DeleteKey("main_version");
    prefs->Save();
  }
  return true;
}

}  // namespace AppFramework
