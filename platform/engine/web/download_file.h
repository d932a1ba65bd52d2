// Where a download to disk is written: streamed transfers go to a temporary file beside the
// target, committed onto it when the body is complete; whole bodies are written durably.
#pragma once

#include <string>

namespace engine {

// The temporary file beside path that a download goes to first.
std::string TempPathFor(const std::string& path);
// The whole body at path, durably (see WriteFileDurably), its folder made first.
bool WriteDownload(const std::string& path, const std::string& data, std::string* error);

}  // namespace engine
