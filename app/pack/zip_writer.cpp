/*
 * Builds an archive through libzip in three steps: open, register each entry, close. Registering
 * only records a file source and its settings; libzip reads the contents and writes the archive in
 * zip_close, so the input files must stay in place until then. A failure along the way discards
 * the handle and leaves its reason in the caller's error text, if one was passed.
 */
#include "app/pack/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/engine/base/strings.h"

namespace apphost {

namespace {

// 2000-01-01 00:00:00 in the archive's own (time-zone free) date and time fields.
constexpr zip_uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;
// A regular file with rw-r--r--; the Unix mode belongs in the upper 16 bits of the external
// attributes, hence the shift where it is used.
constexpr zip_uint32_t kUnixFileMode = 0100644;

// Goes by the name alone, never the content, and only by its last component in lower case:
// "a/B.PNG" becomes "b.png" and is stored, while "x.zip/a.txt" is deflated.
bool AlreadyCompressed(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string base =
      engine::ToLowerAscii(slash == std::string_view::npos ? name : name.substr(slash + 1));
  // The zip route's parts are pieces of an archive.
  if (base.rfind("res.zip.", 0) == 0) return true;
  constexpr std::array<std::string_view, 8> kExtensions = {".zip", ".apk", ".jpg", ".jpeg",
                                                           ".png", ".mp3", ".ogg", ".mp4"};
  for (std::string_view ext : kExtensions)
    if (base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
      return true;
  return false;
}

}  // namespace

bool WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries,
              std::string* error) {
  int code = 0;
  // ZIP_TRUNCATE ignores what an existing archive holds, so no old entries mix with the new ones.
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    // No handle exists yet to ask for a message, so the text comes from the bare error code.
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    if (error) *error = "cannot create " + archive.string() + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // The message must be built before zip_discard, which frees `za`; nothing may use the handle
  // afterwards.
  auto fail = [&](const std::string& what) {
    if (error) *error = archive.string() + ": " + what + ": " + zip_strerror(za);
    zip_discard(za);
    return false;
  };

  for (const ZipEntry& e : entries) {
    zip_source_t* src = zip_source_file(za, e.file.c_str(), 0, -1);
    if (!src) return fail("cannot read " + e.file.string());
    // Without an overwrite flag a second entry of the same name is refused, so duplicates end in
    // an error.
    const zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes ownership of the source only when the add succeeds; until then it must
      // be freed here.
      zip_source_free(src);
      return fail("cannot add " + e.name);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const zip_int32_t method = AlreadyCompressed(e.name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(za, i, method, method == ZIP_CM_DEFLATE ? 9 : 0) != 0 ||
        zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kUnixFileMode << 16) != 0)
      return fail("cannot set up " + e.name);
  }
  // A failed close leaves the handle open, so `fail` can still read its error and discard it.
  if (zip_close(za) != 0) return fail("cannot write");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archive, ec)) {
    // libzip writes no file at all for an archive without entries.
    if (error) *error = archive.string() + ": an archive needs at least one entry";
    return false;
  }
  return true;
}

}  // namespace apphost
