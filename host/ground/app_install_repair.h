// The installer's pending list (files still to install) and the version it belongs to, shared by
// the installer and by the readers of installed files, which ask for a damaged one to be
// installed again from the package.
#pragma once

#include <string>

namespace AppFramework {

inline constexpr const char* kPendingList = "needunzipfile.txt";
// The version an unfinished installation (its pending list) belongs to.
inline constexpr const char* kPendingVersionKey = "main_version_installing";

// Lists `rel` (a path below the data folder, as files.txt names it, with its md5) in the pending
// list and unrecords the installed version, so the next start resumes the installation of that
// version with this file: it is copied again from the package. False with the reason.
bool ScheduleReinstall(const std::string& rel, const std::string& md5, std::string* error);

}  // namespace AppFramework
