/*
 * Takes URLs apart and codes text for them, working on strings alone without touching the file
 * system. ParseJarUrl builds on the rest: it checks the inner URL with UrlScheme, gets the package
 * path from FileUrlPath and decodes the entry with PercentDecode. The two parsers report failure
 * by returning false with a reason in *error, and their output is meant to be read only after
 * true.
 */
#include "platform/engine/web/web_url.h"

#include <cctype>
#include <vector>

namespace engine {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only text is lowered, so prefix must be given in lower case. The cast matters because
// std::tolower is undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string UrlScheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in "a%4" the '%' is at 1 and 1 + 2 is not below 3, so
    // it is kept.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'. Output is not scanned again, so "%2541"
        // becomes "%41" and not "A".
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string PercentEncodePath(std::string_view path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() + 8);
  // Unsigned, so that the shift below yields an index from 0 to 15 for bytes above 127 too: 0xC3
  // becomes "%C3".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string FormUrlEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      // A real '+' takes the branch below, so the two stay distinct: "a+b c" becomes "a%2Bb+c".
      // PercentDecode leaves '+' alone and so does not reverse this.
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool FileUrlPath(std::string_view url, std::string* path, std::string* error) {
  if (!StartsWithNoCase(url, "file:")) {
    *error = "Not a file URL: " + std::string(url);
    return false;
  }
  std::string_view rest = url.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    // Without a slash this is the whole rest. The length test below is needed because the prefix
    // test alone would also accept "localhost.example".
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
      *error = "File URL names a remote host: " + std::string(url);
      return false;
    }
    if (slash == std::string_view::npos) {
      *error = "File URL has no path: " + std::string(url);
      return false;
    }
    rest = rest.substr(slash);
  }
  // Also reached by the form without "//", so "file:/a" is accepted and "file:a" is not. A '?' or
  // '#' is not split off but stays part of the path.
  if (!rest.starts_with('/')) {
    *error = "File URL has no absolute path: " + std::string(url);
    return false;
  }
  *path = PercentDecode(rest);
  return true;
}

bool ParseJarUrl(std::string_view url, JarUrl* out, std::string* error) {
  if (!StartsWithNoCase(url, "jar:")) {
    *error = "Not a jar URL: " + std::string(url);
    return false;
  }
  std::string_view inner = url.substr(4);
  // Searched before decoding and at the first match, so "!/" inside the package path has to be
  // written "%21/", while later ones belong to the entry.
  size_t bang = inner.find("!/");
  if (bang == std::string_view::npos) {
    *error = "Jar URL has no entry (missing \"!/\"): " + std::string(url);
    return false;
  }
  if (UrlScheme(inner.substr(0, bang)) != "file") {
    *error = "Jar URL must name a local package (jar:file://...): " + std::string(url);
    return false;
  }
  if (!FileUrlPath(inner.substr(0, bang), &out->package, error)) return false;

  // Decoded before it is split, so encoded dots and slashes count as well: "a/%2e%2e/../x" pushes
  // "a", pops it, and is refused at the second "..".
  std::string entry = PercentDecode(inner.substr(bang + 2));
  std::vector<std::string> segments;
  size_t start = 0;
  // With <= the empty piece after a final '/' gets a harmless pass, and an empty entry falls
  // through to the "names no entry" error.
  while (start <= entry.size()) {
    size_t end = entry.find('/', start);
    if (end == std::string::npos) end = entry.size();
    std::string segment = entry.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) {
        *error = "Jar URL entry leaves the package: " + std::string(url);
        return false;
      }
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    start = end + 1;
  }
  if (segments.empty()) {
    *error = "Jar URL names no entry: " + std::string(url);
    return false;
  }
  out->entry.clear();
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out->entry.push_back('/');
    out->entry += segments[i];
  }
  return true;
}

}  // namespace engine
