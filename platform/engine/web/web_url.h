// URL pieces the web request machinery needs: the scheme, local paths of file:// URLs and the
// package and entry of jar:file://<package>!/<entry> URLs, percent coding.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The scheme in lower case ("http", "file", "jar"), or "" when the URL has none.
std::string UrlScheme(std::string_view url);

// Decodes %XX sequences; a '%' not followed by two hex digits is kept as it is.
std::string PercentDecode(std::string_view text);

// A relative path as a URL path: '/' and unreserved characters stay, every other byte is %XX,
// so names holding '%', '#', '?' or spaces reach the file they name.
std::string PercentEncodePath(std::string_view path);

// application/x-www-form-urlencoded coding of one name or value: unreserved characters stay,
// space becomes '+', everything else %XX.
std::string FormUrlEncode(std::string_view text);

// The local path of a file URL ("file:///a/b%20c" -> "/a/b c"; "file://localhost/a" -> "/a").
// False with a reason in *error when the URL names another host or no absolute path.
bool FileUrlPath(std::string_view url, std::string* path, std::string* error);

struct JarUrl {
  std::string package;  // local path of the zip package
  std::string entry;    // normalised entry name inside it, no leading '/'
};

// Splits "jar:file://<package>!/<entry>". The entry is percent-decoded and normalised ("." and
// empty segments dropped, ".." resolved); an entry that climbs above the archive root, or a jar
// URL whose inner URL is not a file URL, is refused with a reason in *error.
bool ParseJarUrl(std::string_view url, JarUrl* out, std::string* error);

}  // namespace engine
