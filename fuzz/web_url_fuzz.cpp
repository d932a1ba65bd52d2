// The web URL pieces over arbitrary text: schemes, file paths and jar entries keep their
// promises (a jar entry never climbs out of its package), and percent coding round-trips.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/engine/web/web_url.h"

namespace {

// A '+' becomes a space before the percent decoding. In the other order a real plus, coded as
// "%2B", would be decoded first and then lost: "a+b%2Bc" must give "a b+c".
std::string FormDecode(std::string_view text) {
  std::string plus(text);
  for (char& c : plus)
    if (c == '+') c = ' ';
  return engine::PercentDecode(plus);
}

void CheckEntry(const std::string& entry) {
  if (entry.empty() || entry.front() == '/' || entry.back() == '/')
    fuzz::Fail("jar entry not normalised: " + entry);
  size_t start = 0;
  // The walk includes start == size, so a trailing '/' would show up as an empty last segment. For
  // "a/b" the segments are 0 to 1 and 2 to 3, then start is 4 and the loop ends.
  while (start <= entry.size()) {
    size_t end = entry.find('/', start);
    if (end == std::string::npos) end = entry.size();
    const std::string_view segment(entry.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..")
      fuzz::Fail("jar entry keeps a '.', '..' or empty segment: " + entry);
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view carries its length, so zero bytes in the input are part of the text.
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (engine::PercentDecode(engine::PercentEncodePath(text)) != text)
    fuzz::Fail("path coding does not round-trip");
  if (FormDecode(engine::FormUrlEncode(text)) != text)
    fuzz::Fail("form coding does not round-trip");

  const std::string scheme = engine::UrlScheme(text);
  if (!scheme.empty()) {
    // The length is tested first, as text[scheme.size()] is out of range when the text ends with
    // the scheme.
    if (text.size() <= scheme.size() || text[scheme.size()] != ':')
      fuzz::Fail("scheme not before ':'");
    for (char c : scheme)
      if (c >= 'A' && c <= 'Z') fuzz::Fail("scheme not lower case");
  }

  std::string path, error;
  if (engine::FileUrlPath(text, &path, &error)) {
    if (path.empty() || path.front() != '/') fuzz::Fail("file URL path not absolute");
  } else if (error.empty()) {
    fuzz::Fail("file URL refused without a reason");
  }

  engine::JarUrl jar;
  // Cleared because a refused file URL leaves its reason here, which would hide a jar refusal that
  // gives none.
  error.clear();
  if (engine::ParseJarUrl(text, &jar, &error)) {
    if (jar.package.empty() || jar.package.front() != '/') fuzz::Fail("jar package not absolute");
    CheckEntry(jar.entry);
    // The normalised parts, written out again, name the same package and entry.
    const std::string again = "jar:file://" + engine::PercentEncodePath(jar.package) + "!/" +
                              engine::PercentEncodePath(jar.entry);
    // A fresh object, so fields left from the first parse cannot make the comparison pass.
    engine::JarUrl back;
    if (!engine::ParseJarUrl(again, &back, &error) || back.package != jar.package ||
        back.entry != jar.entry)
      fuzz::Fail("jar URL does not round-trip: " + again);
  } else if (error.empty()) {
    fuzz::Fail("jar URL refused without a reason");
  }
  return 0;
}
