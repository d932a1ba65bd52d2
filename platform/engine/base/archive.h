// Zip archives read for every layer: one archive streamed from the concatenation of its part
// files, single entries read into memory with bounded trust in what the archive declares, and
// extraction below a root that no entry may escape.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/base/file_io.h"

struct zip;

namespace engine {

// The concatenation of the part files, in order, opened as one read-only archive and streamed
// from disk (nothing of it is held in memory); null with the reason in *error when a part cannot
// be read or the whole is no archive. With checkConsistency the archive's structure is checked
// as it is opened. Close it with CloseArchive.
zip* OpenArchiveParts(const std::vector<std::string>& parts, bool checkConsistency,
                      std::string* error);
void CloseArchive(zip* archive);

enum class EntryReadStatus { Ok, Missing, TooLarge, Corrupt };
// Reads the whole entry `name` of an open archive into *out (replacing it), at most `limit`
// bytes. The size an entry declares is not trusted: memory follows the bytes that actually come
// out (the first reservation is capped), a declared size past `limit` is refused before any
// read, and data shorter or longer than declared is refused as corrupt. On failure *reason says
// why, without naming the archive (callers know its name).
EntryReadStatus ReadArchiveEntry(zip* archive, const std::string& name, std::uint64_t limit,
                                 std::string* out, std::string* reason);
EntryReadStatus ReadArchiveEntry(zip* archive, const std::string& name, std::uint64_t limit,
                                 std::vector<std::uint8_t>* out, std::string* reason);

// Extracts every entry of an open archive below `root` (ending in '/'). Entries that would
// escape (see SafeRelativePath), symbolic links and duplicate names are refused: logged with
// "unzip: refused entry" and skipped. False when an entry could not be written or its data is
// corrupt, or when `cancel` became true. `entries` and `bytes` count the progress and may be
// read from other threads while it runs.
bool ExtractArchive(zip* archive, const std::string& root, std::atomic<int>& entries,
                    std::atomic<std::int64_t>& bytes, const std::atomic<bool>& cancel);

}  // namespace engine
